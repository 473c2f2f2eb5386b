#pragma once
// The input source of the desktop game: reads SDL's event queue once per frame.
//
// Screen positions are drawable pixels with origin bottom-left (SDL's are window points
// from the top-left; high-DPI scaling and the flip happen here). Mouse events that SDL
// makes up from touches are dropped, so one finger never drives both the touch and the
// mouse path. Touch finger ids are small numbers, the lowest free one for each new finger,
// as phones number them. Sticks read -1..1 with y positive up (pushed away from the
// player); triggers 0..1.
#include <SDL.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/input/input.h"

namespace vantage {

namespace render {
class Window;
}

class SdlInputSource final : public InputSource {
 public:
  // `window` (may be null) sees every event first, for its fullscreen keys and close
  // button; keys it takes are not reported to the game.
  explicit SdlInputSource(render::Window* window = nullptr);
  ~SdlInputSource() override;
  SdlInputSource(const SdlInputSource&) = delete;
  SdlInputSource& operator=(const SdlInputSource&) = delete;

  void Poll(InputFrame& out, std::int64_t frame, double time, Vec2 screen_size) override;

  // Stick travel below this reads as 0, so a worn stick does not drift the view.
  static constexpr float kStickDeadZone = 0.15f;

 private:
  struct Finger {
    int id = 0;
    Vec2 position;
    Vec2 previous;
    TouchPhase phase = TouchPhase::Began;
    bool end_pending = false;  // lifted in the frame it touched down: report Ended next frame
  };

  void HandleEvent(const SDL_Event& event, InputFrame& out, Vec2 screen_size);
  Vec2 ToScreen(float window_x, float window_y, Vec2 screen_size) const;
  void OpenController(int device_index);

  render::Window* window_;
  std::set<std::string> keys_held_;
  bool mouse_left_held_ = false;
  bool mouse_right_held_ = false;
  bool mouse_middle_held_ = false;
  std::set<std::string> pad_held_;
  Vec2 mouse_position_{0};
  std::map<SDL_FingerID, Finger> fingers_;
  SDL_GameController* controller_ = nullptr;
  SDL_JoystickID controller_id_ = -1;
};

// SDL's name of a key, lower case: "f", "escape", "left alt", "f11".
std::string KeyName(SDL_Keycode key);

}  // namespace vantage
