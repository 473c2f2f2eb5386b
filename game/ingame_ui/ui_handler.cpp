/*
 * Leads the player through one play: the free-bullets popup, help and mission popup at the start,
 * the display and pause while playing, then the win or fail page and its payout. Many steps hand
 * over by method name, through Schedule, CallMethod and tween callbacks.
 * StaticVariables::mGameState decides which buttons act: SetStartData sets GamePlay, a result sets
 * None, and ResultAnimation sets LevelWin or LevelFail once its page has settled. Showing the
 * mission popup also fixes the reward of a win, so it must come before ShowLevelComplete. Coins
 * are added to the balance before a result page animates.
 */
#include "game/ingame_ui/ui_handler.h"

#include <algorithm>

#include "engine/prefs/pref_store.h"
#include "engine/render/render_components.h"
#include "engine/tween/tween.h"
#include "game/menu/menu_handler.h"
#include "game/platform/ad_manager.h"
#include "game/scene_flow/scene_flow.h"
#include "game/sound/sounds_handler.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"

namespace vantage::game {


namespace {
constexpr float kCloseButtonDelaySeconds = 4.0f;
constexpr float kHelpSeconds = 4.0f;
constexpr float kSoundCaptionDelaySeconds = 0.1f;
constexpr float kGiftBoxSeconds = 6.0f;
constexpr float kBleedOnHit = 0.6f;
// Emptying a full circle takes 1 / 0.0035, about 286 frames: close to 4.8 s at 60 frames a second,
// longer at a lower rate.
constexpr float kCountdownStepPerFrame = 0.0035f;
constexpr float kPageFadeSeconds = 0.5f;
constexpr float kCountUpSeconds = 0.5f;
// A result page: the fade starts on the next frame, the rewards count up after the start
// delay, each one a stagger after the one before, and the page counts as shown a settle
// time after the count began.
constexpr float kResultCountStartSeconds = 0.35f;
constexpr float kResultCountStaggerSeconds = 0.25f;
// Must outlast the counting: the third reward starts after 2 * 0.25 = 0.5 s and runs for 0.5 s, so
// it ends at 1.0 s and leaves 0.1 s to spare.
constexpr float kResultSettleSeconds = 1.1f;
constexpr int kHeadshotWinBonus = 500;
constexpr int kHeadshotFailBonus = 100;
constexpr int kFailRewardPerLevel = 100;
constexpr int kFailRewardCap = 1000;
const Vec2 kBannerStart{0, -150};
constexpr float kBannerRise = 500;
// The headshot banner pops in, then rises and fades out together.
constexpr float kBannerPopSeconds = 1;
// The rise runs from 1 s to 4 s and the fade from 1.5 s to 4.5 s, so the banner stands still at
// the top for its last half second.
constexpr float kBannerRiseDelaySeconds = 1, kBannerRiseSeconds = 3;
constexpr float kBannerFadeDelaySeconds = 1.5f, kBannerFadeSeconds = 3;
constexpr int kGiftRifle = 5;  // the rifle the gift box gives

// Nothing here waits for an advert: with no manager (a city scene started on its own)
// the request is skipped.
void AskAdvertising(void (AdManager::*request)()) {
  if (AdManager* ads = AdManager::Instance()) (ads->*request)();
}

void Show(const EntityRef& e, bool on) {
  if (Entity* p = e.get()) p->SetActive(on);
}
void SetText(const Ref<UIText>& t, const std::string& s) {
  if (UIText* p = t.get()) p->text = s;
}
int Level() { return StaticVariables::iCurrentLevel(); }
}  // namespace

void UIHandler::Bind(ClassBuilder<UIHandler>& c) {
  c.SingleInstance(&Instance, InstanceRule::kSetOnCreate | InstanceRule::kTakeOnEnableIfEmpty | InstanceRule::kClearOnDisable);
  c.Field("Helpimage", &UIHandler::Helpimage)
      .Field("obj_LF", &UIHandler::obj_LF)
      .Field("obj_LC", &UIHandler::obj_LC)
      .Field("obj_Pause", &UIHandler::obj_Pause)
      .Field("obj_Taskpopup", &UIHandler::obj_Taskpopup)
      .Field("obj_Prelclfailpage", &UIHandler::obj_Prelclfailpage)
      .Field("obj_giftbox", &UIHandler::obj_giftbox)
      .Field("freebulletspopup", &UIHandler::freebulletspopup)
      .Field("closebulletbtn", &UIHandler::closebulletbtn)
      .Field("obj_headshotText", &UIHandler::obj_headshotText)
      .Field("_PlayerHeathProgressBar", &UIHandler::_PlayerHeathProgressBar)
      .Field("_LCBg", &UIHandler::_LCBg)
      .Field("_LC_LReward", &UIHandler::_LC_LReward)
      .Field("_LC_HReward", &UIHandler::_LC_HReward)
      .Field("_LC_TReward", &UIHandler::_LC_TReward)
      .Field("_Mission", &UIHandler::_Mission)
      .Field("_LC_App", &UIHandler::_LC_App)
      .Field("_PAUSEBg", &UIHandler::_PAUSEBg)
      .Field("Sound_text", &UIHandler::Sound_text)
      .Field("_TaskBg", &UIHandler::_TaskBg)
      .Field("Tasktext", &UIHandler::Tasktext)
      .Field("Tasknum", &UIHandler::Tasknum)
      .Field("lvldifficult", &UIHandler::lvldifficult)
      .Field("lvlreward", &UIHandler::lvlreward)
      .Field("lvlrequied", &UIHandler::lvlrequied)
      .Field("Colorciecle", &UIHandler::Colorciecle)
      .Field("_LFBg", &UIHandler::_LFBg)
      .Field("_LF_LReward", &UIHandler::_LF_LReward)
      .Field("_LF_HReward", &UIHandler::_LF_HReward)
      .Field("_LF_TReward", &UIHandler::_LF_TReward)
      .Field("_LF_Reason", &UIHandler::_LF_Reason)
      .Field("_TargetText", &UIHandler::_TargetText)
      .Field("_Targetmission", &UIHandler::_Targetmission)
      .Field("img_AimPointer", &UIHandler::img_AimPointer)
      .Field("obj_InGameUI", &UIHandler::obj_InGameUI);
  // Some of these names are also used as strings in Schedule, CallMethod and the tweens' on_update
  // below, so a method renamed on one side only would not be found.
  c.Method("PlayerGetHit", &UIHandler::PlayerGetHit)
      .Method("SetAimPointerVisibility", &UIHandler::SetAimPointerVisibility)
      .Method("SetInGameUIVisibility", &UIHandler::SetInGameUIVisibility)
      .Method("OnHeadShot", &UIHandler::OnHeadShot)
      .Method("ShowLevelComplete", &UIHandler::ShowLevelComplete)
      .Method("ShowLevelFail", &UIHandler::ShowLevelFail)
      .Method("Levelfailpage", &UIHandler::Levelfailpage)
      .Method("Claimbullets", &UIHandler::Claimbullets)
      .Method("Closebuttlerpopup", &UIHandler::Closebuttlerpopup)
      .Method("CloseTaskpopup", &UIHandler::CloseTaskpopup)
      .Method("ShowPausepage", &UIHandler::ShowPausepage)
      .Method("Closepause", &UIHandler::Closepause)
      .Method("Stopgame", &UIHandler::Stopgame)
      .Method("OnButtonClick", &UIHandler::OnButtonClick)
      .Method("Watchandcontinue", &UIHandler::Watchandcontinue)
      .Method("Gun5claim", &UIHandler::Gun5claim)
      .Method("activebulletclosebtn", &UIHandler::activebulletclosebtn)
      .Method("closehelp", &UIHandler::closehelp)
      .Method("checkForSoundButtons", &UIHandler::checkForSoundButtons)
      .Method("closegiftbox", &UIHandler::closegiftbox)
      .Method("SetStartData", &UIHandler::SetStartData)
      .Method("Showtaskpage", &UIHandler::Showtaskpage)
      .Method("Startsound", &UIHandler::Startsound)
      .Method("OnHome", &UIHandler::OnHome)
      .Method("OnNext", &UIHandler::OnNext)
      .Method("OnRetry", &UIHandler::OnRetry)
      .Method("headShotFade", &UIHandler::headShotFade)
      .Method("UpdateLCFade", &UIHandler::UpdateLCFade)
      .Method("UpdateLFFade", &UIHandler::UpdateLFFade)
      .Method("UpdateLCReward", &UIHandler::UpdateLCReward)
      .Method("UpdateLCHeadsotReward", &UIHandler::UpdateLCHeadsotReward)
      .Method("UpdateLCTotalReward", &UIHandler::UpdateLCTotalReward)
      .Method("UpdateLFReward", &UIHandler::UpdateLFReward)
      .Method("UpdateLFHeadsotReward", &UIHandler::UpdateLFHeadsotReward)
      .Method("UpdateLFTotalReward", &UIHandler::UpdateLFTotalReward);
}

// Pays the level number times its band's rate: level 3 gives 4500, level 4 gives 10000, level 15
// gives 75000 and level 16 only 24000. A level below 1 also falls through to the base rate, so 0
// gives 0.
int UIHandler::LevelReward(int level) {
  if (level >= 1 && level <= 3) return level * 1500;
  if (level >= 4 && level <= 6) return level * 2500;
  if (level >= 7 && level <= 10) return level * 3500;
  if (level >= 11 && level <= 15) return level * 5000;
  return level * 1500;  // 16 and above are paid at the base rate
}

// ------------------------------------------------------------------ start of a play

void UIHandler::OnFirstActive() {
  log::Debug(Level(), "................Lvlvl");
  Show(freebulletspopup, true);
  Schedule("activebulletclosebtn", kCloseButtonDelaySeconds);
  SetStartData();
  prelvlavtive = false;
  if (StaticVariables::iSoundStatus() == 1) {
    if (SoundsHandler::Instance) SoundsHandler::Instance->OnChangeBGSound(eBGSoundSource::GamePlay);
    Startsound();
  }
}

// Runs at the start and again from Claimbullets; it only assigns values, so it can be repeated.
// Without level data the target text is blank and GameManager keeps the total it had.
void UIHandler::SetStartData() {
  SetText(_TargetText, LevelData::Instance ? LevelData::Instance->_targetText : "");
  SetText(_Targetmission, "Mission: " + std::to_string(Level()));
  if (GameManager::_instance && LevelData::Instance)
    GameManager::_instance->mi_totalTargetToHit = LevelData::Instance->iTotalTarget;
  StaticVariables::mGameState = eGameState::GamePlay;
}

void UIHandler::Startsound() {
  // Storing 0 only makes sense when the manager toggles it straight back to 1; without a
  // manager it would switch the player's sound setting off for good.
  if (!SoundsHandler::Instance) return;
  StaticVariables::iSoundStatus(0);
  SoundsHandler::Instance->ChangeSoundState();
}

void UIHandler::activebulletclosebtn() {
  // Claimbullets stores "true", so after a claim this no longer shows the button for as long as
  // that value stays.
  if (StaticVariables::Store().GetString(StaticVariables::reloadvideo) == "false") Show(closebulletbtn, true);
}

// When the time is up closehelp opens the mission popup, so callers must not open it themselves.
void UIHandler::ShowHelpThenTask() {
  Show(Helpimage, true);
  Schedule("closehelp", kHelpSeconds);
}

void UIHandler::Claimbullets() {
  // Help comes on levels 1 and 2 here, but only on level 1 when the popup is closed without a
  // claim.
  if (Level() < 3) ShowHelpThenTask();
  else Showtaskpage();
  Show(freebulletspopup, false);
  StaticVariables::Store().SetString(StaticVariables::reloadvideo, "true");
  SetStartData();
  AskAdvertising(&AdManager::ShowRewarded);
}

void UIHandler::Closebuttlerpopup() {
  if (Level() == 1) ShowHelpThenTask();
  else Showtaskpage();
  Show(freebulletspopup, false);
}

void UIHandler::closehelp() {
  Show(Helpimage, false);
  Showtaskpage();
}

void UIHandler::Showtaskpage() {
  Show(obj_Taskpopup, true);
  const int level = Level();
  // ShowLevelComplete pays this stored figure and does not compute it again, so a win gives what
  // the popup showed.
  levelreward = LevelReward(level);
  SetText(Tasktext, LevelData::Instance ? LevelData::Instance->_targetText : "");
  SetText(Tasknum, "Mission - " + std::to_string(level));
  SetText(lvldifficult, "Difficulty : " + MenuHandler::status);
  SetText(lvlreward, std::to_string(levelreward));
  const auto* flow = CommonUIHandler::Instance;
  // Levels count from 1 and the list from 0: level 5 reads index 4. Without the range test a level
  // beyond the list would read past its end.
  const bool has_details = flow && level >= 1 && level <= static_cast<int>(flow->_levelDetails.size());
  log::Debug(has_details ? flow->_levelDetails[static_cast<std::size_t>(level - 1)]._ReqFireRate : 0,
             " StaticVariables.iCurrentLevel ", level - 1);
  engine().set_time_scale(0);
}

void UIHandler::CloseTaskpopup() {
  Show(obj_Taskpopup, false);
  // Sets 1 outright, as Closepause does; the scale from before the popup is not kept.
  engine().set_time_scale(1);
}

// ------------------------------------------------------------------ pause and buttons

void UIHandler::ShowPausepage() {
  Show(obj_Pause, true);
  engine().set_time_scale(0);
}

void UIHandler::Closepause() {
  Show(obj_Pause, false);
  engine().set_time_scale(1);
}

void UIHandler::Stopgame() { engine().set_time_scale(0); }

// The same name acts by state: "Retry" goes to the loading scene during play but to the menu,
// through OnRetry, after a fail. In state None, while a result page is still animating, a press
// only plays the button sound.
void UIHandler::OnButtonClick(std::string _btnName) {
  const eGameState state = StaticVariables::mGameState;
  if (state == eGameState::GamePlay) {
    if (_btnName == "Retry") {
      engine().set_time_scale(1);
      engine().LoadScene(kLoadingScene);
    } else if (_btnName == "Sound") {
      engine().set_time_scale(1);
      if (SoundsHandler::Instance) SoundsHandler::Instance->ChangeSoundState();
      Schedule("checkForSoundButtons", kSoundCaptionDelaySeconds);
    } else if (_btnName == "Home") {
      engine().set_time_scale(1);
      OnHome();
    }
  } else if (state == eGameState::LevelFail) {
    if (_btnName == "Retry") {
      AskAdvertising(&AdManager::ShowInterstitial);
      OnRetry();
    } else if (_btnName == "Home") {
      AskAdvertising(&AdManager::ShowInterstitial);
      OnHome();
    }
  } else if (state == eGameState::LevelWin) {
    if (_btnName == "Next") {
      AskAdvertising(&AdManager::ShowInterstitial);
      OnNext();
    } else if (_btnName == "freecoins") {
      log::Debug("Free Coins");
    }
  }
  if (SoundsHandler::Instance) SoundsHandler::Instance->PlayButtonSound();
}

void UIHandler::checkForSoundButtons() {
  // The caption names what the next press does: with sound on it reads "Sound Off".
  SetText(Sound_text, StaticVariables::iSoundStatus() != 0 ? "Sound Off" : "Sound On");
}

// ------------------------------------------------------------------ leaving a play

void UIHandler::OnHome() { engine().LoadScene(kMenuScene); }

void UIHandler::OnRetry() {
  StaticVariables::isShowGuns = true;
  engine().LoadScene(kMenuScene);
}

void UIHandler::OnNext() {
  StaticVariables::isShowGuns = true;
  const int level = Level();
  // On levels 2 to 4 the gift box comes first, until the rifle has been claimed. The branch
  // returns without loading the menu, because Gun5claim does that on a claim and closegiftbox is
  // scheduled to do it after 6 s.
  if (StaticVariables::Store().GetString(StaticVariables::gun5unlocked) == "false" && level >= 2 && level <= 4) {
    log::Debug("gun unlock");
    Show(obj_giftbox, true);
    Schedule("closegiftbox", kGiftBoxSeconds);
    return;
  }
  engine().LoadScene(kMenuScene);
}

void UIHandler::Gun5claim() {
  StaticVariables::UnlockGun(kGiftRifle);
  Show(obj_giftbox, false);
  StaticVariables::Store().SetString(StaticVariables::gun5unlocked, "true");
  engine().LoadScene(kMenuScene);
}

void UIHandler::closegiftbox() { engine().LoadScene(kMenuScene); }

// Called during the fail countdown, this leaves before Levelfailpage has paid the fail reward.
void UIHandler::Watchandcontinue() {
  AskAdvertising(&AdManager::ShowRewarded);
  engine().LoadScene(kLoadingScene);
}

// ------------------------------------------------------------------ heads-up display

void UIHandler::PlayerGetHit(int health) {
  if (UIImage* bar = _PlayerHeathProgressBar.get()) bar->fill_amount = static_cast<float>(health) / 100.0f;
  if (!bleed_looked_up_) {
    // Set even when nothing is found, so a scene without the effect is searched and warned about
    // once, not at every hit.
    bleed_looked_up_ = true;
    bleed_ = Ref<ScreenBleed>(engine().FindComponent<ScreenBleed>());
    if (!bleed_) log::Warning("UIHandler on \"", entity().path(), "\": the scene has no ScreenBleed; hits show no bleed");
  }
  if (ScreenBleed* bleed = bleed_.get()) bleed->blood_amount = kBleedOnHit;
}

void UIHandler::SetAimPointerVisibility(bool isVisible) {
  if (UIImage* img = img_AimPointer.get()) img->set_enabled(isVisible);
}

void UIHandler::SetInGameUIVisibility(bool isVisible) { Show(obj_InGameUI, isVisible); }

// ------------------------------------------------------------------ results

void UIHandler::OnHeadShot() {
  // Counted before the banner is looked for: the count feeds the payout, banner or not.
  ++headshotCount;
  Entity* banner = obj_headshotText.get();
  if (!banner) return;
  TweenSystem& tweens = engine().Service<TweenSystem>();
  // A new headshot restarts the banner.
  tweens.RemoveTweens(*banner);
  // Old tweens must be gone by now, or they would write over these start values: low on the
  // screen, of no size, fully opaque.
  auto* rect = banner->Get<UIRect>();
  if (rect) rect->anchored_position = kBannerStart;
  banner->set_local_scale(Vec3(0));
  if (auto* group = banner->Get<UIOpacityGroup>()) group->alpha = 1;
  TweenParams pop;
  pop.duration = kBannerPopSeconds;
  pop.ease = Ease::OutElastic;
  tweens.ScaleTo(*banner, Vec3(1), pop);
  TweenParams fade;
  fade.duration = kBannerFadeSeconds;
  fade.delay = kBannerFadeDelaySeconds;
  fade.ease = Ease::Linear;
  fade.on_update = "headShotFade";
  // The tween belongs to the banner, but headShotFade is a method of this component, so the call
  // has to be sent to this entity.
  fade.callback_target = entity().handle();
  tweens.TweenValue(*banner, 1, 0, fade);
  // The rise moves the banner's anchored height: the interface places by anchors.
  TweenParams rise;
  rise.duration = kBannerRiseSeconds;
  rise.delay = kBannerRiseDelaySeconds;
  rise.ease = Ease::Linear;
  // The callback keeps the handle, not the pointer, and resolves it at each step, since the banner
  // may be gone before the rise ends.
  const EntityHandle b = banner->handle();
  const float from = kBannerStart.y;
  rise.on_update_fn = [b, this_engine = &engine()](float y) {
    if (Entity* e = this_engine->Resolve(b))
      if (auto* r = e->Get<UIRect>()) r->anchored_position.y = y;
  };
  // Runs the anchored height from -150 to 350. Like the pop and the fade it sits on the banner, so
  // one RemoveTweens call covers all three.
  tweens.TweenValue(*banner, from, from + kBannerRise, rise);
}

void UIHandler::headShotFade(float val) {
  if (Entity* banner = obj_headshotText.get())
    if (auto* group = banner->Get<UIOpacityGroup>()) group->alpha = val;
}

void UIHandler::ShowLevelComplete() {
  StaticVariables::mGameState = eGameState::None;
  // On level 5 with 2 headshots this gives 12500 + 2 * 500 = 13500. Each call adds to the balance,
  // so a win must come here once.
  levelScore = levelreward;
  headshotScore = headshotCount * kHeadshotWinBonus;
  TotalScore = levelScore + headshotScore;
  // Paid before any animation, so leaving the scene at once loses nothing.
  StaticVariables::iTotalCoins(StaticVariables::iTotalCoins() + TotalScore);
  StartSequence(LCAnimation());
}

void UIHandler::ShowLevelFail() {
  StaticVariables::mGameState = eGameState::None;
  // Nothing is paid yet; OnFrame empties the circle and then calls Levelfailpage, which does that.
  Show(obj_Prelclfailpage, true);
  prelvlavtive = true;
}

void UIHandler::OnFrame() {
  if (!prelvlavtive) return;
  // Frames, not game time: the countdown runs on while the game is paused.
  UIImage* circle = Colorciecle.get();
  if (!circle) {
    Levelfailpage();
    return;
  }
  // The clamp ends on exactly 0, which the equality test below relies on.
  circle->fill_amount = std::clamp(circle->fill_amount - kCountdownStepPerFrame, 0.0f, 1.0f);
  if (circle->fill_amount == 0.0f) Levelfailpage();
}

void UIHandler::Levelfailpage() {
  StaticVariables::mGameState = eGameState::None;
  // While this flag is set OnFrame keeps calling here, and each call pays; clearing it ends the
  // countdown for good.
  prelvlavtive = false;
  Show(obj_Prelclfailpage, false);
  // The cap is reached at level 10. Level 12 with 3 headshots gives min(1200, 1000) + 3 * 100 =
  // 1300.
  levelScore = std::min(Level() * kFailRewardPerLevel, kFailRewardCap);
  headshotScore = headshotCount * kHeadshotFailBonus;
  TotalScore = levelScore + headshotScore;
  StaticVariables::iTotalCoins(StaticVariables::iTotalCoins() + TotalScore);
  StartSequence(LFAnimation());
}

void UIHandler::FadePage(const char* method) {
  TweenParams p;
  p.duration = kPageFadeSeconds;
  p.ease = Ease::Linear;
  p.on_update = method;
  engine().Service<TweenSystem>().TweenValue(entity(), 0, 1, p);
}

// The delay counts from the call, so ResultAnimation can start the three rewards together and
// still have them run one after another.
void UIHandler::CountUp(int to, float delay, const char* method) {
  TweenParams p;
  p.duration = kCountUpSeconds;
  p.delay = delay;
  p.ease = Ease::Linear;
  p.on_update = method;
  engine().Service<TweenSystem>().TweenValue(entity(), 0, static_cast<float>(to), p);
}

// A plain function, not a coroutine: it has no co_await, so its body runs in full when it is
// called, before StartSequence. Only the ResultAnimation it returns waits.
Sequence UIHandler::LCAnimation() {
  if (SoundsHandler::Instance) SoundsHandler::Instance->OnPlayEffect(eEffectSoundSource::LevelComplete);
  Show(obj_LC, true);
  const int level = Level();
  SetText(_Mission, "Mission " + std::to_string(level) + " Completed..!!");
  SetText(_LC_App, "Excellent..!!");
  const ResultPage page{"UpdateLCFade", "UpdateLCReward", "UpdateLCHeadsotReward", "UpdateLCTotalReward",
                        eGameState::LevelWin};
  // The page is already active; alpha 0 and zeroed rewards keep the scene's own values from
  // showing until the tweens begin.
  CallMethod(page.fade, 0.0f);
  for (const char* reward : {page.level_reward, page.headshot_reward, page.total_reward}) CallMethod(reward, 0);
  const int unlocked = StaticVariables::iUnlockLevels();
  // Only a win on the newest open level opens another: with 7 open, winning level 7 opens 8 and a
  // replay of level 3 changes nothing. At iTotalLevels the number stops growing.
  if (level == unlocked && unlocked < StaticVariables::iTotalLevels) StaticVariables::iUnlockLevels(unlocked + 1);
  return ResultAnimation(page);
}

Sequence UIHandler::LFAnimation() {
  if (SoundsHandler::Instance) SoundsHandler::Instance->OnPlayEffect(eEffectSoundSource::LevelFail);
  Show(obj_LF, true);
  SetText(_LF_Reason, StaticVariables::str_DeathReason);
  const ResultPage page{"UpdateLFFade", "UpdateLFReward", "UpdateLFHeadsotReward", "UpdateLFTotalReward",
                        eGameState::LevelFail};
  CallMethod(page.fade, 0.0f);
  for (const char* reward : {page.level_reward, page.headshot_reward, page.total_reward}) CallMethod(reward, 0);
  return ResultAnimation(page);
}

// Takes the page by value: the coroutine resumes after its caller has returned and the caller's
// local is gone, so a reference would dangle.
Sequence UIHandler::ResultAnimation(ResultPage page) {
  co_await WaitSeconds(0);
  FadePage(page.fade);
  co_await WaitSeconds(kResultCountStartSeconds);
  // Measured from the start of the fade, the rewards begin at about 0.35, 0.60 and 0.85 s, and the
  // last one ends at 1.35 s.
  CountUp(levelScore, 0, page.level_reward);
  CountUp(headshotScore, kResultCountStaggerSeconds, page.headshot_reward);
  CountUp(TotalScore, 2 * kResultCountStaggerSeconds, page.total_reward);
  co_await WaitSeconds(kResultSettleSeconds);
  // The state was None up to here, so this is what makes the page's buttons respond, about 1.45 s
  // after the fade began.
  StaticVariables::mGameState = page.shown_state;
}

void UIHandler::UpdateLCFade(float Val) {
  if (auto* g = _LCBg.get()) g->alpha = Val;
}
void UIHandler::UpdateLFFade(float Val) {
  if (auto* g = _LFBg.get()) g->alpha = Val;
}
// The reward methods take an int, so a running count shows whole coins.
void UIHandler::UpdateLCReward(int Val) { SetText(_LC_LReward, std::to_string(Val)); }
void UIHandler::UpdateLCHeadsotReward(int Val) { SetText(_LC_HReward, std::to_string(Val)); }
void UIHandler::UpdateLCTotalReward(int Val) { SetText(_LC_TReward, std::to_string(Val)); }
void UIHandler::UpdateLFReward(int Val) { SetText(_LF_LReward, std::to_string(Val)); }
void UIHandler::UpdateLFHeadsotReward(int Val) { SetText(_LF_HReward, std::to_string(Val)); }
void UIHandler::UpdateLFTotalReward(int Val) { SetText(_LF_TReward, std::to_string(Val)); }

}  // namespace vantage::game
