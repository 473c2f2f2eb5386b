// The SDL input source fed with events pushed into SDL's own queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/input/sdl_input_source.h"
#include "tests/engine/render/gl_test_context.h"

namespace vantage {
namespace {

using render::testing::kTestHeight;
using render::testing::kTestWidth;

// Feeds hand-made SDL events through SDL's queue and checks what the input source and the window
// make of them. A test pushes events and then polls. One poll gathers what is queued into an
// InputFrame, while held keys and active fingers live on in the source between polls. The source
// is new for each test, but the window and the queue are shared by the whole program, so a test
// has to put back the window state it changes.
bool Has(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

class SdlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& gl = render::testing::SharedGl();
    ASSERT_TRUE(gl.window) << gl.error;
    window_ = gl.window.get();
    source_ = std::make_unique<SdlInputSource>(window_);
    // This poll takes frame number 1, so a test's own polls start at 2.
    Poll();  // drain whatever the window produced while opening
  }
  InputFrame Poll() {
    InputFrame frame;
    source_->Poll(frame, ++frame_number_, 0, Vec2(kTestWidth, kTestHeight));
    return frame;
  }
  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // number on error. A failed ASSERT leaves only this helper; the calling test runs on.
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  SDL_Event Key(Uint32 type, SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    // Stamped with the shared window's id. A test aiming at another window must overwrite it after
    // the call.
    e.key.windowID = SDL_GetWindowID(window_->sdl_window());
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
  }
  // Takes SDL's normalised touch coordinates, 0 to 1 from the top left corner, not pixels.
  SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }
  // Borrowed from the shared context, which owns it.
  render::Window* window_ = nullptr;
  std::unique_ptr<SdlInputSource> source_;
  std::int64_t frame_number_ = 0;
};

TEST_F(SdlInput, KeysUseLowerCaseNamesWithDownHeldAndUp) {
  Push(Key(SDL_KEYDOWN, SDLK_f));
  Push(Key(SDL_KEYDOWN, SDLK_LALT));
  InputFrame frame = Poll();
  EXPECT_TRUE(Has(frame.keys_down, "f"));
  EXPECT_TRUE(Has(frame.keys_down, "left alt"));
  EXPECT_TRUE(Has(frame.keys_held, "f"));

  SDL_Event repeat = Key(SDL_KEYDOWN, SDLK_f);
  // SDL marks auto-repeat with this field. The key must stay in the held list without showing up
  // as pressed again.
  repeat.key.repeat = 1;
  Push(repeat);
  frame = Poll();
  EXPECT_TRUE(frame.keys_down.empty()) << "key repeat is not a new press";
  EXPECT_TRUE(Has(frame.keys_held, "f"));

  Push(Key(SDL_KEYUP, SDLK_f));
  Push(Key(SDL_KEYUP, SDLK_LALT));
  frame = Poll();
  EXPECT_TRUE(Has(frame.keys_up, "f"));
  EXPECT_TRUE(frame.keys_held.empty());
  EXPECT_EQ(KeyName(SDLK_ESCAPE), "escape");
  EXPECT_EQ(KeyName(SDLK_F11), "f11");
}

TEST_F(SdlInput, FullscreenKeysBelongToTheWindowAndQuitIsReported) {
  ASSERT_FALSE(window_->fullscreen());
  Push(Key(SDL_KEYDOWN, SDLK_F11));
  InputFrame frame = Poll();
  EXPECT_FALSE(Has(frame.keys_down, "f11"));
  EXPECT_TRUE(window_->fullscreen());
  Push(Key(SDL_KEYUP, SDLK_F11));
  // Alt arrives as a modifier on the Return event, with no Alt key press of its own.
  Push(Key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT));
  frame = Poll();
  EXPECT_FALSE(Has(frame.keys_down, "return"));
  EXPECT_FALSE(window_->fullscreen());
  // Releases Return and polls it away, so no key is left down or queued when the window is
  // resized.
  Push(Key(SDL_KEYUP, SDLK_RETURN));
  Poll();
  // Leaving fullscreen on the offscreen driver keeps the desktop size; the other tests
  // want the small window back.
  SDL_SetWindowSize(window_->sdl_window(), kTestWidth, kTestHeight);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  EXPECT_TRUE(Poll().quit_requested);
}

