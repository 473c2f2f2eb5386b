#include "game/menu/level_data_ui.h"

#include <algorithm>

#include "game/menu/menu_handler.h"
#include "game/state/static_variables.h"

namespace vantage::game {

namespace {
// Long enough for the page's layout to settle after the button is enabled.
constexpr float kRedrawDelaySeconds = 0.05f;
constexpr float kStartDelaySeconds = 0.5f;
// A command no page answers: the menu plays its click and does nothing else.
constexpr const char* kLockedLevelCommand = "LockedLevel";

constexpr int kRewardPerLevel = 500;
constexpr int kHighestReward = 5000;
constexpr int kMediumShortfall = 20;  // a shortfall up to this is still within reach

void Show(const EntityRef& e, bool on) {
  if (Entity* p = e.get()) p->SetActive(on);
}
}  // namespace

LevelDifficulty DifficultyForShortfall(int shortfall) {
  if (shortfall <= 0) return {"Easy", Color{0, 1, 0, 1}};
  if (shortfall <= kMediumShortfall) return {"Medium", Color{1, 0.92157f, 0.01569f, 1}};
  return {"Difficult", Color{1, 0, 0, 1}};
}

int LevelPageReward(int level) { return std::min(level * kRewardPerLevel, kHighestReward); }

void LevelDataUI::Bind(ClassBuilder<LevelDataUI>& c) {
  c.Field("iLevelNo", &LevelDataUI::iLevelNo)
      .Field("_LevelTitle1", &LevelDataUI::_LevelTitle1)
      .Field("_LevelTitle2", &LevelDataUI::_LevelTitle2)
      .Field("LockImg", &LevelDataUI::LockImg)
      .Field("UnlockImg", &LevelDataUI::UnlockImg)
      .Field("SelectedImg", &LevelDataUI::SelectedImg);
  c.Method("SetLockValues", &LevelDataUI::SetLockValues)
      .Method("OnSetSelectedLevel", &LevelDataUI::OnSetSelectedLevel)
      .Method("OnButton", &LevelDataUI::OnButton)
      .Method("gotoGame", &LevelDataUI::gotoGame);
}

void LevelDataUI::OnEnabled() { Schedule("SetLockValues", kRedrawDelaySeconds); }

void LevelDataUI::SetLockValues() {
  const std::string number = std::to_string(iLevelNo);
  if (UIText* t = _LevelTitle1.get()) t->text = number;
  if (UIText* t = _LevelTitle2.get()) t->text = number;
  Show(LockImg, false);
  Show(UnlockImg, false);
  Show(SelectedImg, false);
  // Level 1 is open whatever the save says; the count never opens levels that do not exist.
  isLocked = iLevelNo > std::clamp(StaticVariables::iUnlockLevels(), 1, StaticVariables::iTotalLevels);
  Show(isLocked ? LockImg : UnlockImg, true);
  if (UIImage* img = Get<UIImage>()) img->tap_target = !isLocked;
}

void LevelDataUI::OnSetSelectedLevel() {
  log::Debug("SELECTED LEVEL::", iLevelNo);
  Show(UnlockImg, false);
  Show(SelectedImg, true);
}

void LevelDataUI::OnButton() {
  log::Debug("BUTTON");
  MenuHandler* menu = MenuHandler::Instance;
  if (isLocked) {
    if (menu) menu->OnButtonClick(kLockedLevelCommand);
    return;
  }
  if (menu) menu->OnResetOldLevelPage(StaticVariables::iCurrentLevel());
  StaticVariables::iCurrentLevel(iLevelNo);
  log::Debug("LEvel No ::", iLevelNo);
  if (menu) menu->OnButtonClick("Levels");
  Schedule("gotoGame", kStartDelaySeconds);
}

void LevelDataUI::gotoGame() {
  if (MenuHandler* menu = MenuHandler::Instance) menu->OnPlayClick();
}

}  // namespace vantage::game
