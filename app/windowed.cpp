#include "app/windowed.h"

#include "app/frame_loop.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>

#include "engine/audio/audio_components.h"
#include "engine/core/startup_timeline.h"
#include "engine/input/sdl_input_source.h"
#include "engine/platform/device.h"
#include "engine/render/desktop_device.h"
#include "engine/render/generated_image_cache.h"
#include "engine/render/gl_objects.h"
#if defined(__EMSCRIPTEN__)
#include "engine/render/browser_device.h"
#endif
#include "engine/render/gl_api.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render_components.h"
#include "engine/render/ui_compositor.h"
#include "engine/render/ui_draw.h"
#include "engine/render/window.h"
#include "engine/ui/ui.h"
#include "game/settings/game_settings.h"

namespace vantage {

namespace {
// A long stall (a debugger, a dragged window) must not fast-forward the game.
constexpr float kMaxFrameSeconds = 0.1f;
// A size is kept once the window has held it this long (not at every step of a drag). Time,
// not frames: an idle screen steps only a few times a second.
constexpr std::chrono::milliseconds kSizeSettleTime{500};

// Keeps the window in step with the player's display settings, both ways: a change on the
// settings page reaches the window, and the window's own changes (F11, a resize by the
// window manager) reach the settings, so the next run opens as this one ended.
class DisplaySettings {
 public:
  // `interactive`: a player's run; scripted runs keep the size and screen they were asked
  // for, so their pictures repeat.
  DisplaySettings(render::Window& window, bool interactive) : window_(window), interactive_(interactive) {}

  void Apply() {
    game::GameSettings& s = game::Settings();
    if (s.revision() != revision_) {
      revision_ = s.revision();
      ApplyPacing(s.frame_limit());
      const bool full = s.On(game::SettingId::Fullscreen);
      if (interactive_ && full != window_.fullscreen()) window_.SetFullscreen(full);
    }
    if (!interactive_) return;
    const bool full = window_.fullscreen();
    if (full != s.On(game::SettingId::Fullscreen)) s.Set(game::SettingId::Fullscreen, full ? 1 : 0);
    if (full) return;
    int w = 0, h = 0;
    window_.WindowSize(&w, &h);
    const auto now = std::chrono::steady_clock::now();
    if (w != last_w_ || h != last_h_) {
      last_w_ = w, last_h_ = h;
      size_since_ = now;
      size_kept_ = false;
    } else if (!size_kept_ && now - size_since_ >= kSizeSettleTime) {
      size_kept_ = true;
      if (w != s.Get(game::SettingId::WindowWidth)) s.Set(game::SettingId::WindowWidth, w);
      if (h != s.Get(game::SettingId::WindowHeight)) s.Set(game::SettingId::WindowHeight, h);
    }
    revision_ = s.revision();
  }

 private:
  void ApplyPacing(game::FrameLimit limit) {
    switch (limit) {
      case game::FrameLimit::VSync: window_.SetPacing(true, 0); break;
      case game::FrameLimit::Cap30: window_.SetPacing(false, 30); break;
      case game::FrameLimit::Cap120: window_.SetPacing(false, 120); break;
      case game::FrameLimit::Unlimited: window_.SetPacing(false, 0); break;
      default: window_.SetPacing(true, 60); break;
    }
  }

