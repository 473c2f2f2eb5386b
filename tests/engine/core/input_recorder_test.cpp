// What the recorder writes, read back from its JSON and played through the scripted
// source, gives the game the same frames the window gave it: pointer, keys, wheel, touches,
// sticks and triggers, including the awkward frames (a press and a release in one frame,
// fingers that come and go out of order).
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/input_recorder.h"
#include "engine/input/scripted_input.h"

namespace vantage::test {
namespace {

// Plays back fixed frames, as a window's source would have delivered them.
class FrameSource final : public InputSource {
 public:
  explicit FrameSource(std::vector<InputFrame> frames) : frames_(std::move(frames)) {}
  // Frames are numbered from 1, so frame 1 reads index 0. The number must stay within 1 and the
  // count of frames, as nothing here checks it.
  void Poll(InputFrame& out, std::int64_t frame, double, Vec2) override {
    out = frames_[static_cast<std::size_t>(frame - 1)];
  }

 private:
  std::vector<InputFrame> frames_;
};

Touch T(int finger, Vec2 at, Vec2 delta, TouchPhase phase) { return Touch{finger, at, delta, phase}; }

// Index i in this list is played as frame i + 1.
std::vector<InputFrame> PlayerFrames() {
  std::vector<InputFrame> f(17);
  // Each frame starts from the one before: what is held stays held.
  auto next = [&](std::size_t i) -> InputFrame& {
    // Only lasting state is carried over. Down and up edges, the wheel and touches belong to a
    // single frame and start empty. Since it copies from i - 1, next has to be called in rising
    // order.
    if (i > 0) {
      f[i].mouse_position = f[i - 1].mouse_position;
      f[i].mouse_left_held = f[i - 1].mouse_left_held;
      f[i].keys_held = f[i - 1].keys_held;
      f[i].left_stick = f[i - 1].left_stick;
      f[i].right_stick = f[i - 1].right_stick;
      f[i].left_trigger = f[i - 1].left_trigger;
      f[i].right_trigger = f[i - 1].right_trigger;
    }
    return f[i];
  };
  next(0).mouse_position = {100, 100};
  InputFrame& press = next(1);
  press.mouse_position = {120, 110};
  press.mouse_left_held = press.mouse_left_down = true;
  next(2).mouse_position = {130, 115};  // a drag
  InputFrame& release = next(3);
  release.mouse_left_held = false;
  release.mouse_left_up = true;
  InputFrame& tap = next(4);  // pressed and let go within one frame
  tap.mouse_position = {200, 50};
  // Both edges are set while held stays false, so the tap shows only in the edges.
  tap.mouse_left_down = tap.mouse_left_up = true;
  InputFrame& hold = next(5);
  hold.mouse_left_held = hold.mouse_left_down = true;
  InputFrame& again = next(6);  // let go and pressed again within one frame
  // The same two edges as the tap, but held is carried over as true. Held is all that tells a
  // release and new press from a press and release.
  again.mouse_left_up = again.mouse_left_down = true;
  InputFrame& keys = next(7);
  keys.mouse_left_held = false;
  keys.mouse_left_up = true;
  keys.keys_held = {"f"};
  keys.keys_down = {"f"};
  InputFrame& key_tap = next(8);
  // "z" never enters keys_held, while "f" stays in it from the frame before.
  key_tap.keys_down = {"z"};
  key_tap.keys_up = {"z"};
  key_tap.mouse_wheel = 1.5f;
  InputFrame& repress = next(9);
  repress.keys_up = {"f"};
  repress.keys_down = {"f"};
  InputFrame& fingers = next(10);
  // "f" was carried over as held, so it has to be removed by hand to match its release.
  fingers.keys_held.clear();
  fingers.keys_up = {"f"};
  fingers.touches = {T(1, {10, 10}, {0, 0}, TouchPhase::Began)};
  // Finger 0 arrives after finger 1 but is listed first: touches are ordered by finger id. Finger
  // 1 moved from (10, 10) to (12, 15), hence its delta of (2, 5).
  next(11).touches = {T(0, {50, 50}, {0, 0}, TouchPhase::Began), T(1, {12, 15}, {2, 5}, TouchPhase::Moved)};
  next(12).touches = {T(0, {50, 50}, {0, 0}, TouchPhase::Stationary), T(1, {12, 15}, {0, 0}, TouchPhase::Ended)};
  next(13).touches = {T(0, {60, 40}, {10, -10}, TouchPhase::Moved), T(2, {1, 1}, {0, 0}, TouchPhase::Began)};
  InputFrame& pad = next(14);
  pad.touches = {T(0, {60, 40}, {0, 0}, TouchPhase::Ended), T(2, {1, 1}, {0, 0}, TouchPhase::Stationary)};
  pad.right_stick = {0.5f, -0.25f};
  pad.left_trigger = 0.3f;
  InputFrame& pad2 = next(15);
  // This finger moves and lifts in the same frame, so an Ended touch can carry a delta: x goes
  // from 1 to 3.
  pad2.touches = {T(2, {3, 1}, {2, 0}, TouchPhase::Ended)};
  // Going back to the centre is a change that needs its own event; otherwise the replay would keep
  // the stick tilted.
  pad2.right_stick = {0, 0};
  pad2.right_trigger = 1;
  next(16);  // nothing new: the trigger stays pulled
  return f;
}

void ExpectSameFrame(const InputFrame& a, const InputFrame& b, int frame) {
  SCOPED_TRACE("frame " + std::to_string(frame));
  EXPECT_EQ(a.mouse_position, b.mouse_position);
  EXPECT_EQ(a.mouse_left_held, b.mouse_left_held);
  EXPECT_EQ(a.mouse_left_down, b.mouse_left_down);
  EXPECT_EQ(a.mouse_left_up, b.mouse_left_up);
  EXPECT_EQ(a.mouse_wheel, b.mouse_wheel);
  // Key lists are compared as sets, since their order carries no meaning here; touches below are
  // compared in order.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(a.keys_held), sorted(b.keys_held));
  EXPECT_EQ(sorted(a.keys_down), sorted(b.keys_down));
  EXPECT_EQ(sorted(a.keys_up), sorted(b.keys_up));
  // A mismatch leaves this function at once, which keeps the loop from indexing past the shorter
  // list.
  ASSERT_EQ(a.touches.size(), b.touches.size());
  for (std::size_t i = 0; i < a.touches.size(); ++i) {
    EXPECT_EQ(a.touches[i].finger_id, b.touches[i].finger_id) << "touch " << i;
    EXPECT_EQ(a.touches[i].position, b.touches[i].position) << "touch " << i;
    EXPECT_EQ(a.touches[i].delta, b.touches[i].delta) << "touch " << i;
    EXPECT_EQ(a.touches[i].phase, b.touches[i].phase) << "touch " << i;
  }
  // Sticks and triggers are compared exactly, so values such as 0.3f must survive the trip through
  // JSON text without rounding.
  EXPECT_EQ(a.left_stick, b.left_stick);
  EXPECT_EQ(a.right_stick, b.right_stick);
  EXPECT_EQ(a.left_trigger, b.left_trigger);
  EXPECT_EQ(a.right_trigger, b.right_trigger);
}

TEST(InputRecorder, ARecordingReadBackFromItsJsonReplaysEveryFrameAsThePlayerMadeIt) {
  const std::vector<InputFrame> frames = PlayerFrames();
  FrameSource player(frames);
  InputRecorder recorder(&player);
  std::vector<InputFrame> seen;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    InputFrame out;
    // The recorder polls the player's source, hands the frame on and notes the events that
    // describe it.
    recorder.Poll(out, static_cast<std::int64_t>(i + 1), 0, Vec2(1280, 720));
    seen.push_back(out);
  }
  nlohmann::json script = nlohmann::json::array();
  for (const ScriptedEvent& e : recorder.events()) script.push_back(ScriptedInput::ToJson(e));
  std::vector<ScriptedEvent> events;
  std::string error;
  // Dumping to text and parsing it again tests the form a saved recording would have, not just the
  // objects in memory.
  ASSERT_TRUE(ScriptedInput::Parse(nlohmann::json::parse(script.dump()), events, error)) << error;

