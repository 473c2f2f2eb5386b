/*
 * Once a frame, before the rest of the game runs its frame, this turns the player's bound controls
 * into the same calls the screen's own controls make. Bound is the shared test behind the
 * ActionHeld, ActionDown and ActionUp queries, and WheelNotches measures wheel turns.
 * PlayInputSystem::PreFrame handles pause first, then fire, then zoom, and does so only in the
 * GamePlay state. Its one piece of memory is fire_held_, which pairs each press sent to
 * GameManager with a release.
 */
#include "game/settings/play_input.h"

#include "engine/ui/ui.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"
#include "game/weapon/scope_camera.h"

namespace vantage::game {
namespace {

// Gives -1 for an empty binding and for the two wheel names, which is how Bound knows to try the
// wheel instead of a button.
int MouseButtonIndex(const std::string& control) {
  return control == "left" ? 0 : control == "right" ? 1 : control == "middle" ? 2 : -1;
}

// The result is a size without a sign: a wheel reading of -2 gives 2 for "wheel down" and 0 for
// "wheel up".
float WheelNotches(const InputState& input, const std::string& control) {
  const float w = input.mouse_wheel();
  if (control == "wheel up") return w > 0 ? w : 0;
  if (control == "wheel down") return w < 0 ? -w : 0;
  return 0;
}

enum class Edge { Held, Down, Up };

// True as soon as one of the action's three slots matches. A wheel turn has no release, so it
// answers to Held and Down but not to Up; code that waits for a wheel-bound action to end must
// watch for ActionHeld turning false.
bool Bound(const InputState& input, const GameSettings& settings, PlayAction action, Edge edge) {
  const std::string& key = settings.Binding(action, BindingSlot::Keyboard);
  const std::string& mouse = settings.Binding(action, BindingSlot::Mouse);
  const std::string& pad = settings.Binding(action, BindingSlot::Gamepad);
  if (!key.empty()) {
    if (edge == Edge::Held && input.GetKey(key)) return true;
    if (edge == Edge::Down && input.GetKeyDown(key)) return true;
    if (edge == Edge::Up && input.GetKeyUp(key)) return true;
  }
  if (const int b = MouseButtonIndex(mouse); b >= 0) {
    if (edge == Edge::Held && input.GetMouseButton(b)) return true;
    if (edge == Edge::Down && input.GetMouseButtonDown(b)) return true;
    if (edge == Edge::Up && input.GetMouseButtonUp(b)) return true;
  } else if (edge != Edge::Up && WheelNotches(input, mouse) > 0) {
    return true;
  }
  if (!pad.empty()) {
    if (edge == Edge::Held && input.GetPadButton(pad)) return true;
    if (edge == Edge::Down && input.GetPadButtonDown(pad)) return true;
    if (edge == Edge::Up && input.GetPadButtonUp(pad)) return true;
  }
  return false;
}

}  // namespace

bool ActionHeld(const InputState& input, const GameSettings& settings, PlayAction action) {
  return Bound(input, settings, action, Edge::Held);
}
bool ActionDown(const InputState& input, const GameSettings& settings, PlayAction action) {
  return Bound(input, settings, action, Edge::Down);
}
bool ActionUp(const InputState& input, const GameSettings& settings, PlayAction action) {
  return Bound(input, settings, action, Edge::Up);
}
float ActionWheelNotches(const InputState& input, const GameSettings& settings, PlayAction action) {
  return WheelNotches(input, settings.Binding(action, BindingSlot::Mouse));
}

bool PressOnScreenButton(Engine& engine, const std::string& name) {
  Entity* found = FindUiElement(engine, name);
  if (!found) return false;
  auto* button = found->Get<UIButton>();
  auto* rect = found->Get<UIRect>();
  if (!button || !rect || !button->active_and_enabled() || !button->Interactable()) return false;
  // A button under a popup is not pressed through it, as a finger could not reach it.
  Entity* top = UiHitTest(engine, rect->ScreenRect().center());
  bool reachable = false;
  // The topmost element may be a child of the button, such as its label, so the walk goes up
  // through the parents. With nothing hit the loop does not run and the press is refused.
  for (Entity* e = top; e; e = e->parent())
    if (e == found) reachable = true;
  if (!reachable) return false;
  button->OnPointerClick(PointerEvent{rect->ScreenRect().center(), Vec2(0), rect->ScreenRect().center(), -1});
  return true;
}

void PlayInputSystem::PreFrame(Engine& engine) {
  const InputState& input = engine.input();
  const GameSettings& settings = Settings();
  if (StaticVariables::mGameState != eGameState::GamePlay) {
    // A control still held when play returns does not fire by itself, since firing again takes a
    // fresh ActionDown.
    fire_held_ = false;
    return;
  }

  // Pause: the play screen's resume button while paused, its pause button otherwise.
  const bool pause_pressed = ActionDown(input, settings, PlayAction::Pause);
  const bool focus_pause = input.frame().focus_lost && settings.On(SettingId::PauseOnFocusLoss);
  if (pause_pressed || focus_pause) {
    const bool paused = FindUiElement(engine, "PausePage/Resume") != nullptr;
    if (paused) {
      // Only the control resumes. Losing focus while already paused leaves the game paused.
      if (pause_pressed) PressOnScreenButton(engine, "PausePage/Resume");
    } else {
      PressOnScreenButton(engine, "PauseButton");
    }
  }

  if (GameManager* manager = GameManager::_instance) {
    // The flag lets one CheckFire(true) through per hold, even if a second fire control goes down
    // meanwhile. The release is read from ActionHeld, so it is sent when the last fire control is
    // let go, and also for a wheel binding once the wheel rests.
    if (ActionDown(input, settings, PlayAction::Fire) && !fire_held_) {
      fire_held_ = true;
      manager->CheckFire(true);
    } else if (fire_held_ && !ActionHeld(input, settings, PlayAction::Fire)) {
      fire_held_ = false;
      manager->CheckFire(false);
    }
  }

  ZoomSlider* zoom = ZoomSlider::myScript;
  UISlider* slider = zoom && zoom->MySlider ? zoom->MySlider->Get<UISlider>() : nullptr;
  if (!slider) return;
  float change = (ActionWheelNotches(input, settings, PlayAction::ZoomIn) -
                  ActionWheelNotches(input, settings, PlayAction::ZoomOut)) * zoom->wheel_step;
  // Held controls sweep the range at a steady rate on real time, so zoom works while the
  // game is frozen as the slider does under a finger.
  const float sweep = (slider->max_value - slider->min_value) * kZoomRangePerSecond *
                      static_cast<float>(engine.time().unscaled_delta);
  auto held_not_wheel = [&](PlayAction a) {
    // ActionHeld would count a turning wheel as held and add the sweep on top of the notches.
    const bool wheel = settings.Binding(a, BindingSlot::Mouse).starts_with("wheel");
    if (!wheel) return ActionHeld(input, settings, a);
    // A wheel binding is counted in notches above; only the other controls sweep.
    const std::string& key = settings.Binding(a, BindingSlot::Keyboard);
    const std::string& pad = settings.Binding(a, BindingSlot::Gamepad);
    return (!key.empty() && input.GetKey(key)) || (!pad.empty() && input.GetPadButton(pad));
  };
  // On a slider from 0 to 10, a frame of 0.02 seconds adds 0.2. Holding both directions cancels
  // out.
  if (held_not_wheel(PlayAction::ZoomIn)) change += sweep;
  if (held_not_wheel(PlayAction::ZoomOut)) change -= sweep;
  if (change != 0) {
    slider->SetValue(slider->value + change);
    // The value is read back from the slider, so the zoom follows what SetValue stored and not the
    // sum asked for.
    zoom->ValueChanged(slider->value);
  }
}

}  // namespace vantage::game