// Scripted and bot runs read no input, yet their window must still close and toggle
// fullscreen. A window of its own, so the shared one's close flag says nothing here.
// An idle screen sleeps in WaitForEvent: a key pressed meanwhile must wake it at once and
// still reach the game.
TEST_F(SdlInput, AnIdleWaitEndsAtTheFirstEventAndLeavesItForTheInput) {
  const auto start = std::chrono::steady_clock::now();
  window_->WaitForEvent(start + std::chrono::milliseconds(20));  // nothing queued: the time runs out
  // A tap: both halves queued before the wait, and still in their order after it.
  Push(Key(SDL_KEYDOWN, SDLK_a));
  Push(Key(SDL_KEYUP, SDLK_a));
  // The events are already queued, so this returns long before the deadline. If the wait took one
  // out of the queue, the poll below would miss half of the tap.
  window_->WaitForEvent(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  const InputFrame tap = Poll();
  EXPECT_TRUE(Has(tap.keys_down, "a"));
  EXPECT_TRUE(Has(tap.keys_up, "a"));
  EXPECT_TRUE(tap.keys_held.empty());

  std::thread presser([this] {
    // Gives the main thread time to enter the wait, so the key arrives during it and not before.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SDL_Event e = Key(SDL_KEYDOWN, SDLK_b);
    SDL_PushEvent(&e);
  });
  const auto before = std::chrono::steady_clock::now();
  window_->WaitForEvent(before + std::chrono::seconds(30));
  const auto waited = std::chrono::steady_clock::now() - before;
  // Joined before the checks: destroying a thread that is still joinable ends the program.
  presser.join();
  // Ten seconds lies far from both the 50 ms press and the 30 s deadline, so a slow machine passes
  // and a wait that ran out fails.
  EXPECT_LT(waited, std::chrono::seconds(10)) << "a key pressed during the wait did not end it";
  EXPECT_TRUE(Has(Poll().keys_down, "b"));
}

TEST_F(SdlInput, AWindowWithoutAnInputSourceStillReadsItsOwnEvents) {
  // Opening a window makes its context current; the other tests draw on the shared one.
  SDL_GLContext shared_context = SDL_GL_GetCurrentContext();
  render::WindowOptions options;
  options.width = 64;
  options.height = 48;
  std::string error;
  std::unique_ptr<render::Window> own = render::Window::Open(options, &error);
  ASSERT_TRUE(own) << error;
  // Handles the events of opening first, so the checks below see only what the test pushes.
  own->PumpEvents();
  ASSERT_FALSE(own->close_requested());

  SDL_Event f11 = Key(SDL_KEYDOWN, SDLK_F11);
  // Key stamped the shared window's id; the event has to name this window instead.
  f11.key.windowID = SDL_GetWindowID(own->sdl_window());
  Push(f11);
  own->PumpEvents();
  EXPECT_TRUE(own->fullscreen());
  own->SetFullscreen(false);

  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(own->sdl_window());
  Push(close);
  own->PumpEvents();
  EXPECT_TRUE(own->close_requested());
  own.reset();
  // Done after the second window is gone, so the tests that follow draw on the shared context
  // again.
  SDL_GL_MakeCurrent(window_->sdl_window(), shared_context);
}

TEST_F(SdlInput, MouseIsInPixelsFromTheBottomLeftAndIgnoresTouchMice) {
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.windowID = SDL_GetWindowID(window_->sdl_window());
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = 10;
  // SDL counts y from the top, so 20 becomes kTestHeight - 20 in the frame.
  down.button.y = 20;
  Push(down);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = 2;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Push(wheel);
  InputFrame frame = Poll();
  EXPECT_TRUE(frame.mouse_left_down);
  EXPECT_TRUE(frame.mouse_left_held);
  EXPECT_FLOAT_EQ(frame.mouse_position.x, 10);
  EXPECT_FLOAT_EQ(frame.mouse_position.y, kTestHeight - 20);
  EXPECT_FLOAT_EQ(frame.mouse_wheel, 2);

  SDL_Event touch_mouse{};
  touch_mouse.type = SDL_MOUSEMOTION;
  touch_mouse.motion.which = SDL_TOUCH_MOUSEID;
  touch_mouse.motion.x = 100;
  touch_mouse.motion.y = 100;
  Push(touch_mouse);
  // Copied from the press, so window, button and position match it.
  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  Push(up);
  frame = Poll();
  EXPECT_FLOAT_EQ(frame.mouse_position.x, 10) << "a touch's made-up mouse motion is dropped";
  EXPECT_TRUE(frame.mouse_left_up);
  EXPECT_FALSE(frame.mouse_left_held);
  // The wheel reports movement for one poll only; the 2 from the last frame must not linger.
  EXPECT_FLOAT_EQ(frame.mouse_wheel, 0);
}

TEST_F(SdlInput, TouchesGoThroughTheirPhasesWithSmallIds) {
  // SDL's id 7001 becomes finger 0. Its y of 0.75 from the top turns into 0.25 of the height from
  // the bottom.
  Push(Finger(SDL_FINGERDOWN, 7001, 0.25f, 0.75f));
  InputFrame frame = Poll();
  ASSERT_EQ(frame.touches.size(), 1u);
  EXPECT_EQ(frame.touches[0].finger_id, 0);
  EXPECT_EQ(frame.touches[0].phase, TouchPhase::Began);
  EXPECT_FLOAT_EQ(frame.touches[0].position.x, 0.25f * kTestWidth);
  EXPECT_FLOAT_EQ(frame.touches[0].position.y, 0.25f * kTestHeight);

  Push(Finger(SDL_FINGERDOWN, 9002, 0.5f, 0.5f));
  frame = Poll();
  ASSERT_EQ(frame.touches.size(), 2u);
  EXPECT_EQ(frame.touches[0].phase, TouchPhase::Stationary);
  EXPECT_EQ(frame.touches[1].finger_id, 1);

  Push(Finger(SDL_FINGERMOTION, 7001, 0.5f, 0.75f));
  // A lifted finger stays in the list for this one poll as Ended. After that its small id, 1, is
  // free again.
  Push(Finger(SDL_FINGERUP, 9002, 0.5f, 0.5f));
  frame = Poll();
  ASSERT_EQ(frame.touches.size(), 2u);
  EXPECT_EQ(frame.touches[0].phase, TouchPhase::Moved);
  EXPECT_FLOAT_EQ(frame.touches[0].delta.x, 0.25f * kTestWidth);
  EXPECT_EQ(frame.touches[1].phase, TouchPhase::Ended);

  // A tap within one frame still begins before it ends; a new finger takes the free id.
  Push(Finger(SDL_FINGERDOWN, 5, 0.1f, 0.1f));
  // Both events come before one poll, so the source holds the end back: this poll reports Began
  // and the next, with nothing new queued, reports Ended.
  Push(Finger(SDL_FINGERUP, 5, 0.1f, 0.1f));
  frame = Poll();
  ASSERT_EQ(frame.touches.size(), 2u);
  EXPECT_EQ(frame.touches[1].finger_id, 1);
  EXPECT_EQ(frame.touches[1].phase, TouchPhase::Began);
  frame = Poll();
  ASSERT_EQ(frame.touches.size(), 2u);
  EXPECT_EQ(frame.touches[1].phase, TouchPhase::Ended);
  Push(Finger(SDL_FINGERUP, 7001, 0.5f, 0.75f));
  // This poll carries the Ended phase of the first finger; only the one after it is empty.
  Poll();
  EXPECT_TRUE(Poll().touches.empty());
}

}  // namespace
}  // namespace vantage