  ScriptedInput replay;
  replay.Add(events);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    InputFrame out;
    replay.Poll(out, static_cast<std::int64_t>(i + 1), 0, Vec2(1280, 720));
    ExpectSameFrame(seen[i], out, static_cast<int>(i + 1));
    // The check above compares the replay with what the recorder handed on, this one with the
    // original, so a recorder that altered frames in passing would be caught.
    ExpectSameFrame(frames[i], out, static_cast<int>(i + 1));
  }
  // After the last frame no event may be left waiting.
  EXPECT_TRUE(replay.idle());
}

// Besides values out of range, the cases cover an unknown stick name and missing axes or amounts,
// which are refused rather than read as zero.
TEST(InputRecorder, StickAndTriggerEventsOutsideTheirRangesAreRefused) {
  const char* bad[] = {
      R"([{"frame": 1, "type": "stick", "stick": "right", "x": 1.5, "y": 0}])",
      R"([{"frame": 1, "type": "stick", "stick": "middle", "x": 0, "y": 0}])",
      R"([{"frame": 1, "type": "stick", "stick": "left"}])",
      R"([{"frame": 1, "type": "trigger", "trigger": "left", "amount": -0.1}])",
      R"([{"frame": 1, "type": "trigger", "trigger": "right"}])",
  };
  for (const char* text : bad) {
    std::vector<ScriptedEvent> events;
    std::string error;
    EXPECT_FALSE(ScriptedInput::Parse(nlohmann::json::parse(text), events, error)) << text;
    // Messages count events from 1, so the only entry of each script is "event 1".
    EXPECT_NE(error.find("event 1"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vantage::test