  render::Window& window_;
  bool interactive_;
  std::uint64_t revision_ = ~0ull;
  int last_w_ = 0, last_h_ = 0;
  std::chrono::steady_clock::time_point size_since_ = std::chrono::steady_clock::now();
  bool size_kept_ = false;
};

// Chooses each frame how it is drawn. While the 3D view holds still and nothing draws
// over the interface (the menu, a pause or a popup over a still scene), the picture is
// kept: the city is drawn once into the compositor's backdrop and only the interface that
// changed is repainted, and an unchanged frame is not presented at all. Anything moving in
// the 3D view (play) draws straight to the window, the whole frame, as it always has.
struct FrameComposing {
  std::vector<UiDrawItem> items;  // this frame's interface
  bool rendered = false;  // a frame was drawn in this step
  bool kept = false;      // the compositor holds the frame's picture
  bool changed = false;   // and it differs from what the window shows
  std::uint64_t last_scene = 0;
  std::chrono::steady_clock::time_point last_repaint;
  // Off for scripted runs, whose pictures must not depend on the wall clock.
  bool pace_animations = true;
  // The endless animations of an idle screen (pulsing buttons) repaint at 20 a second: on
  // a software renderer each repaint is most of an idle screen's cost, and a slow pulse
  // looks the same. Anything new (a press, a hover, a page) repaints at once.
  static constexpr std::chrono::microseconds kAnimationInterval{50'000};
  // Animations seen only through a dimmer (the menu's pulses behind a popup) show their
  // steps at the dimmer's fraction, and repaint that much less often, down to 5 a second.
  static constexpr float kMinRepaintShare = 0.25f;
  std::chrono::microseconds animation_interval = kAnimationInterval;
  // Between those repaints, or while nothing moves at all, the loop sleeps: an input event
  // wakes it at once, and otherwise the game steps at the repaint rate, which is often
  // enough for what changes on its own (a countdown's second, a timer ending).
  bool sleep_when_idle = true;
  bool idle = false;  // the screen may sleep until `wake`
  std::chrono::steady_clock::time_point wake;
  static constexpr int kReleaseAfterMovingFrames = 60;
  int moving_frames = 0;  // frames drawn in full since the last kept one
  std::string kept_scene;  // the scene the kept pictures were last used in
  // The window's back buffer holds the kept picture (shown by regions, never swapped).
  bool back_buffer_current = false;
  std::vector<std::array<int, 4>> regions;  // what this frame shows
  std::optional<render::ScreenDimmer> dimmer;  // the interface's, when it covers the window

  static bool NeedsWholeFrame(const render::RenderFrame& frame) {
    if (frame.scope.enabled || frame.bleed.amount > 0 || !frame.screen_quads.empty()) return true;
    for (const render::CameraView& c : frame.cameras)
      if (c.enabled && c.over_interface) return true;
    return false;
  }

  // `scene_loading`: the next scene is being built, which is when memory runs highest.
  void Prepare(render::RenderFrame& frame, const render::Renderer& renderer, render::UiRenderer* ui,
               render::UiCompositor* compositor, const std::string& scene_name, bool scene_loading) {
    rendered = true;
    kept = changed = idle = false;
    const std::uint64_t scene = render::Renderer::SceneDigest(frame, renderer.quality());
    // The view must have held still since the last frame: a scene in motion would pay
    // for the copies on every frame and gain nothing.
    const bool still = scene == last_scene;
    last_scene = scene;
    if (compositor && still && !scene_loading && !NeedsWholeFrame(frame) &&
        compositor->Resize(frame.pixel_width, frame.pixel_height)) {
      kept = true;
      moving_frames = 0;
      kept_scene = scene_name;
      if (compositor->valid() && compositor->backdrop_key() == scene) {
        frame.keep_last_picture = true;
        const auto now = std::chrono::steady_clock::now();
        const bool continuing = compositor->OnlyAnimationsContinue(items);
        if (continuing) {
          const float share = std::max(compositor->ChangeVisibility(items), kMinRepaintShare);
          animation_interval = std::chrono::duration_cast<std::chrono::microseconds>(kAnimationInterval / share);
        } else {
          animation_interval = kAnimationInterval;
        }
        if (pace_animations && now - last_repaint < animation_interval && continuing) {
          idle = sleep_when_idle;
          wake = last_repaint + animation_interval;
          return;
        }
        last_repaint = now;
        changed = compositor->ComposeChanges(items);
        // Still, or only running on: nothing is owed before the next repaint is due. A new
        // change (a hover, a press) keeps the full rate for whatever follows it.
        if (sleep_when_idle && (continuing || !changed)) {
          idle = true;
          wake = now + animation_interval;
        }
        return;
      }
      if (const std::uint32_t backdrop = compositor->backdrop_framebuffer()) {
        changed = true;
        frame.output_framebuffer = backdrop;
        frame.after_3d = [this, compositor, scene](int, int, bool) { compositor->ComposeAll(items, scene); };
        return;
      }
      kept = false;  // no depth for the backdrop: this frame goes straight to the window
    }
    if (compositor) {
      compositor->Invalidate();
      // Play moves every frame: after a second of it the kept pictures (two of the window's
      // size) go back to the driver, and a still screen makes them again when it comes.
      // While the next scene is built and in a new scene's first frames, with all it has
      // just loaded and the shaders it compiles, memory runs highest: pictures kept for the
      // screen before (the loading screen's) go at once, and none are made meanwhile.
      const bool new_scene = scene_loading || scene_name != kept_scene;
      if (moving_frames < kReleaseAfterMovingFrames &&
          (++moving_frames == kReleaseAfterMovingFrames || new_scene)) {
        compositor->Resize(0, 0);
        render::GiveBackFreedMemory();
        moving_frames = kReleaseAfterMovingFrames;
      }
    }
    changed = true;
    // A popup's dimmer can go into the view's stretch at low quality: one pass over the
    // window fewer.
    dimmer.reset();
    if (ui) dimmer = ui->FindScreenDimmer(items, Vec2(static_cast<float>(frame.pixel_width),
                                                      static_cast<float>(frame.pixel_height)));
    if (dimmer) frame.view_dimmer = dimmer->color;
    frame.after_3d = [this, ui](int w, int h, bool view_dimmed) {
      if (!ui) return;
      const Vec2 size(static_cast<float>(w), static_cast<float>(h));
      if (view_dimmed && dimmer) ui->DrawOverDimmedView(items, size, *dimmer);
      else ui->Draw(items, size);
    };
  }
};


// One run in a window: the window, the game drawn in it and what its frames carry from
// one to the next. It lives on the heap and steps one frame per call, because a browser
// calls the frames one by one after RunWindowed has returned.
class WindowedRun final : public FrameLoop {
 public:
  // `art_cache` is the cache generated art goes through (already set as the program's);
  // `sprites` the interface sprites being made meanwhile, or an invalid future.
  WindowedRun(const AppOptions& options, std::unique_ptr<render::Window> window,
              std::unique_ptr<const render::GeneratedImageCache> art_cache,
              std::future<std::vector<render::UiSprite>> sprites)
      : options_(options), art_cache_(std::move(art_cache)), window_(std::move(window)), sprites_(std::move(sprites)) {}
  ~WindowedRun() override {
    // The sprites' workers read the cache until they are done.
    if (sprites_.valid()) sprites_.wait();
    render::SetGeneratedImages(nullptr);
  }

