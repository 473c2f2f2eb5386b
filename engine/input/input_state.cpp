#include "engine/input/input_state.h"

#include <algorithm>

namespace vantage {
namespace {
bool Contains(const std::vector<std::string>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}
constexpr float kTriggerPressed = 0.5f;
}  // namespace

void InputState::Begin(const InputFrame& frame, Vec2 screen_size) {
  frame_ = frame;
  screen_size_ = screen_size;
  fire_trigger_was_held_ = fire_trigger_held_;
  fire_trigger_held_ = frame.right_trigger > kTriggerPressed;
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
  return frame_.mouse_left_down || GetKeyDown("left ctrl") || (fire_trigger_held_ && !fire_trigger_was_held_);
}
bool InputState::GetButtonUp(std::string_view name) const {
  if (name != "Fire1") return false;
  return frame_.mouse_left_up || GetKeyUp("left ctrl") || (!fire_trigger_held_ && fire_trigger_was_held_);
}

}  // namespace vantage
