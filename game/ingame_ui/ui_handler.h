#pragma once
// The play screen of a city scene: the start of a play (free-bullets offer, help picture,
// mission popup), pause, the heads-up display, the buttons of the pause and result pages,
// the headshot banner, the level-complete and level-fail screens with their payouts, and
// the ways out of a play.
#include <string>

#include "engine/core/engine.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui.h"
#include "game/ingame_ui/ingame_ui_calls.h"
#include "game/state/static_variables.h"

namespace vantage::game {

class UIHandler : public Component, public PlayScreenEvents {
 public:
  static void Bind(ClassBuilder<UIHandler>& c);
  static inline UIHandler* Instance = nullptr;

  EntityRef Helpimage, obj_LF, obj_LC, obj_Pause, obj_Taskpopup, obj_Prelclfailpage, obj_giftbox,
      freebulletspopup, closebulletbtn, obj_headshotText;
  Ref<UIImage> _PlayerHeathProgressBar;
  Ref<UIOpacityGroup> _LCBg;
  Ref<UIText> _LC_LReward, _LC_HReward, _LC_TReward, _Mission, _LC_App;
  Ref<UIOpacityGroup> _PAUSEBg;
  Ref<UIText> Sound_text;
  Ref<UIOpacityGroup> _TaskBg;
  Ref<UIText> Tasktext, Tasknum, lvldifficult, lvlreward, lvlrequied;
  Ref<UIImage> Colorciecle;
  Ref<UIOpacityGroup> _LFBg;
  Ref<UIText> _LF_LReward, _LF_HReward, _LF_TReward, _LF_Reason;
  Ref<UIText> _TargetText, _Targetmission;
  Ref<UIImage> img_AimPointer;
  EntityRef obj_InGameUI;

  // --- called by other components ---
  void PlayerGetHit(int health) override;
  void SetAimPointerVisibility(bool isVisible) override;
  void SetInGameUIVisibility(bool isVisible) override;
  void OnHeadShot() override;
  void ShowLevelComplete() override;
  void ShowLevelFail() override;
  void Levelfailpage();

  // --- bound to the controls of the scene ---
  void Claimbullets();
  void Closebuttlerpopup();
  void CloseTaskpopup();
  void ShowPausepage();
  void Closepause();
  void Stopgame();
  void OnButtonClick(std::string _btnName);
  void Watchandcontinue();
  void Gun5claim();

  // --- reached by scheduled calls ---
  void activebulletclosebtn();
  void closehelp();
  void checkForSoundButtons();
  void closegiftbox();

  void SetStartData();
  void Showtaskpage();
  void Startsound();
  void OnHome();
  void OnNext();
  void OnRetry();

  // --- tween and sequence callbacks ---
  void headShotFade(float val);
  void UpdateLCFade(float Val);
  void UpdateLFFade(float Val);
  void UpdateLCReward(int Val);
  void UpdateLCHeadsotReward(int Val);
  void UpdateLCTotalReward(int Val);
  void UpdateLFReward(int Val);
  void UpdateLFHeadsotReward(int Val);
  void UpdateLFTotalReward(int Val);
  Sequence LCAnimation();
  Sequence LFAnimation();

  // The mission reward of level L, as the mission popup offers it.
  static int LevelReward(int level);

  int headshot_count() const { return headshotCount; }
  int total_score() const { return TotalScore; }
  int level_reward() const { return levelreward; }
  bool countdown_running() const { return prelvlavtive; }

  void OnFirstActive() override;
  void OnFrame() override;

 private:
  // The scene's bleed overlay, found by type the first time a hit needs it.
  Ref<ScreenBleed> bleed_;
  bool bleed_looked_up_ = false;
  void CountUp(int to, float delay, const char* method);
  void FadePage(const char* method);
  // A result page's by-name setters and the state the game is in once it has shown.
  struct ResultPage {
    const char* fade;
    const char* level_reward;
    const char* headshot_reward;
    const char* total_reward;
    eGameState shown_state;
  };
  // Fades the page in and counts its three rewards up from 0.
  Sequence ResultAnimation(ResultPage page);
  void ShowHelpThenTask();

  bool prelvlavtive = false;
  int levelScore = 0;
  int headshotScore = 0;
  int TotalScore = 0;
  int headshotCount = 0;
  int levelreward = 0;
};

}  // namespace vantage::game
