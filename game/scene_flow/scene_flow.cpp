/*
 * Takes the game from scene to scene: a splash loads scene 1 after three seconds, a controller
 * kept across loads opens the menu or an override scene, and a loading screen brings in a level's
 * city in the background. ChooseLevel leaves the city in StaticVariables::str_SceneToLoad, where
 * the loading screen picks it up, so the choice has to come first. StartLevel opens the loading
 * scene at once, while StartLevelAfterStartUp only sets next_scene_override for the controller to
 * follow. The controller also fades a full-screen image through a tween that calls it back by
 * method name.
 */
#include "game/scene_flow/scene_flow.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animator.h"
#include "engine/audio/audio_components.h"
#include "engine/tween/tween.h"
#include "engine/prefs/pref_store.h"
#include "game/state/static_variables.h"

namespace vantage::game {


namespace {
constexpr float kSplashSeconds = 3.0f;
constexpr float kMenuDelaySeconds = 0.25f;
constexpr float kFadeSeconds = 0.25f;
constexpr float kLoadingWaitSeconds = 2.0f;
constexpr float kCaptionStepSeconds = 0.1f;
}  // namespace

void GunDetails::BindFields(FieldList<GunDetails>& f) {
  f.Field("Name", &GunDetails::Name)
      .Field("_iAccuracy", &GunDetails::_iAccuracy)
      .Field("_iFireRate", &GunDetails::_iFireRate)
      .Field("_iReloadtime", &GunDetails::_iReloadtime)
      .Field("_iBulletCount", &GunDetails::_iBulletCount)
      .Field("_iZoom", &GunDetails::_iZoom);
}

void LevelDetails::BindFields(FieldList<LevelDetails>& f) {
  f.Field("_Title", &LevelDetails::_Title)
      .Field("_description", &LevelDetails::_description)
      .Field("_ReqFireRate", &LevelDetails::_ReqFireRate);
}

// ------------------------------------------------------------------ splash

void XMLMenu::Bind(ClassBuilder<XMLMenu>& c) {
  c.Field("splashimage", &XMLMenu::splashimage).Field("loadingimage", &XMLMenu::loadingimage);
}

Sequence XMLMenu::CloseSplashscreen() {
  co_await WaitSeconds(kSplashSeconds);
  engine().LoadScene(1);
}

Sequence XMLMenu::CallClosebutton() {
  co_await WaitSeconds(0.1f);
  engine().LoadScene(1);
}

// ------------------------------------------------------------------ cross-scene controller

namespace {
// The level and its city into the progress and the scene to load; false for a level in no city.
bool ChooseLevel(int level) {
  const std::string city = StaticVariables::SceneOfLevel(level);
  if (city.empty()) {
    log::Error("level ", level, " is in no city's level list; levels run from 1 to ", kLevelCount);
    return false;
  }
  StaticVariables::iCurrentLevel(level);
  StaticVariables::str_SceneToLoad = city;
  return true;
}
}  // namespace

bool StartLevel(Engine& engine, int level) {
  if (!ChooseLevel(level)) return false;
  engine.LoadScene(kLoadingScene);
  return true;
}

bool StartLevelAfterStartUp(int level) {
  if (!ChooseLevel(level)) return false;
  // The menu readies the flags of a visit to a level; a level started straight away skips
  // the menu, and without them its free-bullets popup could only be left through a video.
  PrefStore& store = StaticVariables::Store();
  // The unlock flag is written only when it is missing, so a rifle unlocked earlier stays
  // unlocked; the reload flag is reset on each such start.
  if (!store.HasKey(StaticVariables::gun5unlocked)) store.SetString(StaticVariables::gun5unlocked, "false");
  store.SetString(StaticVariables::reloadvideo, "false");
  // Has to be set before the controller's LoadNextScene runs, a quarter of a second after the
  // controller is first active.
  CommonUIHandler::next_scene_override = kLoadingScene;
  return true;
}

void CommonUIHandler::Bind(ClassBuilder<CommonUIHandler>& c) {
  // Registered when first active, not when created: earlier callers find no instance.
  c.SingleInstance(&Instance, InstanceRule::kSetOnFirstActive);
  c.Field("_img", &CommonUIHandler::_img)
      .Field("_gunDetails", &CommonUIHandler::_gunDetails)
      .Field("_levelDetails", &CommonUIHandler::_levelDetails);
  // These names have to match the strings used below: Schedule asks for "LoadNextScene" and the
  // fade tween for "OnValueChange".
  c.Method("FadeIn", &CommonUIHandler::FadeIn);
  c.Method("FadeOut", &CommonUIHandler::FadeOut);
  c.Method("OnValueChange", &CommonUIHandler::OnValueChange);
  c.Method("LoadNextScene", &CommonUIHandler::LoadNextScene);
}

void CommonUIHandler::OnFirstActive() {
  // The controller has to outlive the scene change that it schedules on the next line.
  entity().KeepAcrossLoads();
  Schedule("LoadNextScene", kMenuDelaySeconds);
}

// Starts from the opacity reached so far, not from a fixed end. A FadeOut called at 0.4 runs from
// 0.4 to 0, still over the full 0.25 s.
void CommonUIHandler::Fade(float to) {
  TweenParams p;
  p.duration = kFadeSeconds;
  p.ease = Ease::Linear;
  p.on_update = "OnValueChange";
  engine().Service<TweenSystem>().TweenValue(entity(), alphaVal, to, p);
}

void CommonUIHandler::FadeIn() { Fade(1); }
void CommonUIHandler::FadeOut() { Fade(0); }

void CommonUIHandler::OnValueChange(float valChange) {
  // Kept even when there is no image, so alpha() and the start of the next fade stay right.
  alphaVal = valChange;
  if (UIImage* img = _img.get()) img->color.a = valChange;
}

void CommonUIHandler::LoadNextScene() {
  if (!next_scene_override.empty()) {
    // The exchange empties the override as it reads it, so it works once and later calls go to the
    // menu.
    engine().LoadScene(std::exchange(next_scene_override, {}));
    return;
  }
  engine().LoadScene(kMenuScene);
}

// ------------------------------------------------------------------ loading screen

void LoadingPage::Bind(ClassBuilder<LoadingPage>& c) {
  c.Field("_ProgressBarSlider", &LoadingPage::_ProgressBarSlider)
      .Field("txt_LoadingPercentage", &LoadingPage::txt_LoadingPercentage)
      .Field("txt_Loading", &LoadingPage::txt_Loading);
  c.Method("RequestToLoadNextScene", &LoadingPage::RequestToLoadNextScene);
  c.Method("SetLoadingText", &LoadingPage::SetLoadingText);
}

void LoadingPage::OnCreated() {
  // Silent until a play or the menu turns the sound back on.
  SetMasterVolume(engine(), 0);
}

void LoadingPage::OnFirstActive() {
  // Until the request runs two seconds later, _async is null, OnFrame returns early, and the bar
  // and text keep the zero set here.
  Schedule("RequestToLoadNextScene", kLoadingWaitSeconds);
  if (UIImage* bar = _ProgressBarSlider.get()) bar->fill_amount = 0;
  if (UIText* t = txt_LoadingPercentage.get()) t->text = "0 %";
}

void LoadingPage::RequestToLoadNextScene() { StartSequence(ieRequestToLoadNextScene()); }

Sequence LoadingPage::ieRequestToLoadNextScene() {
  // With no scene chosen, no load begins and the page stays at 0 %.
  if (StaticVariables::str_SceneToLoad.empty()) co_return;
  _async = engine().LoadSceneAsync(StaticVariables::str_SceneToLoad);
  while (!_async->done()) co_await NextFrame{};
}

void LoadingPage::OnFrame() {
  if (!_async) return;
  // The display runs a tenth ahead of the load: progress 0.5 shows as 60 %, and the bar is full
  // from about 0.9 on.
  const float fill = std::min(1.0f, _async->progress() + 0.1f);
  if (UIImage* bar = _ProgressBarSlider.get()) bar->fill_amount = fill;
  // The small addition before rounding down keeps a product just under a whole number, such as
  // 59.99999, from showing as 59.
  if (UIText* t = txt_LoadingPercentage.get())
    t->text = std::to_string(static_cast<int>(std::floor(fill * 100.0f + 1e-4f))) + " %";
  SetLoadingText();
}

void LoadingPage::SetLoadingText() {
  timer += time().delta;
  // Frame times add up with rounding error: six frames of 1/60 s are a tenth of a second.
  if (timer + 1e-4f < kCaptionStepSeconds) return;
  // Time beyond the step is dropped, so a long frame moves the caption by one step and not
  // several.
  timer = 0;
  // length runs 0, 1, 2, 3 and back to 0, giving one, two, three and then no dots; a full round
  // takes about 0.4 s.
  switch (length) {
    case 0: _str = "Loading."; break;
    case 1: _str = "Loading.."; break;
    case 2: _str = "Loading..."; break;
    default: _str = "Loading"; break;
  }
  length = length >= 3 ? 0 : length + 1;
  if (UIText* t = txt_Loading.get()) t->text = _str;
}

void BackButtonScript::Bind(ClassBuilder<BackButtonScript>& c) {
  c.Method("OnBackButtonClick", &BackButtonScript::OnBackButtonClick);
}

void MaskTest::OnFirstActive() {
  // The animator is looked up on this entity alone; without one, the error line is all that
  // happens.
  if (auto* animator = Get<Animator>()) animator->SetLayerWeight(1, 1.0f);
  else log::Error("MaskTest on \"", entity().path(), "\" needs an Animator on the same entity");
}

}  // namespace vantage::game
