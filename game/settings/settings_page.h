#pragma once
// The settings page's own rows and its controls page. Each option row is a button named
// "set_<Option>" with a "Value" label; a press moves the option to its next value and
// the labels follow. The controls page is a panel of the same page: each binding cell is a
// button named "bind_<Action>_<Slot>" ("bind_Fire_Key") with a "Value" label; a press
// waits for the next key, mouse button or controller button of that kind and binds it
// (Delete or Backspace clears a key cell, Escape cancels the wait unless a key cell is
// waiting, which takes Escape as a key).
//
// Rows act only while the menu is on the settings page (state Settings), as the page's
// other buttons do.
#include <string>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "game/settings/game_settings.h"

namespace vantage::game {

class SettingsPage : public Component {
 public:
  static void Bind(ClassBuilder<SettingsPage>& c);
  static inline SettingsPage* Instance = nullptr;

  EntityRef obj_SettingsPanel;
  EntityRef obj_ControlsPanel;
  EntityRef obj_Back;  // the page's back button; hidden while the controls panel is up

  void OnSettingClick(std::string option);
  void OnBindClick(std::string cell);  // "Fire_Key"
  void OpenControls();
  void CloseControls();
  void ResetControls();
  void ResetSettings();

  // A binding cell is waiting for its control.
  bool capturing() const { return capture_action_ >= 0; }
  void Refresh();

  void OnEnabled() override;
  void OnFrame() override;

  // Seconds of real time a wait for a control lasts before it gives up.
  static constexpr double kCaptureSeconds = 6;

 private:
  bool Live() const;
  void EndCapture();
  void SetCellText(PlayAction action, BindingSlot slot, const std::string& text);

  int capture_action_ = -1;
  int capture_slot_ = -1;
  double capture_started_ = 0;
  bool ignore_release_click_ = false;
  std::uint64_t shown_revision_ = ~0ull;
};

// Shrinks its entity (uniformly) so that its rectangle, `margin` canvas units inside each
// edge, fits the canvas on narrow screens; never grows it. A wide page stays whole on a
// 4:3 or a portrait window.
class FitToScreen : public Component {
 public:
  static void Bind(ClassBuilder<FitToScreen>& c);
  float margin = 16;
  void OnFrame() override;
};

}  // namespace vantage::game
