#pragma once
// Menus by keyboard and controller: a focus ring moves between the buttons on screen and
// presses them as a click would, so every command stays an on-screen command.
//
// - Arrow keys, Tab, the d-pad and the left stick move the focus to the nearest button
//   that way; Return or the controller's A presses it; the controller's B (and Escape
//   outside play) presses the page's back button.
// - Only buttons a finger could reach count: on a live canvas, interactable, and the top
//   element at their centre (a popup hides the page below it).
// - The ring shows from the first key or controller press and hides when the mouse moves
//   or a finger touches, so pointer players never see it.
#include "engine/core/engine.h"

namespace vantage::game {

class MenuFocusSystem final : public System {
 public:
  // The one of the running engine.
  static inline MenuFocusSystem* Instance = nullptr;
  MenuFocusSystem() { Instance = this; }
  ~MenuFocusSystem() override {
    if (Instance == this) Instance = nullptr;
  }
  const char* name() const override { return "menu focus"; }
  void PreFrame(Engine& engine) override;
  void AfterFrame(Engine& engine) override;
  void SceneLoaded(Engine&, const std::string&) override { focus_ = {}; }

  // The focused button (null when none), and whether the ring is on screen.
  Entity* focused(const Engine& engine) const { return engine.Resolve(focus_); }
  bool ring_visible() const { return visible_; }

  static constexpr float kStickPush = 0.5f;

 private:
  std::vector<Entity*> Candidates(Engine& engine) const;
  void Move(Engine& engine, Vec2 direction);
  Entity* EnsureRing(Engine& engine);

  EntityHandle focus_;
  EntityHandle ring_;
  bool visible_ = false;
  Vec2 last_mouse_{0, 0};
  Vec2 last_stick_{0, 0};
};

}  // namespace vantage::game
