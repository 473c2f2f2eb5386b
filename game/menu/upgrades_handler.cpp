/*
 * Keeps the whole rifle page in step with one number, iSelectedGun. Enabling the page picks an
 * owned rifle, Next and Prev move the number by one, and SetSelectedGun then redraws the model,
 * buttons, ratings and arrows. Buying, sharing and the last needed video each go through
 * SetUnlockData and then SetSelectedGun, so the redraw is what swaps the price for the play
 * button. Dragging turns the turntable and fades the panel through tweens, without touching the
 * selection. The second component supplies a display model by copying one part out of a rifle
 * template.
 */
#include "game/menu/upgrades_handler.h"

#include <algorithm>
#include <cstdio>

#include "engine/input/input_state.h"
#include "engine/prefs/pref_store.h"
#include "engine/tween/tween.h"
#include "game/platform/ad_manager.h"
#include "game/platform/external_interface_handler.h"
#include "game/scene_flow/scene_flow.h"
#include "game/sound/sounds_handler.h"
#include "game/state/static_variables.h"

namespace vantage::game {

namespace {
// Every model grows from zero to this one scale, so a scale set on the model itself is
// overwritten.
constexpr float kDisplayScale = 16.85f;
constexpr float kPopInSeconds = 0.5f;
constexpr float kShareUnlockDelaySeconds = 1.0f;
constexpr float kPanelFadeOutSeconds = 0.25f;
constexpr float kPanelFadeInSeconds = 0.35f;
constexpr float kTurntableSettleSeconds = 0.5f;
constexpr float kDegreesPerDragPixel = -0.5f;  // dragging right turns the model to the left
const Vec3 kDragTilt{0, 0, -10};               // the turntable leans towards the player while held

// Full-bar values of the ratings.
constexpr float kFullRating = 100;
constexpr float kFullBulletCount = 23;
// In hundredths, like the stored zoom: 475 fills the bar and reads as 4.75.
constexpr float kFullZoom = 475;

// These three helpers skip references that are not set, so a page lacking one of the controls
// still draws the rest.
void Show(const EntityRef& e, bool on) {
  if (Entity* p = e.get()) p->SetActive(on);
}
void SetText(const Ref<UIText>& t, std::string text) {
  if (UIText* p = t.get()) p->text = std::move(text);
}
void SetFill(const Ref<UIImage>& img, float fraction) {
  if (UIImage* p = img.get()) p->fill_amount = fraction;
}
}  // namespace

void UpgradesHandler::Bind(ClassBuilder<UpgradesHandler>& c) {
  c.Field("_baseGroup", &UpgradesHandler::_baseGroup)
      .Field("obj_Next", &UpgradesHandler::obj_Next)
      .Field("Obj_Prev", &UpgradesHandler::Obj_Prev)
      .Field("_GunsParent", &UpgradesHandler::_GunsParent)
      .Field("_Guns", &UpgradesHandler::_Guns)
      .Field("obj_Play", &UpgradesHandler::obj_Play)
      .Field("obj_Buy", &UpgradesHandler::obj_Buy)
      .Field("obj_WatchVideo", &UpgradesHandler::obj_WatchVideo)
      .Field("txt_VideoCount", &UpgradesHandler::txt_VideoCount)
      .Field("txt_Cost", &UpgradesHandler::txt_Cost)
      .Field("_Accuracy", &UpgradesHandler::_Accuracy)
      .Field("_FireRate", &UpgradesHandler::_FireRate)
      .Field("_Reloadtime", &UpgradesHandler::_Reloadtime)
      .Field("_BulletCount", &UpgradesHandler::_BulletCount)
      .Field("_Zoom", &UpgradesHandler::_Zoom)
      .Field("txt_Name", &UpgradesHandler::txt_Name)
      .Field("txt_Accuracy", &UpgradesHandler::txt_Accuracy)
      .Field("txt_FireRate", &UpgradesHandler::txt_FireRate)
      .Field("txt_Reloadtime", &UpgradesHandler::txt_Reloadtime)
      .Field("txt_BulletCount", &UpgradesHandler::txt_BulletCount)
      .Field("txt_Zoom", &UpgradesHandler::txt_Zoom);
  // shareunlockgun and ChangeOpacityGroupValues are reached through the strings given to Schedule
  // and on_update, so a rename has to be made in both places.
  c.Method("OnButtonClick", &UpgradesHandler::OnButtonClick)
      .Method("OnBuyClick", &UpgradesHandler::OnBuyClick)
      .Method("OnWatchVideo", &UpgradesHandler::OnWatchVideo)
      .Method("Sharetounlock", &UpgradesHandler::Sharetounlock)
      .Method("shareunlockgun", &UpgradesHandler::shareunlockgun)
      .Method("OnPointerEnter", &UpgradesHandler::OnPointerEnter)
      .Method("OnDrag", &UpgradesHandler::OnDrag)
      .Method("OnPointerExit", &UpgradesHandler::OnPointerExit)
      .Method("ChangeOpacityGroupValues", &UpgradesHandler::ChangeOpacityGroupValues);
}

// ------------------------------------------------------------------ rules without a page

int UpgradesHandler::PriceOf(int gun) {
  // The rate rises with the tier, so prices jump at each border: rifle 6 costs 9000 and rifle 7
  // costs 17500, rifle 15 costs 75000 and rifle 16 costs 160000.
  if (gun >= 2 && gun <= 6) return gun * 1500;
  if (gun >= 7 && gun <= 10) return gun * 2500;
  if (gun >= 11 && gun <= 15) return gun * 5000;
  if (gun >= 16 && gun <= 20) return gun * 10000;
  return 0;
}

int UpgradesHandler::OpeningGun(int stored_gun, const std::string& owned) {
  // Character gun - 1 of the string is '1' for an owned rifle. A string too short to reach the
  // rifle counts as not owned.
  auto is_owned = [&](int gun) {
    return gun >= 1 && gun <= static_cast<int>(owned.size()) && owned[static_cast<std::size_t>(gun - 1)] == '1';
  };
  if (stored_gun >= 1 && stored_gun <= StaticVariables::iTotalGuns && is_owned(stored_gun)) return stored_gun;
  // With "10100" and a stored rifle 5, the stored one is refused and the downward scan stops at
  // rifle 3.
  for (int gun = StaticVariables::iTotalGuns; gun >= 1; --gun)
    if (is_owned(gun)) return gun;
  return 1;  // rifle 1 is everyone's, even when a damaged save says otherwise
}

std::string UpgradesHandler::ZoomText(int hundredths) {
  // Whole hundredths have at most two decimals: print them and drop trailing zeros.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", hundredths / 100.0);
  std::string s = buffer;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The zeros go before the point: "3.00" becomes "3." and then "3". The point also stops the loop
  // above, so 1000 gives "10" and not "1".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

int UpgradesHandler::VideosWatched(int gun) {
  const int count = StaticVariables::Store().GetInt(VideoKey(gun), 0);
  // The upper limit also keeps the + 1 in OnWatchVideo far from integer overflow.
  if (count < 0 || count > kMostVideosCounted) {
    log::Warning("save: ", VideoKey(gun), " holds ", count, ", which no player can have watched; counting from 0");
    return 0;
  }
  return count;
}

// ------------------------------------------------------------------ showing a rifle

void UpgradesHandler::OnEnabled() {
  // The page starts again from the save each time it is enabled, so a locked rifle that was only
  // being looked at is not returned to.
  iSelectedGun = OpeningGun(StaticVariables::iSelectedGun(), StaticVariables::strUnlockedGun());
  SetSelectedGun();
}

void UpgradesHandler::SetSelectedGun() {
  const int n = iSelectedGun;
  TweenSystem& tweens = engine().Service<TweenSystem>();
  auto model = [&](int gun) -> Entity* {
    const std::size_t i = static_cast<std::size_t>(gun - 1);
    return gun >= 1 && i < _Guns.size() ? _Guns[i].get() : nullptr;
  };
  // 0 means no model has been shown yet. After an unlock the previous rifle is also the current
  // one; hiding comes before showing, so its model stays visible and pops in again.
  if (iPrevGun != 0)
    if (Entity* prev = model(iPrevGun)) {
      tweens.RemoveTweens(*prev);
      prev->SetActive(false);
    }
  if (Entity* shown = model(n)) {
    shown->SetActive(true);
    // A pop-in still running would go on writing the scale, so it is removed before the scale is
    // set to zero.
    tweens.RemoveTweens(*shown);
    shown->set_local_scale(Vec3(0));
    TweenParams p;
    p.duration = kPopInSeconds;
    // OutBack overshoots the final scale a little and then settles on it.
    p.ease = Ease::OutBack;
    tweens.ScaleTo(*shown, Vec3(kDisplayScale), p);
  }
  iPrevGun = n;

  // Everything is hidden first and the branch below shows what applies. The video control is not
  // shown again here; OnWatchVideo does that.
  Show(obj_Play, false);
  Show(obj_Buy, false);
  Show(obj_WatchVideo, false);
  if (StaticVariables::IsGunUnlocked(n)) {
    // A locked rifle leaves the stored selection alone, so the level page goes on rating
    // difficulty for the last owned rifle shown.
    StaticVariables::iSelectedGun(n);
    Show(obj_Play, true);
  } else {
    Show(obj_Buy, true);
    // The price has to be worked out before the label is written from Gunprice.
    Setgunprice();
    SetText(txt_Cost, std::to_string(Gunprice));
  }
  SetSelectedGunDetails();
  CheckNextPrevButton();
}

void UpgradesHandler::Setgunprice() {
  if (const int p = PriceOf(iSelectedGun); p > 0) Gunprice = p;
}

void UpgradesHandler::SetSelectedGunDetails() {
  const CommonUIHandler* flow = CommonUIHandler::Instance;
  if (!flow) return;
  const std::size_t i = static_cast<std::size_t>(iSelectedGun - 1);
  if (iSelectedGun < 1 || i >= flow->_gunDetails.size()) return;
  const GunDetails& d = flow->_gunDetails[i];
  SetText(txt_Name, d.Name);
  SetText(txt_Accuracy, std::to_string(d._iAccuracy) + "%");
  SetText(txt_FireRate, std::to_string(d._iFireRate) + "%");
  SetText(txt_Reloadtime, std::to_string(d._iReloadtime) + "%");
  SetText(txt_BulletCount, std::to_string(d._iBulletCount) + "%");
  SetText(txt_Zoom, ZoomText(d._iZoom));
  // The full values are floats, so this is not integer division: an accuracy of 80 fills 0.8 of
  // the bar.
  SetFill(_Accuracy, d._iAccuracy / kFullRating);
  SetFill(_FireRate, d._iFireRate / kFullRating);
  SetFill(_Reloadtime, d._iReloadtime / kFullRating);
  SetFill(_BulletCount, d._iBulletCount / kFullBulletCount);
  // The bar uses the raw hundredths while the label uses ZoomText: 350 fills about 0.74 and reads
  // "3.5".
  SetFill(_Zoom, d._iZoom / kFullZoom);
}

void UpgradesHandler::CheckNextPrevButton() {
  Show(obj_Next, true);
  Show(Obj_Prev, true);
  if (iSelectedGun == 1) Show(Obj_Prev, false);
  else if (iSelectedGun == StaticVariables::iTotalGuns) Show(obj_Next, false);
}

// ------------------------------------------------------------------ stepping

void UpgradesHandler::OnButtonClick(std::string _btnName) {
  if (SoundsHandler::Instance) SoundsHandler::Instance->PlayButtonSound();
  if (_btnName == "Next") OnNextClick();
  else if (_btnName == "Prev") OnPrevClick();
}

void UpgradesHandler::OnNextClick() {
  // The end of the range is checked here as well, so the limit does not depend on the arrow being
  // hidden.
  if (iSelectedGun >= StaticVariables::iTotalGuns) return;
  ++iSelectedGun;
  SetSelectedGun();
}

void UpgradesHandler::OnPrevClick() {
  if (iSelectedGun <= 1) return;
  --iSelectedGun;
  SetSelectedGun();
}

// ------------------------------------------------------------------ getting a rifle

void UpgradesHandler::OnBuyClick() {
  Setgunprice();
  // Having exactly the price is enough: 9000 coins buy rifle 6 and leave 0. With fewer, nothing
  // changes.
  if (StaticVariables::iTotalCoins() < Gunprice) {
    log::Debug("STORE");
    return;
  }
  OnBuySuccess();
}

// Takes the coins without looking at the balance, so callers check it first, as OnBuyClick does.
// The redraw comes after the unlock because it asks IsGunUnlocked which buttons to show.
void UpgradesHandler::OnBuySuccess() {
  Setgunprice();
  StaticVariables::iTotalCoins(StaticVariables::iTotalCoins() - Gunprice);
  SetUnlockData(iSelectedGun);
  SetSelectedGun();
}

void UpgradesHandler::SetUnlockData(int gun) { StaticVariables::UnlockGun(gun); }

void UpgradesHandler::OnWatchVideo() {
  const int n = iSelectedGun;
  const int count = VideosWatched(n) + 1;
  StaticVariables::Store().SetInt(VideoKey(n), count);
  Show(obj_WatchVideo, true);
  // For rifle 3 the first press stores 1 and shows 4 left; the fifth shows 0 and unlocks. Presses
  // on other rifles are counted under their own key but unlock nothing here.
  SetText(txt_VideoCount, std::to_string(video_3rdGun - count));
  if (n == 3 && count >= video_3rdGun) {
    SetUnlockData(3);
    // Comes after the video control is shown, because the redraw hides it again.
    SetSelectedGun();
  }
  // The press is what counts; the video that follows changes nothing, however it ends.
  if (AdManager* ads = AdManager::Instance()) ads->ShowRewarded();
}

void UpgradesHandler::Sharetounlock() {
  if (ExternalInterfaceHandler* platform = ExternalInterfaceHandler::Instance())
    platform->OnExternalCallFromGame(eBUTTON_CALL_STATE::FBShare);
  Schedule("shareunlockgun", kShareUnlockDelaySeconds);
}

void UpgradesHandler::shareunlockgun() {
  SetUnlockData(iSelectedGun);
  SetSelectedGun();
}

// ------------------------------------------------------------------ spinning the model

Vec3 UpgradesHandler::PointerPosition() const {
  // While a finger is down the first touch is used; otherwise the mouse, so the same drag code
  // serves both.
  const InputState& in = engine().input();
  if (in.touch_count() > 0) {
    const Vec2 p = in.touch(0).position;
    return {p.x, p.y, 0};
  }
  const Vec2 p = in.mouse_position();
  return {p.x, p.y, 0};
}

void UpgradesHandler::ChangeOpacityGroupValues(float val) {
  if (UIOpacityGroup* g = _baseGroup.get()) g->alpha = val;
}

void UpgradesHandler::OnPointerEnter() {
  isDrag = true;
  // Starting from the current pointer makes the first OnDrag measure movement since the press, not
  // since the last drag.
  _stPt = _edPt = PointerPosition();
  Entity* turntable = _GunsParent.get();
  if (!turntable) return;
  turntable->set_euler(kDragTilt);
  TweenSystem& tweens = engine().Service<TweenSystem>();
  // Stops the settling turn of an earlier release, which would otherwise pull the turntable back
  // upright during the drag.
  tweens.RemoveTweens(*turntable);
  TweenParams p;
  p.duration = kPanelFadeOutSeconds;
  p.on_update = "ChangeOpacityGroupValues";
  tweens.TweenValue(entity(), 1, 0, p);
}

void UpgradesHandler::OnDrag() {
  const Vec3 pointer = PointerPosition();
  const float dx = pointer.x - _stPt.x;
  // The start point follows the pointer, so each event turns by its own movement only; measured
  // from the press, the turns would add up.
  _stPt = _edPt = pointer;
  Entity* turntable = _GunsParent.get();
  if (!turntable) return;
  // Moving 20 pixels to the right gives -10 degrees.
  const Quat turn = glm::angleAxis(kDegreesPerDragPixel * dx * kDegToRad, Vec3(0, 1, 0));
  // Multiplying from the left turns about the fixed vertical axis, not the turntable's own leaning
  // one. Normalizing keeps rounding errors from building up over many small turns.
  turntable->set_rotation(glm::normalize(turn * turntable->rotation()));
}

void UpgradesHandler::OnPointerExit() {
  isDrag = false;
  Entity* turntable = _GunsParent.get();
  if (!turntable) return;
  TweenSystem& tweens = engine().Service<TweenSystem>();
  tweens.RemoveTweens(*turntable);
  TweenParams settle;
  settle.duration = kTurntableSettleSeconds;
  // Turning to zero undoes both the lean and the spin, so every rifle comes back to its front
  // view.
  tweens.RotateTo(*turntable, Vec3(0), settle);
  TweenParams fade;
  fade.duration = kPanelFadeInSeconds;
  fade.on_update = "ChangeOpacityGroupValues";
  tweens.TweenValue(entity(), 0, 1, fade);
}

// ------------------------------------------------------------------ display models

void GunDisplayModel::Bind(ClassBuilder<GunDisplayModel>& c) {
  c.Field("rifle", &GunDisplayModel::rifle).Required().Field("part", &GunDisplayModel::part).Field("leave_out", &GunDisplayModel::leave_out);
}

void GunDisplayModel::OnCreated() {
  if (!rifle) {
    log::Error(entity().path(), ": GunDisplayModel has no rifle template");
    return;
  }
  // The copy is made under an inactive holder so that none of its components (the
  // rifle's controller, its cameras and sounds) is ever created.
  Entity& holder = engine().CreateEntity("RifleCopy", &entity());
  holder.SetActive(false);
  Entity* copy = engine().Instantiate(rifle, &holder);
  // The part is searched for by name inside the copy. If it is missing, destroying the holder
  // removes the copy too and this entity stays empty.
  Entity* body = copy ? copy->FindDescendant(part) : nullptr;
  if (!body) {
    log::Error(entity().path(), ": the rifle template ", rifle.path(), " has no part \"", part, "\"");
    engine().Destroy(holder);
    return;
  }
  // Each match is moved out to the holder, so the next search no longer finds it; this removes
  // every part of that name and ends the loop.
  for (const std::string& name : leave_out)
    while (Entity* unwanted = body->FindDescendant(name)) unwanted->SetParent(&holder, false);
  // The body has to leave the holder first, or it would be destroyed along with the leftovers.
  body->SetParent(&entity(), false);
  engine().Destroy(holder);
}

}  // namespace vantage::game
