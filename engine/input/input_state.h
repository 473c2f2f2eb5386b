#pragma once
// The game's view of input for the current frame, filled from an InputSource.
// Screen positions are pixels with the origin at the bottom left.
#include <string>
#include <string_view>

#include "engine/input/input.h"

namespace vantage {

class InputState {
 public:
  void Begin(const InputFrame& frame, Vec2 screen_size);
  // What the game reads this frame (idle while blocked).
  const InputFrame& frame() const { return frame_; }
  // What the player really did, for the interface, which stays live while blocked: a
  // card over the game takes its own clicks while nothing reaches the game below.
  const InputFrame& raw_frame() const { return raw_; }
  // While blocked the game sees no buttons, keys, touches, wheel or sticks.
  void set_blocked(bool blocked);
  bool blocked() const { return blocked_; }

  Vec2 mouse_position() const { return frame_.mouse_position; }
  bool mouse_present() const { return frame_.mouse_present; }
  // Button 0 is the left button, 1 the right and 2 the middle one.
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  float mouse_wheel() const { return frame_.mouse_wheel; }

  bool GetKey(std::string_view key) const;
  bool GetKeyDown(std::string_view key) const;
  bool GetKeyUp(std::string_view key) const;

  int touch_count() const { return static_cast<int>(frame_.touches.size()); }
  const Touch& touch(int i) const { return frame_.touches[static_cast<std::size_t>(i)]; }
  bool multi_touch_enabled() const { return multi_touch_; }
  void set_multi_touch_enabled(bool on) { multi_touch_ = on; }

  // Virtual buttons: "Fire1" is the left mouse button, left ctrl or the right trigger.
  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;

  // Controller buttons by name; "lefttrigger" and "righttrigger" read as buttons that
  // are held while their trigger is more than half way down.
  bool GetPadButton(std::string_view name) const;
  bool GetPadButtonDown(std::string_view name) const;
  bool GetPadButtonUp(std::string_view name) const;

  Vec2 screen_size() const { return screen_size_; }
  int screen_width() const { return static_cast<int>(screen_size_.x); }
  int screen_height() const { return static_cast<int>(screen_size_.y); }

 private:
  InputFrame frame_;
  InputFrame raw_;
  bool blocked_ = false;
  Vec2 screen_size_{1280, 720};
  bool multi_touch_ = true;
  bool fire_trigger_held_ = false;
  bool fire_trigger_was_held_ = false;
  bool zoom_trigger_held_ = false;
  bool zoom_trigger_was_held_ = false;
};

}  // namespace vantage
