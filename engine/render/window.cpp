#include "engine/render/window.h"

#include "engine/render/gl_api.h"

#include "engine/core/startup_timeline.h"

#include <cstdlib>
#include <string_view>
#include <thread>

#if defined(__EMSCRIPTEN__)
#include <emscripten/html5.h>
#endif
#if defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <SDL_syswm.h>
#include <epoxy/glx.h>
#define VANTAGE_HAVE_GLX 1
#endif

namespace vantage::render {
namespace {

constexpr const char* kNoDisplayHelp =
    "No display is available (is DISPLAY or WAYLAND_DISPLAY set?). Run with --headless, or set "
    "SDL_VIDEODRIVER=offscreen to render without a screen (screenshots work).";

std::string CurrentDriver() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "";
}

// Mesa unloads its driver (dri/*_dri.so) when the last context goes, while allocations of
// the loader still point into it: the process then holds memory nothing can name, and
// leak checkers report it against an unknown module. The driver stays loaded until exit
// instead; it is mapped for the rest of the run anyway whenever a window opens again.
void KeepGlDriverLoaded() {
#if defined(__linux__)
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
        if (path.find("/dri/") != std::string_view::npos && path.ends_with("_dri.so"))
          // NOLOAD: only a library that is loaded already is touched, and it gains no reference.
          if (void* handle = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
        return 0;
      },
      nullptr);
#endif
}

// Starting SDL's video part connects to the display and asks it about its screens and
// input devices, tens of milliseconds: a probe that found a usable display keeps it
// started for the window that follows, which takes the probe's hold over.
bool g_probe_holds_video = false;

}  // namespace

DisplayProbe ProbeDisplay() {
  DisplayProbe probe;
  if (g_probe_holds_video) {
    g_probe_holds_video = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    probe.reason = std::string(kNoDisplayHelp) + " (SDL: " + SDL_GetError() + ")";
    return probe;
  }
  probe.driver = CurrentDriver();
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const bool asked_for_offscreen = requested && std::string(requested) == "offscreen";
  // SDL's dummy driver opens "windows" that can never hold an OpenGL context. With no
  // display SDL also falls back to its offscreen driver on its own: a window nobody can
  // see is only what the user wants when they asked for it.
  if (probe.driver == "dummy") {
    probe.reason = std::string("SDL's dummy video driver cannot draw. ") + kNoDisplayHelp;
  } else if (probe.driver == "offscreen" && !asked_for_offscreen) {
    probe.reason = kNoDisplayHelp;
  } else {
    probe.can_open = true;
  }
  if (probe.can_open) g_probe_holds_video = true;
  else SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return probe;
}

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return std::unique_ptr<Window>();
  };
  if (options.width <= 0 || options.height <= 0) {
    return fail("window size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                " has no area");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string(kNoDisplayHelp) + " (SDL: " + SDL_GetError() + ")");
  if (g_probe_holds_video) {
    // The window's own start is the one that counts now; SDL stays started.
    g_probe_holds_video = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  std::unique_ptr<Window> window(new Window());
  startup::MarkPhase("SDL video started");

#if defined(__EMSCRIPTEN__)
  // WebGL 2 is OpenGL ES 3.0.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int width = options.width, height = options.height;
#if defined(__EMSCRIPTEN__)
  // The page lays the canvas out; the game takes the room it was given and, being
  // resizable, follows the page's size from then on.
  flags |= SDL_WINDOW_RESIZABLE;
  double css_width = 0, css_height = 0;
  if (emscripten_get_element_css_size("#canvas", &css_width, &css_height) == EMSCRIPTEN_RESULT_SUCCESS &&
      css_width >= 1 && css_height >= 1) {
    width = static_cast<int>(css_width);
    height = static_cast<int>(css_height);
  }
#endif
  window->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     width, height, flags);
  if (!window->window_) {
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("could not open a " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                " window: " + why);
  }
  startup::MarkPhase("window created");
  window->context_ = SDL_GL_CreateContext(window->window_);
  if (!window->context_) {
#if defined(__EMSCRIPTEN__)
    return fail(std::string("could not create a WebGL 2 context: ") + SDL_GetError() +
                ". The game needs a browser with WebGL 2.");
#else
    return fail(std::string("could not create an OpenGL 3.3 core context: ") + SDL_GetError() +
                ". The game needs OpenGL 3.3; Mesa's llvmpipe (package libgl1-mesa-dri) provides it in software.");
#endif
  }
  SDL_GL_MakeCurrent(window->window_, window->context_);
  KeepGlDriverLoaded();
  if (const int version = CurrentGlVersion(); version < kRequiredGlVersion) {
    return fail("the OpenGL context is version " + std::to_string(version / 10) + "." +
                std::to_string(version % 10) + "; the game needs " + kRequiredGlName);
  }
  window->SetPacing(options.vsync, options.frame_cap);
  window->offscreen_ = CurrentDriver() == "offscreen";
#if defined(VANTAGE_HAVE_GLX)
  // Only a GLX context on X11 can copy parts of its back buffer to the window.
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!window->offscreen_ && SDL_GetWindowWMInfo(window->window_, &wm) && wm.subsystem == SDL_SYSWM_X11 &&
      glXGetCurrentContext() != nullptr) {
    Display* display = wm.info.x11.display;
    window->copy_sub_buffer_ =
        epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_copy_sub_buffer");
    window->x_display_ = display;
  }
#endif
  SDL_EnableScreenSaver();
  window->last_present_ = std::chrono::steady_clock::now();
  return window;
}

Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool Window::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      close_requested_ = true;
      return false;
    case SDL_WINDOWEVENT:
      if (event.window.windowID != SDL_GetWindowID(window_)) return false;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) close_requested_ = true;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
          event.window.event == SDL_WINDOWEVENT_RESTORED) {
        exposed_ = true;
      }
      return false;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      const bool alt_enter = (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT);
      if (key == SDLK_F11 || alt_enter) {
        if (!event.key.repeat) ToggleFullscreen();
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

void Window::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
}

