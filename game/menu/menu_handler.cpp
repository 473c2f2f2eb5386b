/*
 * Moves the player between the pages of the menu scene by turning button commands into timed page
 * sequences. The shared StaticVariables::mGameState decides which commands count: a command that
 * leaves a page sets None first, and the arriving page, or the entry animation it starts, sets the
 * state that wakes its own buttons. Closing and showing run as two separate sequences, so their
 * delays must be chosen together. The daily bonus popup opens by itself over a menu that has
 * stayed up for a second. Two small counters at the end keep their labels in step with the wallet
 * and with the platform's text.
 */
#include "game/menu/menu_handler.h"

#include "engine/audio/audio_components.h"
#include "engine/prefs/pref_store.h"
#include "game/menu/daily_bonus.h"
#include "game/platform/external_interface_handler.h"
#include "game/scene_flow/scene_flow.h"
#include "game/sound/sounds_handler.h"
#include "game/state/static_variables.h"
#include "game/weapon/scope_camera.h"
#include "game/widgets/page_transitions.h"

namespace vantage::game {

namespace {
constexpr float kMenuEntryDelaySeconds = 0.3f;
constexpr float kDailyBonusCheckSeconds = 1.0f;
// Ask brings no answer back, so the rating status is read again this long after the request.
constexpr float kRateCheckSeconds = 0.5f;
constexpr float kSoundCaptionSeconds = 0.1f;
constexpr float kPlayLevelSeconds = 0.25f;

// Videos for coins, rating, gifts, more games and game-services sign-in: requests to the
// platform, made without a callback (the menu waits for no answer).
void Ask(eBUTTON_CALL_STATE kind) { ExternalInterfaceHandler::Instance()->OnExternalCallFromGame(kind); }
// What the answer means depends on the kind: true for Rate hides the rate button, false for SignIn
// brings up the signed-out look.
bool SocialButtonStatus(eBUTTON_CALL_STATE kind) { return ExternalInterfaceHandler::Instance()->getSocialButtonStatus(kind); }

// ------------------------------------------------------------------ daily bonus
// Whether today's bonus waits to be claimed, as the day's evaluation found it when the
// menu scene was created.
bool DailyBonusWaiting() {
  // Both halves are needed. A claim writes 1 to the save but leaves isDailyBonusAvaliable true, so
  // without the second test the popup would come back at the next return to the main menu.
  return DailyBonusScript::isDailyBonusAvaliable && DailyBonusScript::i_DailyBonusClaimedState() == 0;
}

// An unset reference, or one whose entity is gone, is skipped, so optional pages and pictures need
// no check at the call.
void Show(const EntityRef& e, bool on) {
  if (Entity* p = e.get()) p->SetActive(on);
}

void FadeCoverIn() {
  if (CommonUIHandler::Instance) CommonUIHandler::Instance->FadeIn();
}
void FadeCoverOut() {
  if (CommonUIHandler::Instance) CommonUIHandler::Instance->FadeOut();
}

// Null both when the page is unset and when it lacks the component; callers then show or hide the
// page without animation.
template <class T>
T* AnimationOf(const EntityRef& page) {
  Entity* e = page.get();
  return e ? e->Get<T>() : nullptr;
}

void SetState(eGameState s) { StaticVariables::mGameState = s; }
}  // namespace

void MenuHandler::Bind(ClassBuilder<MenuHandler>& c) {
  // Instance is empty while the menu is disabled, which is why LevelDataUI tests it before each
  // use.
  c.SingleInstance(&Instance, InstanceRule::kSetOnCreate | InstanceRule::kTakeOnEnableIfEmpty |
                                  InstanceRule::kClearOnDisable);
  c.Field("spr_SignIn", &MenuHandler::spr_SignIn)
      .Field("spr_SignOut", &MenuHandler::spr_SignOut)
      .Field("Sound_text", &MenuHandler::Sound_text)
      .Field("obj_Menu", &MenuHandler::obj_Menu)
      .Required()
      .Field("obj_Settings", &MenuHandler::obj_Settings)
      .Field("obj_Upgrades", &MenuHandler::obj_Upgrades)
      .Field("obj_LevelSelection", &MenuHandler::obj_LevelSelection)
      .Field("obj_LevelSelection_PopUp", &MenuHandler::obj_LevelSelection_PopUp)
      .Field("obj_DailyBonus", &MenuHandler::obj_DailyBonus)
      .Field("btn_Rate", &MenuHandler::btn_Rate)
      .Field("obj_Levels", &MenuHandler::obj_Levels)
      .Field("_contentRect", &MenuHandler::_contentRect)
      .Field("_scrRect", &MenuHandler::_scrRect)
      .Field("txt_LevelTitle", &MenuHandler::txt_LevelTitle)
      .Field("txt_lvlDes", &MenuHandler::txt_lvlDes)
      .Field("txt_RewardVal", &MenuHandler::txt_RewardVal)
      .Field("txt_ReqBulletVal", &MenuHandler::txt_ReqBulletVal)
      .Field("txt_Difficulty", &MenuHandler::txt_Difficulty);
  // Schedule finds its target by these names. Renaming "checkForSoundButtons",
  // "SetSocialButtonVisibility" or "OnPlayClick" means changing the scheduling strings in
  // OnButtonClick as well.
  c.Method("OnButtonClick", &MenuHandler::OnButtonClick)
      .Method("checkForSoundButtons", &MenuHandler::checkForSoundButtons)
      .Method("CheckSignInState", &MenuHandler::CheckSignInState)
      .Method("OnSignedOutResponse", &MenuHandler::OnSignedOutResponse)
      .Method("OnSignedInResponse", &MenuHandler::OnSignedInResponse)
      .Method("SetSocialButtonVisibility", &MenuHandler::SetSocialButtonVisibility)
      .Method("SetCanvasPosition", &MenuHandler::SetCanvasPosition)
      .Method("OnLevelClick", &MenuHandler::OnLevelClick)
      .Method("OnResetOldLevelPage", &MenuHandler::OnResetOldLevelPage)
      .Method("OnPlayClick", &MenuHandler::OnPlayClick);
}

// ------------------------------------------------------------------ lifecycle

void MenuHandler::OnCreated() {
  // Until the first page sets its own state, a press makes its click sound and does nothing else.
  SetState(eGameState::None);
  // Sound is switched back on every time the menu loads, whatever the player left it at.
  StaticVariables::iSoundStatus(1);
  SetMasterVolume(engine(), 1);
  if (CommonUIHandler::Instance) CommonUIHandler::Instance->OnValueChange(1);
}

void MenuHandler::OnFirstActive() {
  // These checks only report. The page sequences still work without the handlers: they switch the
  // entity directly and set the state themselves.
  if (!AnimationOf<MenuAnimationHandler>(obj_Menu))
    log::Error("MenuHandler on \"", entity().path(), "\": obj_Menu needs a MenuAnimationHandler");
  for (const EntityRef* popup : {&obj_Settings, &obj_DailyBonus})
    if (!AnimationOf<PopUpAnimationHandler>(*popup))
      log::Error("MenuHandler on \"", entity().path(), "\": ", popup == &obj_Settings ? "obj_Settings" : "obj_DailyBonus",
                 " needs a PopUpAnimationHandler");

  // Written only when the key is absent, so an unlock already in the save survives; reloadvideo,
  // by contrast, is put back to "false" at each start of the menu.
  PrefStore& store = StaticVariables::Store();
  if (!store.HasKey(StaticVariables::gun5unlocked)) store.SetString(StaticVariables::gun5unlocked, "false");
  store.SetString(StaticVariables::reloadvideo, "false");
  // Back from a level by Next or Retry: straight to the rifle page.
  if (StaticVariables::isShowGuns) Start(ShowUpgradePage(0));
  else Start(ShowMenuPage(0));
  if (SoundsHandler::Instance) SoundsHandler::Instance->OnChangeBGSound(eBGSoundSource::Menu);
  // Cleared after the choice above has read it, so the request for the rifle page holds for one
  // load of the menu.
  StaticVariables::isShowGuns = false;
  StaticVariables::isShowLevels = false;
}

// ------------------------------------------------------------------ pages

void MenuHandler::ChangeFieldOfView(bool isMenu) {
  // The flag is set even when the search finds nothing, so a scene without the component is
  // searched once and warned about once.
  if (!camera_fitter_looked_up_) {
    camera_fitter_looked_up_ = true;
    camera_fitter_ = Ref<CameraAspectRatioModifier>(engine().FindComponent<CameraAspectRatioModifier>());
    if (!camera_fitter_)
      log::Warning("menu: the scene has no CameraAspectRatioModifier; the menu camera keeps its field of view");
  }
  if (CameraAspectRatioModifier* fitter = camera_fitter_.get()) fitter->ChangeFieldOfView(isMenu);
}

// The counter catches what the active flag misses. Say the menu was shown at count 0 and Settings
// is pressed 0.9 s into the one-second wait: the count becomes 1, but the page stays active for
// another 0.15 s before its exit even starts. At 1 s the entity still looks shown, yet 0 differs
// from 1 and the popup stays away.
bool MenuHandler::MenuPageStillShown(int exits_when_shown) const {
  const Entity* menu = obj_Menu.get();
  return exits_when_shown == menu_exits_ && menu && menu->active_in_hierarchy();
}

Sequence MenuHandler::ShowMenuPage(float delay) {
  if (delay > 0) co_await WaitSeconds(delay);
  FadeCoverOut();
  SetState(eGameState::None);
  Show(obj_Menu, true);
  ChangeFieldOfView(true);
  // The state stays None while the entry plays; the animation is handed Menu as the state to set.
  // Without a handler nobody else would set it, so the other branch does so at once.
  if (auto* anim = AnimationOf<MenuAnimationHandler>(obj_Menu))
    anim->StartSequence(anim->StartEntry(eGameState::Menu, kMenuEntryDelaySeconds));
  else
    SetState(eGameState::Menu);
  SetSocialButtonVisibility();
  // Taken before the wait, so that leaving the page during that second shows up as a difference.
  const int exits = menu_exits_;
  co_await WaitSeconds(kDailyBonusCheckSeconds);
  // Only over the main menu: a player who has moved on in this second (Play pressed the
  // moment the menu came alive) would otherwise get the popup over the next page, whose
  // entry then sets the state back to Menu and leaves that page's buttons dead.
  if (MenuPageStillShown(exits) && DailyBonusWaiting()) Start(ShowDailyBonusPage(0));
}

Sequence MenuHandler::CloseMenuPage(float delay) {
  // Counted before the delay, not after it: the player has left as soon as the command is
  // accepted, even though the page is still on screen.
  ++menu_exits_;
  if (delay > 0) co_await WaitSeconds(delay);
  if (auto* anim = AnimationOf<MenuAnimationHandler>(obj_Menu)) anim->StartSequence(anim->ExitAnimation());
  else Show(obj_Menu, false);
}

// There is no wait between None and Upgrades, so the page's buttons answer as soon as it is shown.
// The delay must cover the closing of the page before it.
Sequence MenuHandler::ShowUpgradePage(float delay) {
  if (delay > 0) co_await WaitSeconds(delay);
  SetState(eGameState::None);
  FadeCoverOut();
  ChangeFieldOfView(false);
  Show(obj_Upgrades, true);
  SetState(eGameState::Upgrades);
}

Sequence MenuHandler::CloseUpgradePage(float delay) {
  if (delay > 0) co_await WaitSeconds(delay);
  Show(obj_Upgrades, false);
}

Sequence MenuHandler::ShowLevelSelectionPage(float delay) {
  if (delay > 0) co_await WaitSeconds(delay);
  FadeCoverOut();
  SetState(eGameState::None);
  SetCanvasPosition();
  Show(obj_LevelSelection, true);
  SetState(eGameState::LevelSelection);
}

Sequence MenuHandler::CloseLevelSelectionPage(float delay) {
  if (delay > 0) co_await WaitSeconds(delay);
  Show(obj_LevelSelection, false);
}

Sequence MenuHandler::ShowSettingsPage(float delay) {
  if (delay > 0) co_await WaitSeconds(delay);
  SetState(eGameState::None);
  Show(obj_Settings, true);
  // Both are refreshed at each showing, while the state is still None, so the page comes in with
  // the current caption.
  CheckSignInState();
  checkForSoundButtons();
  if (auto* anim = AnimationOf<PopUpAnimationHandler>(obj_Settings))
    anim->StartSequence(anim->EntryAnimation(eGameState::Settings, 0));
  else
    SetState(eGameState::Settings);
}

Sequence MenuHandler::CloseSettingsPage(float delay) {
  if (delay > 0) co_await WaitSeconds(delay);
  if (auto* anim = AnimationOf<PopUpAnimationHandler>(obj_Settings)) anim->StartSequence(anim->ExitAnimation());
  else Show(obj_Settings, false);
}

Sequence MenuHandler::ShowDailyBonusPage(float delay) {
  if (delay > 0) co_await WaitSeconds(delay);
  SetState(eGameState::None);
  Show(obj_DailyBonus, true);
  // The popup's entry ends in Menu, not in a state of its own, because "DailyBonusClose" is
  // handled among the main menu's commands.
  if (auto* anim = AnimationOf<PopUpAnimationHandler>(obj_DailyBonus))
    anim->StartSequence(anim->EntryAnimation(eGameState::Menu, 0));
  else
    SetState(eGameState::Menu);
}

Sequence MenuHandler::CloseDailyBonusPage(float delay) {
  if (delay > 0) co_await WaitSeconds(delay);
  if (auto* anim = AnimationOf<PopUpAnimationHandler>(obj_DailyBonus)) anim->StartSequence(anim->ExitAnimation());
  else Show(obj_DailyBonus, false);
}

// ------------------------------------------------------------------ commands

void MenuHandler::OnButtonClick(std::string _btnName) {
  const eGameState state = StaticVariables::mGameState;
  log::Debug("STATE : ", GameStateName(state), " :: ", _btnName);
  // Played before the state is looked at, so ignored commands click too; the level page relies on
  // this for "LockedLevel".
  if (SoundsHandler::Instance) SoundsHandler::Instance->OnPlayEffect(eEffectSoundSource::Button);
  const std::string& cmd = _btnName;
  switch (state) {
    case eGameState::Menu:
      if (cmd == "Play" || cmd == "upgrade") {
        SetState(eGameState::None);
        FadeCoverIn();
        Start(CloseMenuPage(0));
        // The menu starts to leave at once and the rifle page appears 0.55 s later, behind the
        // cover faded in above.
        Start(ShowUpgradePage(0.55f));
      } else if (cmd == "Settings") {
        SetState(eGameState::None);
        // No cover on this route: the exit starts at 0.15 s and the popup comes at 0.51 s, which
        // leaves 0.36 s for the exit animation.
        Start(CloseMenuPage(0.15f));
        Start(ShowSettingsPage(0.51f));
      } else if (cmd == "Free500" || cmd == "FreeCoins") {
        Ask(eBUTTON_CALL_STATE::CoinVideoAds);
      } else if (cmd == "Rate") {
        Ask(eBUTTON_CALL_STATE::Rate);
        Schedule("SetSocialButtonVisibility", kRateCheckSeconds);
      } else if (cmd == "FreeGift") {
        Ask(eBUTTON_CALL_STATE::GiftBox);
      } else if (cmd == "DailyBonusClose") {
        // The state is left at Menu, since the main menu is still there under the popup.
        Start(CloseDailyBonusPage(0.25f));
      }
      // "LB", "Ach" and "MoreGames" do nothing on the main menu.
      break;
    case eGameState::LevelSelection:
      if (cmd == "Back") {
        SetState(eGameState::None);
        FadeCoverIn();
        Start(CloseLevelSelectionPage(0.5f));
        Start(ShowUpgradePage(0.6f));
      } else if (cmd == "Play") {
        SetState(eGameState::None);
        FadeCoverIn();
        Schedule("OnPlayClick", kPlayLevelSeconds);
      } else if (cmd == "Levels") {
        // LevelDataUI has stored the tapped level in iCurrentLevel before it sends this, and it
        // schedules the start of the play itself.
        OnLevelClick();
      } else if (cmd == "Close") {
        Show(obj_LevelSelection_PopUp, false);
      }
      break;
    case eGameState::Settings:
      if (cmd == "Free500" || cmd == "FreeCoins") {
        Ask(eBUTTON_CALL_STATE::CoinVideoAds);
      } else if (cmd == "SignIn") {
        ExternalInterfaceHandler::Instance()->OnPGSRelatedCalls(eBUTTON_CALL_STATE::SignIn, 0);
      } else if (cmd == "MoreGames") {
        Ask(eBUTTON_CALL_STATE::MoreGames);
      } else if (cmd == "Back") {
        SetState(eGameState::None);
        Start(CloseSettingsPage(0.15f));
        Start(ShowMenuPage(0.51f));
      } else if (cmd == "FreeGift") {
        Ask(eBUTTON_CALL_STATE::GiftBox);
      } else if (cmd == "Sounds") {
        log::Debug("Yes Sound BTN");
        if (SoundsHandler::Instance) SoundsHandler::Instance->ChangeSoundState();
        // The caption is read from the sound status a moment after the switch, not worked out
        // here.
        Schedule("checkForSoundButtons", kSoundCaptionSeconds);
      }
      break;
    case eGameState::Upgrades:
      if (cmd == "Back") {
        SetState(eGameState::None);
        FadeCoverIn();
        // The old page goes at 0.5 s and the menu comes at 0.6 s; the cover hides the gap of 0.1
        // s.
        Start(CloseUpgradePage(0.5f));
        Start(ShowMenuPage(0.6f));
      } else if (cmd == "Play") {
        SetState(eGameState::None);
        FadeCoverIn();
        // Equal delays swap the two pages at about the same moment under the cover.
        Start(CloseUpgradePage(0.55f));
        Start(ShowLevelSelectionPage(0.55f));
      }
      break;
    default:
      break;  // pages in motion (None) and states of a play take no menu command
  }
}

// ------------------------------------------------------------------ button states

void MenuHandler::checkForSoundButtons() {
  // The caption names what a press will do.
  if (UIText* t = Sound_text.get()) t->text = StaticVariables::iSoundStatus() != 0 ? "Sound Off" : "Sound On";
}

void MenuHandler::CheckSignInState() {
  if (!SocialButtonStatus(eBUTTON_CALL_STATE::SignIn)) OnSignedOutResponse();
}

void MenuHandler::OnSignedOutResponse() {
  Show(spr_SignIn, true);
  Show(spr_SignOut, false);
}

void MenuHandler::OnSignedInResponse() {}

void MenuHandler::SetSocialButtonVisibility() {
  // Once rated, the button stays hidden: nothing here shows it again.
  if (SocialButtonStatus(eBUTTON_CALL_STATE::Rate)) Show(btn_Rate, false);
}

// ------------------------------------------------------------------ counters

void UpdateCoinCount::Bind(ClassBuilder<UpdateCoinCount>& c) {
  c.Field("_CoinText", &UpdateCoinCount::_CoinText)
      .Field("currentCoinVal", &UpdateCoinCount::currentCoinVal)
      .Field("isDiamond", &UpdateCoinCount::isDiamond);
  c.Method("OnAwake", &UpdateCoinCount::OnAwake);
}

int UpdateCoinCount::Total() const {
  return isDiamond ? StaticVariables::iTotalDiamond() : StaticVariables::iTotalCoins();
}

// Takes the present total as the starting point, so OnFrame has nothing to write until the wallet
// changes. A label set in the scene wins over the one on this entity.
void UpdateCoinCount::OnAwake() {
  if (!_CoinText) _CoinText = Get<UIText>();
  currentCoinVal = Total();
  if (UIText* t = _CoinText.get()) t->text = std::to_string(currentCoinVal);
}

// Compares totals each frame, so whoever pays or spends need not tell the counter. With 1000
// coins, a day-2 bonus claim adds 1000; the next frame finds 2000 against the remembered 1000 and
// rewrites the label once.
void UpdateCoinCount::OnFrame() {
  const int total = Total();
  if (total == currentCoinVal) return;
  currentCoinVal = total;
  if (UIText* t = _CoinText.get()) t->text = std::to_string(total);
}

void UpdateMoregamesCount::Bind(ClassBuilder<UpdateMoregamesCount>& c) {
  c.Field("_CountText", &UpdateMoregamesCount::_CountText);
}

// Read again at each enabling, not each frame, so a count that changes while the label is visible
// appears the next time it is enabled.
void UpdateMoregamesCount::OnEnabled() {
  if (!_CountText) _CountText = Get<UIText>();
  if (UIText* t = _CountText.get()) t->text = ExternalInterfaceHandler::Instance()->getStringForPopUps(eBUTTON_CALL_STATE::MoreGames);
}

}  // namespace vantage::game