  // 0 when the game runs, else the exit code. `audio` is the sound device being opened
  // meanwhile (it takes as long as a few frames on some systems), or an invalid future to
  // open it here.
  int Start(std::future<std::unique_ptr<audio::AudioEngine>> audio) {
    std::string error;
    // The game goes before the window: its OpenGL objects need the context.
    AppOptions game_options = options_;
    game_options.headless = false;
    app_ = std::make_unique<GameApp>(game_options);
    startup::MarkPhase("components registered");
    sdl_input_ = std::make_unique<SdlInputSource>(window_.get());
    StandardServices window_services;
    window_services.renderer = render::CreateGlRenderer(&error);
    startup::MarkPhase("renderer ready");
    if (!window_services.renderer) {
      std::fprintf(stderr, "vantage: %s is not available: %s\nTry --headless.\n", render::kRequiredGlName,
                   error.c_str());
      return 3;
    }
    window_services.audio = audio.valid() ? audio.get() : audio::OpenAudioEngine(true);
    startup::MarkPhase("audio device ready");
    window_services.particle_seed = options_.seed;
    auto hook_interface = [this](Engine& engine, std::string&) {
#if defined(__EMSCRIPTEN__)
      engine.set_device(std::make_unique<render::BrowserDevice>());
#else
      engine.set_device(std::make_unique<render::DesktopDevice>());
#endif
      renderer_ = &engine.Service<RenderSystem>();
      // The command line decides for this run; otherwise the player's stored choice.
      const std::string quality_text =
          !options_.quality.empty() ? options_.quality : engine.prefs().GetString(render::kRenderQualityKey, "");
      render::RenderQuality quality = render::RenderQuality::Default;
      if (!quality_text.empty() && !render::ParseQuality(quality_text, &quality)) {
        log::Warning("the stored drawing quality \"", quality_text, "\" is not low or default; drawing at default");
      }
      renderer_->SetQuality(quality);
      std::string ui_error;
      startup::MarkPhase("engine, save and services ready");
      ui_ = render::UiRenderer::Create(&ui_error, sprites_.valid() ? sprites_.get() : std::vector<render::UiSprite>{});
      startup::MarkPhase("interface renderer ready (fonts, programs, sprites)");
      if (!ui_) std::fprintf(stderr, "vantage: the interface cannot be drawn: %s\n", ui_error.c_str());
      if (ui_) compositor_ = render::UiCompositor::Create(ui_.get());
      renderer_->AddFrameHook([&engine, this](render::RenderFrame& frame) {
        composing_.items = BuildUiDrawList(engine);
        composing_.Prepare(frame, renderer_->renderer(), ui_.get(), compositor_.get(), engine.scene_name(),
                           engine.scene_loading());
      });
      return true;
    };
    if (!app_->Start(error, std::move(window_services), hook_interface)) {
      std::fprintf(stderr, "vantage: %s\n", error.c_str());
      return 3;
    }
    const bool interactive = options_.frames < 0 && options_.input_file.empty() && !options_.autoplay;
#if !defined(__EMSCRIPTEN__)
    if (interactive && !options_.window_size_given) {
      // The window opens at the size the player left it.
      window_->SetSize(game::Settings().Get(game::SettingId::WindowWidth),
                       game::Settings().Get(game::SettingId::WindowHeight));
    }
#endif
    startup::MarkPhase("first scene loaded");
    display_ = std::make_unique<DisplaySettings>(*window_, interactive);
    window_reads_input_ = options_.input_file.empty() && !options_.autoplay;
    if (window_reads_input_) app_->set_input_source(sdl_input_.get());
    // A replay lasts as long as its run did.
    frames_ = options_.frames;
    if (frames_ < 0 && app_->replaying()) frames_ = app_->replay_frames();
    // Scripted runs (a frame count) must not depend on the wall clock, and replays and the
    // bot keep one step per frame of their script: only a player's idle screen sleeps.
    composing_.pace_animations = options_.frames < 0;
    composing_.sleep_when_idle = composing_.pace_animations && window_reads_input_ && !app_->replaying();
    last_ = std::chrono::steady_clock::now();
    return 0;
  }

