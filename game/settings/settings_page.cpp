/*
 * Runs the settings page: presses change options or start a wait for a new control, and the labels
 * are redrawn from Settings(). A wait begins in OnBindClick, is polled by OnFrame, and ends
 * through EndCapture, whether a control was bound, the time ran out or the player cancelled.
 * Refresh skips its work while shown_revision_ equals the settings revision, so code that
 * overwrites a label or swaps panels resets that field first. FitToScreen is separate and only
 * scales its own entity.
 */
#include "game/settings/settings_page.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_state.h"
#include "game/settings/play_input.h"
#include "game/state/static_variables.h"

namespace vantage::game {
namespace {

// Splits at the first underscore, so "Fire_Key" becomes "Fire" and "Key"; an action name holding
// an underscore could not be found. The outputs are written only on success, and the caller leaves
// them unset until then.
bool ParseCell(const std::string& cell, PlayAction& action, BindingSlot& slot) {
  const auto underscore = cell.find('_');
  if (underscore == std::string::npos) return false;
  const std::string a = cell.substr(0, underscore), s = cell.substr(underscore + 1);
  int ai = -1, si = -1;
  for (int i = 0; i < kActionCount; ++i)
    if (a == ActionName(static_cast<PlayAction>(i))) ai = i;
  for (int i = 0; i < kSlotCount; ++i)
    if (s == SlotName(static_cast<BindingSlot>(i))) si = i;
  if (ai < 0 || si < 0) return false;
  action = static_cast<PlayAction>(ai);
  slot = static_cast<BindingSlot>(si);
  return true;
}

// A missing row or label is passed over quietly, so a panel may leave out rows.
void SetValueText(Entity* row, const std::string& text) {
  if (!row) return;
  if (Entity* value = row->FindDescendant("Value"))
    if (auto* label = value->Get<UIText>()) label->text = text;
}

}  // namespace

void SettingsPage::Bind(ClassBuilder<SettingsPage>& c) {
  c.SingleInstance(&Instance, InstanceRule::kSetOnEnable | InstanceRule::kClearOnDisable);
  c.Field("obj_SettingsPanel", &SettingsPage::obj_SettingsPanel)
      .Field("obj_ControlsPanel", &SettingsPage::obj_ControlsPanel)
      .Field("obj_Back", &SettingsPage::obj_Back);
  c.Method("OnSettingClick", &SettingsPage::OnSettingClick)
      .Method("OnBindClick", &SettingsPage::OnBindClick)
      .Method("OpenControls", &SettingsPage::OpenControls)
      .Method("CloseControls", &SettingsPage::CloseControls)
      .Method("ResetControls", &SettingsPage::ResetControls)
      .Method("ResetSettings", &SettingsPage::ResetSettings);
}

bool SettingsPage::Live() const { return StaticVariables::mGameState == eGameState::Settings; }

void SettingsPage::OnEnabled() {
  // The page always opens on its options, whatever panel it was left on.
  EndCapture();
  if (obj_ControlsPanel) obj_ControlsPanel->SetActive(false);
  if (obj_SettingsPanel) obj_SettingsPanel->SetActive(true);
  if (obj_Back) obj_Back->SetActive(true);
  // No longer matching the settings revision, this makes the Refresh below write every label.
  shown_revision_ = ~0ull;
  Refresh();
}

void SettingsPage::OnSettingClick(std::string option) {
  if (!Live()) return;
  const SettingInfo* info = FindSetting(option);
  if (!info) {
    log::Error("settings page: no option \"", option, "\"; the rows name options such as \"LookSensitivity\"");
    return;
  }
  Settings().Cycle(info->id);
  // The labels follow only because a change moves the settings revision, which Refresh compares.
  Refresh();
}

void SettingsPage::OnBindClick(std::string cell) {
  if (!Live()) return;
  if (ignore_release_click_) {
    // The release of the left button just bound is no press of a cell.
    ignore_release_click_ = false;
    return;
  }
  PlayAction action;
  BindingSlot slot;
  if (!ParseCell(cell, action, slot)) {
    log::Error("controls page: no binding cell \"", cell, "\"; cells are named like \"Fire_Key\"");
    return;
  }
  // Pressing another cell during a wait drops the first wait, so at most one cell is listening.
  EndCapture();
  capture_action_ = static_cast<int>(action);
  capture_slot_ = static_cast<int>(slot);
  // Unscaled time keeps the time limit running even if game time is slowed or stopped.
  capture_started_ = time().unscaled_time;
  SetCellText(action, slot, slot == BindingSlot::Keyboard ? "PRESS A KEY"
                            : slot == BindingSlot::Mouse  ? "PRESS A BUTTON"
                                                          : "PRESS ON PAD");
}

void SettingsPage::OpenControls() {
  if (!Live()) return;
  if (obj_SettingsPanel) obj_SettingsPanel->SetActive(false);
  if (obj_Back) obj_Back->SetActive(false);
  if (obj_ControlsPanel) obj_ControlsPanel->SetActive(true);
  shown_revision_ = ~0ull;
  Refresh();
}

void SettingsPage::CloseControls() {
  if (!Live()) return;
  EndCapture();
  if (obj_ControlsPanel) obj_ControlsPanel->SetActive(false);
  if (obj_SettingsPanel) obj_SettingsPanel->SetActive(true);
  if (obj_Back) obj_Back->SetActive(true);
  shown_revision_ = ~0ull;
  Refresh();
}

void SettingsPage::ResetControls() {
  if (!Live()) return;
  // The wait ends before the bindings are reset, so a key pressed afterwards cannot overwrite a
  // restored default.
  EndCapture();
  Settings().ResetBindings();
  Refresh();
}

void SettingsPage::ResetSettings() {
  if (!Live()) return;
  Settings().ResetAll();
  Refresh();
}

void SettingsPage::SetCellText(PlayAction action, BindingSlot slot, const std::string& text) {
  Entity* panel = obj_ControlsPanel.get();
  if (!panel) return;
  SetValueText(panel->FindDescendant(std::string("bind_") + ActionName(action) + "_" + SlotName(slot)), text);
}

// Leaves the label alone but marks the labels stale, so the next Refresh replaces the "PRESS ..."
// prompt even when no binding changed. Callers that want the old label back at once call Refresh
// right after.
void SettingsPage::EndCapture() {
  if (capture_action_ < 0) return;
  capture_action_ = capture_slot_ = -1;
  shown_revision_ = ~0ull;
}

void SettingsPage::Refresh() {
  const GameSettings& settings = Settings();
  // This makes the call cheap enough for OnFrame to repeat every frame, as the searches by name
  // below run only after a change.
  if (settings.revision() == shown_revision_) return;
  shown_revision_ = settings.revision();
  if (Entity* panel = obj_SettingsPanel.get()) {
    for (const SettingInfo& info : AllSettings())
      SetValueText(panel->FindDescendant(std::string("set_") + info.name), SettingLabel(info.id, settings.Get(info.id)));
  }
  for (int a = 0; a < kActionCount; ++a)
    for (int s = 0; s < kSlotCount; ++s) {
      const auto action = static_cast<PlayAction>(a);
      const auto slot = static_cast<BindingSlot>(s);
      SetCellText(action, slot, BindingLabel(slot, settings.Binding(action, slot)));
    }
}

void SettingsPage::OnFrame() {
  // The release landed somewhere else: nothing left to ignore.
  if (ignore_release_click_ && engine().input().frame().mouse_left_up) ignore_release_click_ = false;
  // Refresh is left out during a wait, since it could write the old binding over the prompt.
  if (capture_action_ < 0) {
    Refresh();
    return;
  }
  const auto action = static_cast<PlayAction>(capture_action_);
  const auto slot = static_cast<BindingSlot>(capture_slot_);
  const InputState& input = engine().input();
  const InputFrame& f = input.frame();
  const double now = time().unscaled_time;
  // Leaving the settings state also ends the wait, so keys pressed elsewhere in the menu are not
  // bound.
  if (!Live() || now - capture_started_ > kCaptureSeconds) {
    EndCapture();
    Refresh();
    return;
  }
  std::string control;
  bool taken = false;
  if (slot == BindingSlot::Keyboard) {
    for (const std::string& key : f.keys_down) {
      if (key == "delete" || key == "backspace") {
        // An empty control means unbound; taken still becomes true, so the empty value is stored.
        // Bound skips an empty key.
        control.clear();
      } else {
        control = key;
      }
      taken = true;
      // If several keys go down in one frame, the first in the list wins.
      break;
    }
  } else {
    // Checked only for mouse and pad cells, because a key cell has to be able to take Escape as
    // its binding.
    if (input.GetKeyDown("escape")) {
      EndCapture();
      Refresh();
      return;
    }
    if (slot == BindingSlot::Mouse) {
      // The press that opened the wait is still settling; its own release is no choice.
      if (now - capture_started_ > 0.05) {
        if (f.mouse_left_down) control = "left", taken = true;
        else if (f.mouse_right_down) control = "right", taken = true;
        else if (f.mouse_middle_down) control = "middle", taken = true;
        else if (f.mouse_wheel > 0) control = "wheel up", taken = true;
        else if (f.mouse_wheel < 0) control = "wheel down", taken = true;
      }
    } else {
      // When two pad buttons go down together, the earlier name in kPadButtonNames is bound.
      for (const char* name : kPadButtonNames)
        if (input.GetPadButtonDown(name)) {
          control = name;
          taken = true;
          break;
        }
    }
  }
  if (!taken) return;
  Settings().SetBinding(action, slot, control);
  // The button is still down here, and letting it go over a cell would count as a click and start
  // another wait. OnBindClick swallows that click, while OnFrame drops the flag if the release
  // lands elsewhere. This relies on the click being delivered before OnFrame sees the same
  // release.
  if (slot == BindingSlot::Mouse && control == "left") ignore_release_click_ = true;
  EndCapture();
  Refresh();
}

void FitToScreen::Bind(ClassBuilder<FitToScreen>& c) { c.Field("margin", &FitToScreen::margin); }

void FitToScreen::OnFrame() {
  auto* rect = Get<UIRect>();
  UICanvas* canvas = rect ? rect->canvas() : nullptr;
  if (!rect || !canvas) return;
  const float scale = canvas->ScaleFor(engine().screen_size());
  // These sizes are divisors below, so a canvas or rectangle not yet laid out is left for a later
  // frame.
  if (scale <= 0 || rect->size.x <= 0 || rect->size.y <= 0) return;
  const Vec2 room = engine().screen_size() / scale - Vec2(2 * margin);
  // With a scale of 2, a 1200 pixel wide screen is 600 units; a margin of 16 leaves 568, so a 710
  // unit wide page gets 0.8 if its height allows. The 1.0 in the list stops any growth.
  const float fit = std::min({1.0f, room.x / rect->size.x, room.y / rect->size.y});
  // A window smaller than its margins gives a fit of zero or less and keeps the last scale. The
  // tolerance avoids writing the same scale every frame.
  if (fit > 0 && std::abs(entity().local_scale().x - fit) > 1e-4f) entity().set_local_scale(Vec3(fit, fit, 1));
}

}  // namespace vantage::game