void Window::SetScreenSaverAllowed(bool allowed) {
  if (allowed == screen_saver_allowed_) return;
  screen_saver_allowed_ = allowed;
  if (allowed) SDL_EnableScreenSaver();
  else SDL_DisableScreenSaver();
}

bool Window::fullscreen() const {
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void Window::SetFullscreen(bool on) { SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); }

void Window::ToggleFullscreen() { SetFullscreen(!fullscreen()); }

void Window::DrawableSize(int* width, int* height) const { SDL_GL_GetDrawableSize(window_, width, height); }

void Window::WindowSize(int* width, int* height) const { SDL_GetWindowSize(window_, width, height); }

void Window::SetPacing(bool vsync, int frame_cap) {
#if defined(__EMSCRIPTEN__)
  // The browser calls each frame at its display's refresh; a swap interval here would move
  // the frames onto timers instead, and waiting out a frame cap would stall the page.
  (void)vsync;
  (void)frame_cap;
  vsync_active_ = true;
  frame_cap_ = 0;
  return;
#endif
  if (vsync) {
    vsync_active_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
  } else {
    SDL_GL_SetSwapInterval(0);
    vsync_active_ = false;
  }
  frame_cap_ = frame_cap > 0 ? frame_cap : 0;
}

void Window::SetSize(int width, int height) {
  if (fullscreen() || width <= 0 || height <= 0) return;
  SDL_SetWindowSize(window_, width, height);
}

void Window::Present() {
#if defined(__EMSCRIPTEN__)
  // The page shows the canvas when the frame's callback returns.
  return;
#endif
  if (offscreen_ || !vsync_active_) glFinish();
  SDL_GL_SwapWindow(window_);
  WaitOutFrameCap(vsync_active_);
}

namespace {
std::chrono::steady_clock::duration FrameInterval(int per_second) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / per_second));
}
}  // namespace

void Window::WaitOutFrameCap(bool paced_by_swap) {
  const auto now = std::chrono::steady_clock::now();
  const auto elapsed = now - last_present_;
  last_present_ = now;
  if (frame_cap_ <= 0) return;
  const auto interval = FrameInterval(frame_cap_);
  // Offscreen and some compositors accept a swap interval but never block on it; a
  // swap that returned in well under a frame tells us vsync is not really pacing.
  if (paced_by_swap && elapsed >= interval / 2) {
    pacer_.Restart();
    return;
  }
  SleepUntilDue(now, interval);
}

bool Window::PresentRegions(std::span<const std::array<int, 4>> boxes) {
  if (!copy_sub_buffer_) return false;
#if defined(VANTAGE_HAVE_GLX)
  auto* display = static_cast<Display*>(x_display_);
  const GLXDrawable drawable = glXGetCurrentDrawable();
  for (const std::array<int, 4>& b : boxes) {
    if (b[2] > 0 && b[3] > 0) glXCopySubBufferMESA(display, drawable, b[0], b[1], b[2], b[3]);
  }
#endif
  WaitOutFrameCap(false);
  return true;
}

void Window::WaitForNextFrame() {
  constexpr int kIdleRate = 60;
  SleepUntilDue(std::chrono::steady_clock::now(), FrameInterval(frame_cap_ > 0 ? frame_cap_ : kIdleRate));
}

void Window::SleepUntilDue(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration interval) {
  const auto end = pacer_.Next(now, interval);
  if (end > now) std::this_thread::sleep_until(end);
  last_present_ = std::chrono::steady_clock::now();
}

void Window::WaitForEvent(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  if (left.count() <= 0) return;
  SDL_Event first;
  if (SDL_WaitEventTimeout(&first, static_cast<int>(left.count())) != 1) return;
  // The event is the input source's: it goes back at the head of the queue, before any
  // that came with it. (Waiting without taking it leaves SDL's polling unable to see it.)
  requeue_.clear();
  requeue_.push_back(first);
  SDL_Event more[32];
  for (int n; (n = SDL_PeepEvents(more, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0;)
    requeue_.insert(requeue_.end(), more, more + n);
  SDL_PeepEvents(requeue_.data(), static_cast<int>(requeue_.size()), SDL_ADDEVENT, 0, 0);
}

}  // namespace vantage::render
