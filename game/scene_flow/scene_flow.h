#pragma once
// Moving between scenes: the splash, the cross-scene controller with the screen fade and
// the rifle and level tables, the loading screen, and components that keep entities alive
// across scene loads.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace vantage::game {

// Starting a level, as the level page does: the level into iCurrentLevel, its city into
// str_SceneToLoad, then the loading screen, which loads that city. A level that is in no
// city's list changes nothing and returns false after an error line.
bool StartLevel(Engine& engine, int level);
// The same start for a level asked for before the game is up (the command line): the
// start-up scene then opens the loading screen instead of the menu.
bool StartLevelAfterStartUp(int level);

// One rifle's name and ratings, as the rifle page shows them.
struct GunDetails {
  static void BindFields(FieldList<GunDetails>& f);
  std::string Name;
  int _iAccuracy = 0;     // bar full at 100
  int _iFireRate = 0;     // bar full at 100
  int _iReloadtime = 0;   // bar full at 100
  int _iBulletCount = 0;  // bar full at 23
  int _iZoom = 0;         // hundredths, bar full at 475
};

// One level's title, description and the rifle hit value it calls for.
struct LevelDetails {
  static void BindFields(FieldList<LevelDetails>& f);
  std::string _Title;
  std::string _description;
  int _ReqFireRate = 0;
};

// The splash scene: after 3 seconds, the scene at scene-list position 1.
class XMLMenu : public Component {
 public:
  static void Bind(ClassBuilder<XMLMenu>& c);
  EntityRef splashimage;
  EntityRef loadingimage;
  void OnFirstActive() override { StartSequence(CloseSplashscreen()); }
  Sequence CloseSplashscreen();
  Sequence CallClosebutton();
};

class CommonUIHandler : public Component {
 public:
  static void Bind(ClassBuilder<CommonUIHandler>& c);
  static inline CommonUIHandler* Instance = nullptr;
  // The scene LoadNextScene opens instead of the menu once (StartLevelAfterStartUp);
  // empty in normal play.
  static inline std::string next_scene_override;

  Ref<UIImage> _img;  // the full-screen fade image; only its opacity changes
  std::vector<GunDetails> _gunDetails;
  std::vector<LevelDetails> _levelDetails;

  void FadeIn();
  void FadeOut();
  void OnValueChange(float valChange);
  void LoadNextScene();
  float alpha() const { return alphaVal; }

  void OnFirstActive() override;

 private:
  void Fade(float to);
  float alphaVal = 1;
};

class LoadingPage : public Component {
 public:
  static void Bind(ClassBuilder<LoadingPage>& c);
  Ref<UIText> txt_LoadingPercentage;
  Ref<UIText> txt_Loading;

  void RequestToLoadNextScene();
  void SetLoadingText();
  Sequence ieRequestToLoadNextScene();

  void OnCreated() override;
  void OnFirstActive() override;
  void OnFrame() override;

 private:
  std::shared_ptr<AsyncLoad> _async;
  Ref<UIImage> _ProgressBarSlider;
  int length = 0;
  std::string _str = "Loading";
  float timer = 0;
};

class BackButtonScript : public Component {
 public:
  static void Bind(ClassBuilder<BackButtonScript>& c);
  void OnCreated() override { entity().KeepAcrossLoads(); }
  void OnBackButtonClick() {}
};

class DontDestroyEntity : public Component {
 public:
  void OnCreated() override { entity().KeepAcrossLoads(); }
};

// Sets the weight of layer 1 of its entity's animator to full when it first runs.
class MaskTest : public Component {
 public:
  void OnFirstActive() override;
};

}  // namespace vantage::game
