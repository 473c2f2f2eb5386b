#pragma once
// One button of the level page: its number, and the look that says whether the level is
// locked, open, or the one chosen. A tap on an open level chooses it and starts it half a
// second later; a tap on a locked one only clicks.
#include <string>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace vantage::game {

class LevelDataUI : public Component {
 public:
  static void Bind(ClassBuilder<LevelDataUI>& c);

  int iLevelNo = 1;
  bool isLocked = false;
  Ref<UIText> _LevelTitle1, _LevelTitle2;
  EntityRef LockImg, UnlockImg, SelectedImg;

  void SetLockValues();
  void OnSetSelectedLevel();
  void OnButton();
  void gotoGame();

  void OnEnabled() override;
};

// How hard a level is with the selected rifle, from the rifle's shortfall: the level's
// required hit value minus the rifle's.
struct LevelDifficulty {
  const char* word;
  Color color;
};
LevelDifficulty DifficultyForShortfall(int shortfall);

// The reward the level page shows for a level.
int LevelPageReward(int level);

}  // namespace vantage::game
