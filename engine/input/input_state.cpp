/*
 * Answers the game's questions about keys, buttons and triggers for the current frame. Begin
 * stores the frame twice, as it came in raw_ and as the game may see it in frame_, which is idle
 * while blocked; the queries below read frame_. Triggers have no press or release of their own, so
 * Begin compares their pull with a threshold and keeps this frame's and the last frame's result.
 * It should run once per frame, as a second call would wipe out the trigger's press or release.
 */
#include "engine/input/input_state.h"

#include <algorithm>

namespace vantage {
namespace {
bool Contains(const std::vector<std::string>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}
// The comparison is strict: a pull of exactly 0.5 still reads as released.
constexpr float kTriggerPressed = 0.5f;
}  // namespace

void InputState::Begin(const InputFrame& frame, Vec2 screen_size) {
  raw_ = frame;
  screen_size_ = screen_size;
  if (blocked_) {
    // The game underneath sees a player who does nothing; only the pointer's place
    // and a request to quit come through.
    InputFrame idle;
    idle.mouse_position = frame.mouse_position;
    idle.mouse_present = frame.mouse_present;
    idle.quit_requested = frame.quit_requested;
    idle.focus_lost = frame.focus_lost;
    frame_ = std::move(idle);
  } else {
    frame_ = frame;
  }
  // The old state is saved before the new one overwrites it. Pulls of 0.3, 0.7 and 0.8 read as
  // pressed down on the second frame only. The pull comes from frame_, so a trigger still pulled
  // when a block ends counts as a new press.
  fire_trigger_was_held_ = fire_trigger_held_;
  fire_trigger_held_ = frame_.right_trigger > kTriggerPressed;
  zoom_trigger_was_held_ = zoom_trigger_held_;
  zoom_trigger_held_ = frame_.left_trigger > kTriggerPressed;
}

// Lifting the block leaves frame_ idle until the next Begin fills it.
void InputState::set_blocked(bool blocked) {
  blocked_ = blocked;
  if (blocked) {
    // What was held when the block began is let go at once, not at the next frame.
    InputFrame idle;
    idle.mouse_position = frame_.mouse_position;
    idle.mouse_present = frame_.mouse_present;
    frame_ = std::move(idle);
    // Both flags are cleared together; clearing only the held one would report a release to the
    // game.
    fire_trigger_held_ = fire_trigger_was_held_ = false;
    zoom_trigger_held_ = zoom_trigger_was_held_ = false;
  }
}

bool InputState::GetMouseButton(int button) const {
  // Any number other than 0, 1 or 2 reads as not pressed.
  return button == 0 ? frame_.mouse_left_held : button == 1 ? frame_.mouse_right_held
                     : button == 2 && frame_.mouse_middle_held;
}
bool InputState::GetMouseButtonDown(int button) const {
  return button == 0 ? frame_.mouse_left_down : button == 1 ? frame_.mouse_right_down
                     : button == 2 && frame_.mouse_middle_down;
}
bool InputState::GetMouseButtonUp(int button) const {
  return button == 0 ? frame_.mouse_left_up : button == 1 ? frame_.mouse_right_up
                     : button == 2 && frame_.mouse_middle_up;
}

bool InputState::GetPadButton(std::string_view name) const {
  // The two trigger names are answered before the list of buttons is searched.
  if (name == "righttrigger") return fire_trigger_held_;
  if (name == "lefttrigger") return zoom_trigger_held_;
  return Contains(frame_.pad_buttons_held, name);
}
bool InputState::GetPadButtonDown(std::string_view name) const {
  if (name == "righttrigger") return fire_trigger_held_ && !fire_trigger_was_held_;
  if (name == "lefttrigger") return zoom_trigger_held_ && !zoom_trigger_was_held_;
  return Contains(frame_.pad_buttons_down, name);
}
bool InputState::GetPadButtonUp(std::string_view name) const {
  if (name == "righttrigger") return !fire_trigger_held_ && fire_trigger_was_held_;
  if (name == "lefttrigger") return !zoom_trigger_held_ && zoom_trigger_was_held_;
  return Contains(frame_.pad_buttons_up, name);
}

bool InputState::GetKey(std::string_view key) const { return Contains(frame_.keys_held, key); }
bool InputState::GetKeyDown(std::string_view key) const { return Contains(frame_.keys_down, key); }
bool InputState::GetKeyUp(std::string_view key) const { return Contains(frame_.keys_up, key); }

bool InputState::GetButton(std::string_view name) const {
  if (name != "Fire1") return false;
  return frame_.mouse_left_held || GetKey("left ctrl") || fire_trigger_held_;
}
bool InputState::GetButtonDown(std::string_view name) const {
  if (name != "Fire1") return false;
  // Each of the three inputs reports its own press, so left ctrl pressed while the mouse button is
  // held gives another one.
  return frame_.mouse_left_down || GetKeyDown("left ctrl") || (fire_trigger_held_ && !fire_trigger_was_held_);
}
bool InputState::GetButtonUp(std::string_view name) const {
  if (name != "Fire1") return false;
  // For the same reason this can be true while GetButton still is, when one input is let go and
  // another stays held.
  return frame_.mouse_left_up || GetKeyUp("left ctrl") || (!fire_trigger_held_ && fire_trigger_was_held_);
}

}  // namespace vantage
