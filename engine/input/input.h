#pragma once
// What the player did this frame, as the game reads it. A source (the SDL window, the
// scripted source of tests and bots) fills one InputFrame per frame; the game cannot tell
// which source runs.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace vantage {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int finger_id = 0;
  Vec2 position{0, 0};  // pixels, origin bottom-left, as the game's screen space is
  Vec2 delta{0, 0};     // pixels moved since the last frame
  TouchPhase phase = TouchPhase::Began;
};

// Keys are named by their SDL key names in lower case: "f", "z", "escape", "space",
// "return", "f11", "left alt"...
struct InputFrame {
  // Vectors start at zero however the frame is made: glm leaves a default-made one unset.
  Vec2 mouse_position{0, 0};    // pixels, origin bottom-left
  bool mouse_present = true;
  bool mouse_left_held = false;
  bool mouse_left_down = false; // went down this frame
  bool mouse_left_up = false;   // went up this frame
  float mouse_wheel = 0;        // notches this frame, positive away from the player
  std::vector<std::string> keys_held;
  std::vector<std::string> keys_down;
  std::vector<std::string> keys_up;
  std::vector<Touch> touches;
  // Game controller: sticks -1..1 (right stick turns the view), triggers 0..1.
  Vec2 right_stick{0, 0};
  Vec2 left_stick{0, 0};
  float left_trigger = 0;
  float right_trigger = 0;
  bool quit_requested = false;  // window closed
  // The right and middle mouse buttons, as the left one.
  bool mouse_right_held = false, mouse_right_down = false, mouse_right_up = false;
  bool mouse_middle_held = false, mouse_middle_down = false, mouse_middle_up = false;
  // Game controller buttons by SDL's names: "a", "b", "x", "y", "start", "back",
  // "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright"...
  std::vector<std::string> pad_buttons_held;
  std::vector<std::string> pad_buttons_down;
  std::vector<std::string> pad_buttons_up;
  bool focus_lost = false;      // the window lost the keyboard focus this frame
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Fills `out` for frame number `frame` (1 for the first frame) at unscaled time `time`.
  // `screen_size` is the current drawable size in pixels.
  virtual void Poll(InputFrame& out, std::int64_t frame, double time, Vec2 screen_size) = 0;
};

}  // namespace vantage
