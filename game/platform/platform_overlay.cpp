/*
 * Draws toasts, advert cards and a banner over the game, and supplies the AdService that feeds
 * them from the platform settings. Toasts and cards wait in separate queues and show one at a
 * time, while a new banner replaces the old one. The first card stops game time and blocks input,
 * and both come back once no card is left waiting. OnFrame moves toasts and rewarded videos
 * forward on unscaled time, and EndCard passes the result to whoever asked for the advert.
 * InstallPlatformServices has to succeed before the service is used, because the service reads the
 * installed settings.
 */
#include "game/platform/platform_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_state.h"
#include "engine/ui/ui.h"

namespace vantage::game {

namespace {
constexpr const char* kToastTemplate = "platform/toast";
constexpr const char* kInterstitialTemplate = "platform/interstitial_card";
constexpr const char* kRewardedTemplate = "platform/rewarded_card";
constexpr const char* kBannerTemplate = "platform/banner";
constexpr float kToastFadeInSeconds = 0.25f;
// The toasts shown are kept for the dump; a long session must not grow the list forever.
constexpr std::size_t kToastHistory = 64;

// A template without this child, or whose child has no text component, is left as it is.
void SetChildText(Entity& root, const char* child, const std::string& text) {
  if (Entity* e = root.FindDescendant(child))
    if (UIText* t = e->Get<UIText>()) t->text = text;
}

void SetChildSprite(Entity& root, const char* child, const std::string& sprite) {
  // An empty name keeps the picture that the template already has.
  if (sprite.empty()) return;
  if (Entity* e = root.FindDescendant(child))
    if (UIImage* img = e->Get<UIImage>()) img->sprite = sprite;
}

Entity* MakeFromTemplate(Engine& engine, const char* path, Entity& parent) {
  TemplateRef templ = engine.LoadTemplate(path);
  if (!templ) return nullptr;  // the loader has reported the content error
  return engine.Instantiate(templ, &parent);
}

}  // namespace

void PlatformOverlay::Bind(ClassBuilder<PlatformOverlay>& c) {
  // Ensure returns Instance without setting it, so it relies on this rule to fill the pointer when
  // the component is added.
  c.SingleInstance(&Instance, InstanceRule::kSetOnCreate);
  c.Method("CloseCard", &PlatformOverlay::CloseCard)
      .Method("SkipCard", &PlatformOverlay::SkipCard)
      .Method("HideBanner", &PlatformOverlay::HideBanner);
}

PlatformOverlay* PlatformOverlay::Ensure(Engine& engine) {
  if (Instance) return Instance;
  Entity& holder = engine.CreateEntity("PlatformOverlay");
  // Queued toasts, an open card and the held time scale live in this object and have to outlast a
  // scene change.
  holder.KeepAcrossLoads();
  if (UICanvas* canvas = holder.Add<UICanvas>()) canvas->sort_order = kCanvasSortOrder;
  holder.Add<PlatformOverlay>();
  return Instance;
}

// ------------------------------------------------------------------ toasts

void PlatformOverlay::ShowToast(const std::string& text) {
  toasts_waiting_.push_back(text);
  // With a toast on screen the text just waits; OnFrame starts it when the current one runs out.
  if (!engine().Alive(toast_)) StartNextToast();
}

void PlatformOverlay::StartNextToast() {
  // Cleared before the queue is looked at, so an empty queue leaves no current toast behind.
  toast_ = {};
  toast_text_.clear();
  if (toasts_waiting_.empty()) return;
  toast_text_ = std::move(toasts_waiting_.front());
  toasts_waiting_.pop_front();
  toast_elapsed_ = 0;
  toasts_shown_.push_back(toast_text_);
  // Drops the oldest entry: the 65th toast pushes out the first, and 64 remain.
  if (toasts_shown_.size() > kToastHistory) toasts_shown_.erase(toasts_shown_.begin());
  log::Info("toast: ", toast_text_);
  if (Entity* toast = MakeFromTemplate(engine(), kToastTemplate, entity())) {
    SetChildText(*toast, "ToastText", toast_text_);
    // Starts invisible, because OnFrame raises the opacity from the next update on and a
    // full-strength first frame would flash.
    if (auto* group = toast->Get<UIOpacityGroup>()) group->alpha = 0;
    toast_ = toast->handle();
  }
}

std::string PlatformOverlay::current_toast() const { return engine().Alive(toast_) ? toast_text_ : ""; }

float PlatformOverlay::current_toast_alpha() const {
  Entity* toast = engine().Resolve(toast_);
  auto* group = toast ? toast->Get<UIOpacityGroup>() : nullptr;
  return group ? group->alpha : 0;
}

// ------------------------------------------------------------------ cards

void PlatformOverlay::ShowCard(CardKind kind, const HouseCardText& text, std::function<void(bool)> on_end) {
  cards_waiting_.push_back(WaitingCard{kind, text, std::move(on_end)});
  // With a card already open the new one stays in the queue, and EndCard opens it when its turn
  // comes.
  if (!card_showing()) OpenNextCard();
}

bool PlatformOverlay::card_showing() const { return engine().Alive(card_); }

void PlatformOverlay::OpenNextCard() {
  if (cards_waiting_.empty()) {
    // Play is released only when the queue is empty, so cards that follow each other keep the game
    // stopped without a gap.
    ReleasePlay();
    return;
  }
  WaitingCard next = std::move(cards_waiting_.front());
  cards_waiting_.pop_front();
  const bool rewarded = next.kind == CardKind::Rewarded;
  Entity* card = MakeFromTemplate(engine(), rewarded ? kRewardedTemplate : kInterstitialTemplate, entity());
  if (!card) {
    // Without its card the advert cannot be watched, but what waits on it must not hang.
    if (next.on_end) next.on_end(false);
    // Tries the next waiting card. A run of cards that cannot be built therefore ends either with
    // one that opens or with play released.
    OpenNextCard();
    return;
  }
  HoldPlay();
  SetChildText(*card, "AdTitle", next.text.title);
  SetChildText(*card, "AdText", next.text.text);
  SetChildSprite(*card, "AdIcon", next.text.icon);
  card_ = card->handle();
  card_kind_ = next.kind;
  card_on_end_ = std::move(next.on_end);
  card_elapsed_ = 0;
  // OnFrame compares against this so that time which passed before the card opened is not counted
  // as watched.
  card_opened_frame_ = time().frame;
  // No countdown starts at this value, so the first UpdateVideoLook is sure to write the caption.
  card_seconds_shown_ = -1;
  if (card_kind_ == CardKind::Rewarded) UpdateVideoLook();
}

// Removes the open card, opens the next one or releases play, and only then reports the result.
// Does nothing when no card is open, so a result is reported once per card.
void PlatformOverlay::EndCard(bool completed) {
  if (!card_showing()) return;
  if (Entity* card = engine().Resolve(card_)) {
    card->SetActive(false);
    engine().Destroy(*card);
  }
  card_ = {};
  // Has to be taken out before OpenNextCard, which stores the next card's callback in the same
  // member.
  std::function<void(bool)> on_end = std::move(card_on_end_);
  card_on_end_ = nullptr;
  OpenNextCard();
  // Called last, so it finds this card finished. If nothing was waiting, time and input are
  // already restored, and a card requested from inside the callback opens at once; otherwise it
  // joins the queue.
  if (on_end) on_end(completed);
}

void PlatformOverlay::CloseCard() {
  // Applies to interstitials only, so a close request cannot end a rewarded video as completed.
  if (card_showing() && card_kind_ == CardKind::Interstitial) EndCard(true);
}

void PlatformOverlay::SkipCard() {
  // Skipping reports false, which keeps the video out of the completed count.
  if (card_showing() && card_kind_ == CardKind::Rewarded) EndCard(false);
}

void PlatformOverlay::HoldPlay() {
  // Without this check a second card in a row would save the stopped scale of 0 as the one to
  // restore, and the game would stay frozen after the last card.
  if (holding_play_) return;
  holding_play_ = true;
  held_time_scale_ = engine().time().scale;
  engine().set_time_scale(0);
  engine().input().set_blocked(true);
}

void PlatformOverlay::ReleasePlay() {
  // May be called when nothing is held, as happens when OnDestroyed runs with no card open.
  if (!holding_play_) return;
  holding_play_ = false;
  engine().set_time_scale(held_time_scale_);
  engine().input().set_blocked(false);
}

// ------------------------------------------------------------------ banner

void PlatformOverlay::ShowBanner(const HouseCardText& text) {
  // Removes the current banner first, since there is only one handle and the old banner could no
  // longer be hidden once it is overwritten.
  HideBanner();
  Entity* banner = MakeFromTemplate(engine(), kBannerTemplate, entity());
  if (!banner) return;
  SetChildText(*banner, "BannerTitle", text.title);
  SetChildText(*banner, "BannerText", text.text);
  SetChildSprite(*banner, "BannerIcon", text.icon);
  banner_ = banner->handle();
}

void PlatformOverlay::HideBanner() {
  if (Entity* banner = engine().Resolve(banner_)) {
    banner->SetActive(false);
    engine().Destroy(*banner);
  }
  banner_ = {};
}

bool PlatformOverlay::banner_showing() const { return engine().Alive(banner_); }

// ------------------------------------------------------------------ frame

void PlatformOverlay::OnFrame() {
  // Unscaled, because an open card sets the time scale to 0 and scaled time would stop the toasts
  // and the video as well.
  const float dt = time().unscaled_delta;
  if (holding_play_ && engine().time().scale != 0) {
    // Something under the card set the time scale (a scene that starts itself): that is
    // the scale to give back, and play stays held until the card closes.
    held_time_scale_ = engine().time().scale;
    engine().set_time_scale(0);
  }
  if (Entity* toast = engine().Resolve(toast_)) {
    toast_elapsed_ += dt;
    const float in = std::clamp(toast_elapsed_ / kToastFadeInSeconds, 0.0f, 1.0f);
    const float out = std::clamp((kToastSeconds - toast_elapsed_) / kToastFadeSeconds, 0.0f, 1.0f);
    // The smaller of the two ramps wins. With a fade-in of 0.25 s, the rising ramp stands at 0.5
    // after 0.125 s and at 1 from 0.25 s on; near the end the falling ramp takes over and reaches
    // 0 at kToastSeconds.
    if (auto* group = toast->Get<UIOpacityGroup>()) group->alpha = std::min(in, out);
    if (toast_elapsed_ >= kToastSeconds) {
      toast->SetActive(false);
      engine().Destroy(*toast);
      StartNextToast();
    }
  }
  // The kind keeps its last value after a card closes, so the check for an open card is needed
  // too. Interstitials have no timer and stay until CloseCard.
  if (card_kind_ == CardKind::Rewarded && card_showing()) {
    // The video runs from the frame after the one that opened it.
    if (time().frame > card_opened_frame_) card_elapsed_ += dt;
    UpdateVideoLook();
    if (card_elapsed_ >= kRewardedSeconds) EndCard(true);
  }
}

void PlatformOverlay::UpdateVideoLook() {
  Entity* card = engine().Resolve(card_);
  if (!card) return;
  const float fraction = std::clamp(card_elapsed_ / kRewardedSeconds, 0.0f, 1.0f);
  if (Entity* bar = card->FindDescendant("AdProgress"))
    if (UIImage* img = bar->Get<UIImage>()) img->fill_amount = fraction;
  // Rounds up, so 2.4 s left reads as 3. The small subtraction absorbs float error: 3.00005 s left
  // reads as 3 and not 4.
  const int left = static_cast<int>(std::ceil(kRewardedSeconds - card_elapsed_ - 1e-4f));
  // The caption changes once a second; the frames between build no text.
  if (left == card_seconds_shown_) return;
  card_seconds_shown_ = left;
  SetChildText(*card, "AdCountdown", left > 0 ? "Video ends in " + std::to_string(left) + " s" : "");
}

// Gives back time and input if the overlay goes away under an open card; otherwise the game would
// stay stopped with nothing left to release it.
void PlatformOverlay::OnDestroyed() { ReleasePlay(); }

// ------------------------------------------------------------------ card controls

void HouseAdCard::Bind(ClassBuilder<HouseAdCard>& c) {
  c.Method("Close", &HouseAdCard::Close).Method("Skip", &HouseAdCard::Skip);
}

void HouseAdCard::Close() {
  // The card's buttons call the overlay through its static pointer, and the press is ignored when
  // no overlay exists.
  if (PlatformOverlay::Instance) PlatformOverlay::Instance->CloseCard();
}

void HouseAdCard::Skip() {
  if (PlatformOverlay::Instance) PlatformOverlay::Instance->SkipCard();
}

// ------------------------------------------------------------------ the house service

HouseAdService::HouseAdService(Engine& engine) : engine_(engine) {}

bool HouseAdService::enabled() const { return PlatformSettingsOf(engine_).house_ads; }

// Only sets a flag: the cards come from the settings, so there is nothing to fetch.
// ShowInterstitial uses the flag up, and each further show needs a new load.
void HouseAdService::LoadInterstitial() { interstitial_loaded_ = true; }

void HouseAdService::ShowInterstitial() {
  if (!enabled()) return;
  if (!interstitial_loaded_) {
    log::Debug("no interstitial is loaded yet: none shown");
    return;
  }
  const PlatformSettings& settings = PlatformSettingsOf(engine_);
  // Keeps the remainder below from dividing by zero. Leaving here, or when there is no overlay,
  // does not use up the loaded flag.
  if (settings.interstitials.empty()) return;
  PlatformOverlay* overlay = PlatformOverlay::Ensure(engine_);
  if (!overlay) return;
  interstitial_loaded_ = false;
  ++interstitials_shown_;
  // Goes through the cards in turn: with 3 cards, counter values 3, 4 and 5 pick indexes 0, 1 and
  // 2.
  const HouseCardText& card = settings.interstitials[next_interstitial_ % settings.interstitials.size()];
  ++next_interstitial_;
  overlay->ShowCard(PlatformOverlay::CardKind::Interstitial, card);
}

void HouseAdService::ShowRewarded(const std::string& placement, std::function<void(bool)> on_end) {
  // Counts requests, including those made while videos are switched off.
  ++rewarded_shown_;
  // Wraps the caller's callback to count completed videos first. It captures this, so the service
  // has to outlive any card still open or waiting.
  auto finish = [this, on_end = std::move(on_end)](bool completed) {
    if (completed) ++rewarded_completed_;
    if (on_end) on_end(completed);
  };
  PlatformOverlay* overlay = enabled() ? PlatformOverlay::Ensure(engine_) : nullptr;
  if (!overlay) {
    // Videos switched off: it counts as watched, so nothing that waits on it is held up.
    finish(true);
    return;
  }
  const PlatformSettings& settings = PlatformSettingsOf(engine_);
  const HouseCardText& card = placement == kCoinVideoPlacement ? settings.coin_video : settings.rewarded;
  overlay->ShowCard(PlatformOverlay::CardKind::Rewarded, card, std::move(finish));
}

void HouseAdService::ShowBanner() {
  if (!enabled()) return;
  if (PlatformOverlay* overlay = PlatformOverlay::Ensure(engine_)) overlay->ShowBanner(PlatformSettingsOf(engine_).banner);
}

// Looks at the overlay without creating one, so a mere question does not add an entity to the
// scene.
bool HouseAdService::HasBanner() const { return PlatformOverlay::Instance && PlatformOverlay::Instance->banner_showing(); }

void HouseAdService::DestroyBanner() {
  if (PlatformOverlay::Instance) PlatformOverlay::Instance->HideBanner();
}

bool InstallPlatformServices(Engine& engine, std::string& error) {
  auto settings = std::make_unique<PlatformSettings>();
  // A failed load returns before anything is installed, so the engine is left without settings or
  // advert service and the caller must act on the false.
  if (!PlatformSettings::Load(engine.config().asset_dir + "/" + PlatformSettings::kFile, *settings, error)) return false;
  engine.Install<PlatformSettings>(std::move(settings));
  engine.Install<AdService>(std::make_unique<HouseAdService>(engine));
  return true;
}

// ------------------------------------------------------------------ dump

Json DumpAds(Engine& engine) {
  Json j{{"interstitials", 0}, {"rewarded", 0}, {"rewardedCompleted", 0}, {"banner", false}};
  // Another kind of AdService has none of these counters, so the zeros and false set above stand.
  if (auto* house = dynamic_cast<HouseAdService*>(&engine.Service<AdService>())) {
    j["interstitials"] = house->interstitials_shown();
    j["rewarded"] = house->rewarded_shown();
    j["rewardedCompleted"] = house->rewarded_completed();
    j["banner"] = house->HasBanner();
  }
  return j;
}

Json DumpToasts(Engine&) {
  Json j = Json::array();
  // Without an overlay the result is an empty array; otherwise it holds the kept history, oldest
  // toast first.
  if (PlatformOverlay::Instance)
    for (const std::string& t : PlatformOverlay::Instance->toasts_shown()) j.push_back(t);
  return j;
}

}  // namespace vantage::game