  bool Frame() override {
    if (window_->close_requested() || (frames_ >= 0 && frame_ >= frames_)) return false;
    Engine& engine = app_->engine();
    // Scripted runs (a frame count) step a fixed 1/60 s so their pictures repeat exactly.
    const bool fixed_step = options_.frames >= 0;
    if (!window_reads_input_) window_->PumpEvents();
    display_->Apply();
    int w = 0, h = 0;
    window_->DrawableSize(&w, &h);
    window_->SetScreenSaverAllowed(engine.device().sleep_timeout() != Device::kNeverSleep);
    engine.set_screen_size(Vec2(static_cast<float>(w), static_cast<float>(h)));
    const auto now = std::chrono::steady_clock::now();
    float dt = std::chrono::duration<float>(now - last_).count();
    last_ = now;
    if (fixed_step) dt = kHeadlessFrameSeconds;
    composing_.rendered = false;
    // A wait the loop chose for an idle screen is time the game must still see pass.
    app_->Step(std::min(dt, kMaxFrameSeconds + idle_wait_seconds_));
    idle_wait_seconds_ = 0;
    if (frame_ == 0) startup::MarkPhase("first step (game logic and drawing submitted)");
    if (const std::string failure = app_->failure(); !failure.empty()) {
      std::fprintf(stderr, "vantage: %s\n", failure.c_str());
      exit_code_ = 3;
      return false;
    }
    const bool last_frame = frames_ >= 0 && frame_ + 1 == frames_;
    const bool screenshot = last_frame && !options_.screenshot.empty();
    // A kept picture goes to the window only when it changed (or the window lost it).
    bool present = true;
    bool regions_shown = false;
    if (composing_.rendered && composing_.kept) {
      const bool exposed = window_->TakeExposed();
      present = composing_.changed || exposed || screenshot;
      if (present && window_->can_present_regions()) {
        // The back buffer is never swapped while the picture is kept, so it still holds
        // the last one: only the boxes that changed are copied and shown.
        if (composing_.back_buffer_current && !exposed) {
          compositor_->CopyTo(0, compositor_->last_changes());
          composing_.regions.clear();
          for (const render::PixelBox& b : compositor_->last_changes())
            composing_.regions.push_back({b.x, b.y, b.width, b.height});
        } else {
          compositor_->CopyTo(0);
          composing_.regions.assign(1, {0, 0, w, h});
        }
        if (!composing_.changed) composing_.regions.clear();  // a screenshot of what is shown
        if (exposed) composing_.regions.assign(1, {0, 0, w, h});
        composing_.back_buffer_current = true;
        regions_shown = true;
      } else if (present) {
        compositor_->CopyTo(0);
      }
    }
    // A swap leaves the back buffer undefined.
    if (present && !regions_shown) composing_.back_buffer_current = false;
    if (screenshot) {
      std::string error;
      if (!renderer_->renderer().SaveScreenshot(options_.screenshot, &error)) {
        std::fprintf(stderr, "vantage: screenshot not saved: %s\n", error.c_str());
        exit_code_ = 1;
      }
    }
    if (regions_shown) {
      window_->PresentRegions(composing_.regions);
      app_->FirstFrameShown();
    } else if (present) {
      window_->Present();
      app_->FirstFrameShown();
    } else {
#if !defined(__EMSCRIPTEN__)
      // The browser paces its own frames; a desktop window sleeps out the frame it skipped.
      window_->WaitForNextFrame();
#endif
    }
    if (!warmed_up_ && (regions_shown || present)) {
      // The first picture is up: what it did not need is made now, before a later screen
      // (the menu's city) needs it.
      warmed_up_ = true;
      renderer_->renderer().WarmUp();
      if (ui_) ui_->WarmUp();
    }
#if !defined(__EMSCRIPTEN__)
    if (composing_.rendered && composing_.idle) {
      idle_wait_seconds_ = std::max(0.0f, std::chrono::duration<float>(composing_.wake - std::chrono::steady_clock::now()).count());
      window_->WaitForEvent(composing_.wake);
    }
#endif
    render::ReleaseShaderCompilerWhenIdle();
    ++frame_;
    return true;
  }

