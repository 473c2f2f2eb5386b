/*
 * Passes on the frames of another input source and writes down what changed from one frame to the
 * next. Poll keeps the previous frame in last_ and lets Difference turn the pair into events,
 * which pile up in events_. Their order within a frame matters, because ScriptedInput plays them
 * one after another and builds its held state from them.
 */
#include "engine/input/input_recorder.h"

#include <algorithm>

namespace vantage {
namespace {

bool Holds(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

ScriptedEvent At(ScriptedEvent::Type type, std::int64_t frame) {
  ScriptedEvent e;
  e.type = type;
  e.frame = frame;
  return e;
}

}  // namespace

void InputRecorder::Poll(InputFrame& out, std::int64_t frame, double time, Vec2 screen_size) {
  // Without a source the game gets this empty frame.
  out = InputFrame{};
  if (source_) source_->Poll(out, frame, time, screen_size);
  Difference(last_, out, frame, events_);
  // Stored only after the comparison; any earlier, pointer moves and stick changes would compare
  // equal and go unrecorded.
  last_ = out;
}

void InputRecorder::Difference(const InputFrame& before, const InputFrame& now, std::int64_t frame,
                               std::vector<ScriptedEvent>& out) {
  using Type = ScriptedEvent::Type;
  auto pointer = [&](Type type) {
    ScriptedEvent e = At(type, frame);
    e.position = now.mouse_position;
    out.push_back(e);
  };
  // The button's changes in the order they happened: from the state it was held in.
  if (before.mouse_left_held) {
    // A held button that goes up and down in one frame must end held, so its release comes first.
    // A click that starts and ends in one frame must end free, so there the press does.
    if (now.mouse_left_up) pointer(Type::PointerUp);
    if (now.mouse_left_down) pointer(Type::PointerDown);
  } else {
    if (now.mouse_left_down) pointer(Type::PointerDown);
    if (now.mouse_left_up) pointer(Type::PointerUp);
  }
  const bool pressed_or_released = now.mouse_left_down || now.mouse_left_up;
  // A press or release already carries the pointer's place, so a move is recorded only without
  // one.
  if (!pressed_or_released && now.mouse_position != before.mouse_position) pointer(Type::PointerMove);

  auto key = [&](Type type, const std::string& name) {
    ScriptedEvent e = At(type, frame);
    e.key = name;
    out.push_back(e);
  };
  // Released keys that were held go first, then presses, then keys pressed and released
  // within this frame.
  for (const std::string& k : now.keys_up)
    if (Holds(before.keys_held, k)) key(Type::KeyUp, k);
  for (const std::string& k : now.keys_down) key(Type::KeyDown, k);
  // With "f" not held before, a tap within one frame gives KeyDown then KeyUp; the other order
  // would leave "f" held in the replay.
  for (const std::string& k : now.keys_up)
    if (!Holds(before.keys_held, k)) key(Type::KeyUp, k);

  if (now.mouse_wheel != 0) {
    ScriptedEvent e = At(Type::Wheel, frame);
    e.amount = now.mouse_wheel;
    out.push_back(e);
  }

  for (const Touch& t : now.touches) {
    // ScriptedInput makes a touch stationary by itself on the frame after it began or moved.
    if (t.phase == TouchPhase::Stationary) continue;
    ScriptedEvent e = At(Type::Touch, frame);
    e.finger = t.finger_id;
    // Playback drops only Ended touches; a Canceled one would stay in its list.
    e.phase = t.phase == TouchPhase::Canceled ? TouchPhase::Ended : t.phase;
    e.position = t.position;
    out.push_back(e);
  }

  auto stick = [&](const char* side, Vec2 then, Vec2 value) {
    // Playback holds the last value, so a stick going 0, 0.5, 0.5, 0 needs two events, the return
    // to zero included.
    if (value == then) return;
    ScriptedEvent e = At(Type::Stick, frame);
    e.key = side;
    e.position = value;
    out.push_back(e);
  };
  stick("left", before.left_stick, now.left_stick);
  stick("right", before.right_stick, now.right_stick);
  auto trigger = [&](const char* side, float then, float value) {
    if (value == then) return;
    ScriptedEvent e = At(Type::Trigger, frame);
    e.key = side;
    e.amount = value;
    out.push_back(e);
  };
  trigger("left", before.left_trigger, now.left_trigger);
  trigger("right", before.right_trigger, now.right_trigger);

  // The right and middle mouse buttons, and controller buttons, as the left button and the
  // keys are recorded.
  auto button = [&](Type type, const char* name, bool with_position) {
    ScriptedEvent e = At(type, frame);
    e.key = name;
    if (with_position) e.position = now.mouse_position;
    out.push_back(e);
  };
  auto mouse = [&](const char* name, bool was_held, bool down, bool up) {
    if (was_held && up) button(Type::MouseUp, name, true);
    if (down) button(Type::MouseDown, name, true);
    if (!was_held && up) button(Type::MouseUp, name, true);
  };
  mouse("right", before.mouse_right_held, now.mouse_right_down, now.mouse_right_up);
  mouse("middle", before.mouse_middle_held, now.mouse_middle_down, now.mouse_middle_up);
  for (const std::string& b : now.pad_buttons_up)
    if (Holds(before.pad_buttons_held, b)) key(Type::PadUp, b);
  for (const std::string& b : now.pad_buttons_down) key(Type::PadDown, b);
  for (const std::string& b : now.pad_buttons_up)
    if (!Holds(before.pad_buttons_held, b)) key(Type::PadUp, b);
  if (now.focus_lost) out.push_back(At(Type::FocusLost, frame));
}

}  // namespace vantage
