// The menu's level page: the buttons redrawn and scrolled to the highest open level, the
// details of the chosen level with its difficulty for the selected rifle, and the start
// of a level through the loading screen.
#include <algorithm>

#include "game/menu/level_data_ui.h"
#include "game/menu/menu_handler.h"
#include "game/scene_flow/scene_flow.h"
#include "game/state/static_variables.h"

namespace vantage::game {

namespace {
// Where the highest open level comes to rest, from the left edge of the scroll view.
constexpr float kOpenLevelOffsetUnits = 220;
// After the buttons have redrawn themselves (they do so 0.05 s after they are enabled).
constexpr float kDetailsDelaySeconds = 0.07f;

// A save can hold any number; the page works with the levels that exist.
int Clamped(int level) { return std::clamp(level, 1, StaticVariables::iTotalLevels); }

Vec2 PivotPoint(const UIRect& r) {
  const Rect c = r.CanvasRect();
  return {c.x + c.w * r.pivot.x, c.y + c.h * r.pivot.y};
}

// The button of `level` (1-based) among the page's buttons, or null.
LevelDataUI* LevelButton(const std::vector<EntityRef>& buttons, int level) {
  const std::size_t i = static_cast<std::size_t>(level - 1);
  if (level < 1 || i >= buttons.size()) return nullptr;
  Entity* e = buttons[i].get();
  return e ? e->Get<LevelDataUI>() : nullptr;
}
}  // namespace

void MenuHandler::SetCanvasPosition() {
  for (const EntityRef& ref : obj_Levels)
    if (Entity* e = ref.get())
      if (LevelDataUI* button = e->Get<LevelDataUI>()) button->SetLockValues();
  // Layout is computed on demand, so the positions read below are already final.
  const int open = Clamped(StaticVariables::iUnlockLevels());
  UIScrollView* view = _scrRect.get();
  UIRect* content = _contentRect.get();
  const LevelDataUI* target = LevelButton(obj_Levels, open);
  const UIRect* button = target ? target->Get<UIRect>() : nullptr;
  if (view && content && button) {
    const float cx = view->ToLocal(PivotPoint(*content)).x;
    const float bx = view->ToLocal(PivotPoint(*button)).x;
    content->anchored_position.x = cx - bx + kOpenLevelOffsetUnits;
    // The last levels cannot come that far left without a gap behind them: the view keeps
    // its content filling it, as a drag would.
    view->velocity = Vec2(0);
    view->Clamp();
  }
  StaticVariables::iCurrentLevel(open);
  Schedule("OnLevelClick", kDetailsDelaySeconds);
}

void MenuHandler::OnLevelClick() {
  const int level = Clamped(StaticVariables::iCurrentLevel());
  if (LevelDataUI* button = LevelButton(obj_Levels, level)) button->OnSetSelectedLevel();
  const CommonUIHandler* flow = CommonUIHandler::Instance;
  if (!flow) return;
  const std::size_t i = static_cast<std::size_t>(level - 1);
  if (i >= flow->_levelDetails.size()) {
    log::Error("the level table has no entry for level ", level);
    return;
  }
  const LevelDetails& d = flow->_levelDetails[i];
  if (UIText* t = txt_LevelTitle.get()) t->text = d._Title;
  if (UIText* t = txt_lvlDes.get()) t->text = d._description;
  if (UIText* t = txt_ReqBulletVal.get()) t->text = std::to_string(d._ReqFireRate);

  const int gun = std::clamp(StaticVariables::iSelectedGun(), 1, static_cast<int>(StaticVariables::_bullethitValues.size()));
  const int diff = d._ReqFireRate - StaticVariables::_bullethitValues[static_cast<std::size_t>(gun - 1)];
  log::Debug("DIFF VAL ::", diff);
  const LevelDifficulty difficulty = DifficultyForShortfall(diff);
  status = difficulty.word;
  if (UIText* t = txt_Difficulty.get()) {
    t->color = difficulty.color;
    t->text = difficulty.word;
  }
  if (UIText* t = txt_RewardVal.get()) t->text = std::to_string(LevelPageReward(level));
}

void MenuHandler::OnResetOldLevelPage(int no) {
  if (LevelDataUI* button = LevelButton(obj_Levels, no)) button->SetLockValues();
}

void MenuHandler::OnPlayClick() {
  // A level in no city leaves the scene chosen before, and the loading screen opens all
  // the same rather than leaving the player on a covered page.
  if (!StartLevel(engine(), StaticVariables::iCurrentLevel())) engine().LoadScene(kLoadingScene);
}

}  // namespace vantage::game