  int Finish() override {
    if (options_.dump_state) std::cout << app_->DumpState().dump() << std::endl;
    std::string why;
    if (!app_->FinishRecording(why)) {
      std::fprintf(stderr, "vantage: the recording was not written: %s\n", why.c_str());
      if (exit_code_ == 0) exit_code_ = 1;
    }
    return exit_code_;
  }

  GameApp& app() override { return *app_; }

 private:
  AppOptions options_;
  std::unique_ptr<const render::GeneratedImageCache> art_cache_;
  // Declared in the order they are made, so they go in reverse: the interface and the
  // game before the window whose context their OpenGL objects live in.
  std::unique_ptr<render::Window> window_;
  std::unique_ptr<GameApp> app_;
  std::unique_ptr<SdlInputSource> sdl_input_;
  std::future<std::vector<render::UiSprite>> sprites_;
  RenderSystem* renderer_ = nullptr;
  std::unique_ptr<render::UiRenderer> ui_;
  std::unique_ptr<render::UiCompositor> compositor_;
  FrameComposing composing_;
  std::unique_ptr<DisplaySettings> display_;
  bool window_reads_input_ = false;
  bool warmed_up_ = false;
  std::int64_t frames_ = -1;
  std::int64_t frame_ = 0;
  std::chrono::steady_clock::time_point last_;
  float idle_wait_seconds_ = 0;  // how long the last frame chose to sleep
  int exit_code_ = 0;
};
}  // namespace

int RunWindowed(const AppOptions& options, std::string* no_display_reason) {
  startup::MarkPhase("options read");
  render::DisplayProbe probe = render::ProbeDisplay();
  startup::MarkPhase("display probed");
  if (!probe.can_open && !options.screenshot.empty() && !std::getenv("SDL_VIDEODRIVER")) {
    // A screenshot needs no screen: draw offscreen.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // No screen usually means no sound card either: do not let the audio library
    // complain about every device it tries.
    if (!std::getenv("ALSOFT_DRIVERS")) setenv("ALSOFT_DRIVERS", "null", 1);
    probe = render::ProbeDisplay();
  }
  if (!probe.can_open) {
    if (no_display_reason) *no_display_reason = probe.reason;
    return kNoDisplay;
  }

  render::WindowOptions wo;
  wo.frame_cap = 60;
  wo.width = options.window_width;
  wo.height = options.window_height;
  // A replay's pointer positions belong to the screen it was recorded on.
  if (Vec2 recorded; !options.input_file.empty() && Recording::PeekScreenSize(options.input_file, recorded)) {
    wo.width = static_cast<int>(recorded.x);
    wo.height = static_cast<int>(recorded.y);
  }
  // Generated art is kept in the player's cache folder between runs: a warm start reads it.
  auto art_cache = std::make_unique<const render::GeneratedImageCache>(
      render::GeneratedImageCache::DefaultFolder(), render::GeneratedImageCache::RunningProgramDigest());
  render::SetGeneratedImages(art_cache.get());
  // The sound device opens and the interface sprites are read (or, the first time, painted)
  // on workers while the window and its context are made: none needs the others, and the
  // window waits mostly on the display and the graphics driver's start.
  std::future<std::unique_ptr<audio::AudioEngine>> audio;
  std::future<std::vector<render::UiSprite>> sprites;
#if !defined(__EMSCRIPTEN__)
  sprites = std::async(std::launch::async, [] {
    std::vector<render::UiSprite> made = render::MakeUiSprites();
    startup::MarkPhase("interface sprites read or painted");
    return made;
  });
  audio = std::async(std::launch::async, [] {
    std::unique_ptr<audio::AudioEngine> engine = audio::OpenAudioEngine(true);
    startup::MarkPhase("audio device open");
    return engine;
  });
#endif
  std::string error;
  std::unique_ptr<render::Window> window = render::Window::Open(wo, &error);
  if (!window) {
    if (sprites.valid()) sprites.wait();
    render::SetGeneratedImages(nullptr);
    std::fprintf(stderr, "vantage: cannot open the window: %s\nTry --headless.\n", error.c_str());
    return 1;
  }

  startup::MarkPhase("window and OpenGL context open");
  auto run = std::make_unique<WindowedRun>(options, std::move(window), std::move(art_cache), std::move(sprites));
  if (const int failed = run->Start(std::move(audio)); failed != 0) return failed;
#if defined(__EMSCRIPTEN__)
  RunInBrowser(std::move(run), options);
  return 0;
#else
  while (run->Frame()) {
  }
  return run->Finish();
#endif
}

}  // namespace vantage
