#pragma once
// The game's SDL2 window with its OpenGL 3.3 core context.
//
// On a machine with no display, set SDL_VIDEODRIVER=offscreen: SDL then gives a real EGL
// context with no window on screen, which is enough for screenshots and pixel tests.
// Ask ProbeDisplay first so the app can explain the problem and fall back to headless.
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/render/frame_pacer.h"

namespace vantage::render {

struct DisplayProbe {
  bool can_open = false;
  std::string driver;  // SDL's video driver, e.g. "x11", "wayland", "offscreen"
  std::string reason;  // why no window can open, and what to do about it
};

// Whether a window can open here. Starts SDL's video part and opens nothing; when a window
// can open, the video part stays started for the next Window::Open. SDL's
// offscreen driver counts only when SDL_VIDEODRIVER=offscreen asks for it: otherwise a
// machine with no display would "open" a window no one sees.
DisplayProbe ProbeDisplay();

struct WindowOptions {
  std::string title = "Vantage";
  int width = 1280;   // in screen points; the drawable may hold more pixels (high DPI)
  int height = 720;
  bool resizable = true;
  bool fullscreen = false;  // desktop-sized, not a mode switch
  bool vsync = true;
  // Frames per second the window holds to when vsync is off or unavailable; 0 lets it run
  // as fast as it can (benchmarks).
  int frame_cap = 60;
};

class Window {
 public:
  // Null with `error` set when no window or no OpenGL 3.3 core context can be had.
  static std::unique_ptr<Window> Open(const WindowOptions& options, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Feeds one SDL event to the window: F11 and Alt+Enter toggle fullscreen, closing
  // the window sets close_requested. True when the event was the window's alone
  // (a fullscreen toggle), so input sources should not pass it on as a game key.
  bool HandleEvent(const SDL_Event& event);

  // Reads the whole event queue for the window alone, when no input source does (scripted
  // and bot runs): the close button and the fullscreen keys must work in every mode.
  void PumpEvents();

  bool close_requested() const { return close_requested_; }
  void ToggleFullscreen();
  void SetFullscreen(bool fullscreen);
  bool fullscreen() const;

  // The OpenGL drawable in pixels, and the window in screen points; they differ on
  // high-DPI screens.
  void DrawableSize(int* width, int* height) const;
  void WindowSize(int* width, int* height) const;

  // Whether the screen may blank and sleep while the game runs (the system's own
  // timeout applies when allowed). SDL forbids it by default; the window starts allowing
  // it, and the game keeps the screen on when it asks to.
  void SetScreenSaverAllowed(bool allowed);
  bool screen_saver_allowed() const { return screen_saver_allowed_; }

  // Shows the frame, then waits out the frame cap when vsync is not pacing us. A swap that
  // cannot block (the offscreen driver, no vsync) first waits for the drawing: otherwise the
  // driver queues frames without bound, growing memory and reporting frames it never drew.
  void Present();
  // Whether PresentRegions works here: the system can show parts of the back buffer
  // without a swap (GLX_MESA_copy_sub_buffer, as Mesa's software rasteriser offers).
  bool can_present_regions() const { return copy_sub_buffer_; }
  // Shows the given boxes (x, y, width, height in pixels, origin bottom-left) of the back
  // buffer and keeps the back buffer as it is, then waits out the frame cap like Present.
  // A caller that keeps its own picture there repaints only what changed. False (showing
  // nothing) where can_present_regions() is false.
  bool PresentRegions(std::span<const std::array<int, 4>> boxes);
  // For a frame that shows nothing new: presents nothing and sleeps until the next frame
  // is due (at the frame cap, or 60 a second when there is none).
  void WaitForNextFrame();
  // Sleeps until `until` or until an event (input, the window) is queued, whichever comes
  // first, leaving the event for the caller to read. For a screen with nothing to show
  // before then; it adds no wait to the frame cap's.
  void WaitForEvent(std::chrono::steady_clock::time_point until);
  // Whether the window was uncovered or otherwise lost its pixels since the last call, so
  // a caller that presents only new pictures must show its picture again.
  bool TakeExposed() {
    const bool exposed = exposed_;
    exposed_ = false;
    return exposed;
  }
  bool vsync_active() const { return vsync_active_; }
  // Changes the pacing of a window already open: vsync on or off, and the frame cap
  // (0 none) that holds when vsync is off or not really pacing.
  void SetPacing(bool vsync, int frame_cap);
  // Resizes a window that is not full screen, in screen points.
  void SetSize(int width, int height);

  SDL_Window* sdl_window() const { return window_; }

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool close_requested_ = false;
  bool exposed_ = false;
  bool copy_sub_buffer_ = false;
  void* x_display_ = nullptr;  // the X display, when copy_sub_buffer_
  bool vsync_active_ = false;
  bool offscreen_ = false;
  bool screen_saver_allowed_ = true;
  int frame_cap_ = 0;
  std::chrono::steady_clock::time_point last_present_{};
  FramePacer pacer_;
  std::vector<SDL_Event> requeue_;  // events WaitForEvent hands back, kept to reuse
  void WaitOutFrameCap(bool paced_by_swap);
  // Sleeps until the frame that finished at `now` is due to give way, frames `interval` apart.
  void SleepUntilDue(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration interval);
};

}  // namespace vantage::render
