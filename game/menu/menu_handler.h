#pragma once
// The menu scene's controller: which page is on screen, the timed sequences that close one
// page and show the next, one command entry point for every menu button, and the buttons
// kept in step with the save and the platform. Also the two counters of the menu pages.
//
// The game state doubles as the page state: a page's commands act only while the state
// names that page, and every transition sets it to None first, so presses while pages
// move only play the button sound.
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "game/weapon/scope_camera.h"

namespace vantage::game {

class MenuHandler : public Component {
 public:
  static void Bind(ClassBuilder<MenuHandler>& c);
  static inline MenuHandler* Instance = nullptr;
  // The difficulty word of the level last shown on the level page; the mission popup of a
  // play shows it.
  static inline std::string status = "Easy";

  EntityRef spr_SignIn, spr_SignOut;  // the two looks of the settings page's sign-in button
  Ref<UIText> Sound_text;
  EntityRef obj_Menu;          // carries a MenuAnimationHandler
  EntityRef obj_Settings;      // carries a PopUpAnimationHandler
  EntityRef obj_Upgrades;      // the rifle page
  EntityRef obj_LevelSelection;
  EntityRef obj_LevelSelection_PopUp;
  EntityRef obj_DailyBonus;    // carries a PopUpAnimationHandler
  EntityRef btn_Rate;
  // The level page's buttons, scroll view and detail labels.
  std::vector<EntityRef> obj_Levels;
  Ref<UIRect> _contentRect;
  Ref<UIScrollView> _scrRect;
  Ref<UIText> txt_LevelTitle, txt_lvlDes, txt_RewardVal, txt_ReqBulletVal, txt_Difficulty;

  // --- every menu button calls this with its command ---
  void OnButtonClick(std::string _btnName);

  // --- show and close sequences; each waits `delay` seconds first (0: goes on at once) ---
  Sequence ShowMenuPage(float delay);
  Sequence CloseMenuPage(float delay);
  Sequence ShowUpgradePage(float delay);
  Sequence CloseUpgradePage(float delay);
  Sequence ShowLevelSelectionPage(float delay);
  Sequence CloseLevelSelectionPage(float delay);
  Sequence ShowSettingsPage(float delay);
  Sequence CloseSettingsPage(float delay);
  Sequence ShowDailyBonusPage(float delay);
  Sequence CloseDailyBonusPage(float delay);

  // --- buttons kept in step with the save and the platform ---
  void checkForSoundButtons();
  void CheckSignInState();
  void OnSignedOutResponse();
  void OnSignedInResponse();
  void SetSocialButtonVisibility();

  // --- the level page ---
  void SetCanvasPosition();
  void OnLevelClick();
  void OnResetOldLevelPage(int no);
  void OnPlayClick();

  void OnCreated() override;
  void OnFirstActive() override;

 private:
  void Start(Sequence s) { StartSequence(std::move(s)); }
  bool MenuPageStillShown(int exits_when_shown) const;
  // Counts the starts of CloseMenuPage, so a check made for one appearance of the main
  // menu can tell that the player has left it since.
  int menu_exits_ = 0;
  void ChangeFieldOfView(bool isMenu);
  // The scene's camera fitter, found once: the first one in the scene.
  Ref<CameraAspectRatioModifier> camera_fitter_;
  bool camera_fitter_looked_up_ = false;
};

// Shows the coin total (or the diamond total) in a text label, rewritten when it changes.
class UpdateCoinCount : public Component {
 public:
  static void Bind(ClassBuilder<UpdateCoinCount>& c);
  Ref<UIText> _CoinText;  // the label on the same entity when not set
  int currentCoinVal = -1;
  bool isDiamond = false;

  void OnAwake();
  void OnCreated() override { OnAwake(); }
  void OnFrame() override;

 private:
  int Total() const;
};

// The number on the more-games button's badge.
class UpdateMoregamesCount : public Component {
 public:
  static void Bind(ClassBuilder<UpdateMoregamesCount>& c);
  Ref<UIText> _CountText;  // the label on the same entity when not set
  void OnEnabled() override;
};

}  // namespace vantage::game
