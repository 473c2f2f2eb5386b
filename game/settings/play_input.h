#pragma once
// Keyboard, mouse-button, wheel and controller play controls, read through the player's
// bindings: fire, zoom in and out (the zoom slider moves as if dragged), and pause (the
// play screen's own pause and resume buttons are pressed, so the screen stays the one
// place commands come from). Touch and the on-screen controls keep working beside them.
#include "engine/core/engine.h"
#include "engine/input/input_state.h"
#include "game/settings/game_settings.h"

namespace vantage::game {

// Whether a bound control of `action` is held, went down or went up this frame. A wheel
// binding counts as held and down in a frame the wheel turns that way.
bool ActionHeld(const InputState& input, const GameSettings& settings, PlayAction action);
bool ActionDown(const InputState& input, const GameSettings& settings, PlayAction action);
bool ActionUp(const InputState& input, const GameSettings& settings, PlayAction action);
// Wheel notches that `action` is bound to this frame (0 when no wheel binding turned).
float ActionWheelNotches(const InputState& input, const GameSettings& settings, PlayAction action);

// Presses the on-screen button named `name` (a UIButton on screen, not covered by another
// element) as a click would; false when there is none to press.
bool PressOnScreenButton(Engine& engine, const std::string& name);

class PlayInputSystem final : public System {
 public:
  const char* name() const override { return "play controls"; }
  void PreFrame(Engine& engine) override;

  // Share of the zoom slider's range that a held zoom control covers per second.
  static constexpr float kZoomRangePerSecond = 1.0f;

 private:
  bool fire_held_ = false;
};

}  // namespace vantage::game
