#pragma once
// What the platform services put on screen over every scene: toasts and the house
// adverts. It lives on one entity kept across scene loads, on a canvas above all others,
// and runs on unscaled time, so toasts fade and a video's bar fills while play is paused.
//
// A house card (interstitial or rewarded video) pauses play while it is up: the time
// scale goes to 0 and the game underneath gets no input; both come back exactly as they
// were when the last card closes. The banner is a slim strip that pauses nothing.
//
// HouseAdService is the game's advertising service: house cards about the game's own
// features, drawn by the game itself, with no network behind them.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/ad_service.h"
#include "game/platform/platform_settings.h"

namespace vantage::game {

// The rewarded-video placement of the free-coins buttons.
inline constexpr const char* kCoinVideoPlacement = "coins";

class PlatformOverlay : public Component {
 public:
  static void Bind(ClassBuilder<PlatformOverlay>& c);
  static inline PlatformOverlay* Instance = nullptr;
  // The overlay, made on first use on an entity kept across loads.
  static PlatformOverlay* Ensure(Engine& engine);

  static constexpr float kToastSeconds = 2.5f;
  static constexpr float kToastFadeSeconds = 0.4f;
  static constexpr float kRewardedSeconds = 5.0f;
  static constexpr int kCanvasSortOrder = 1000;

  // --- toasts: queued, shown one at a time, fading in and out ---
  void ShowToast(const std::string& text);
  // Every toast put on screen so far, newest last.
  const std::vector<std::string>& toasts_shown() const { return toasts_shown_; }
  // The toast on screen now ("" none) and its opacity.
  std::string current_toast() const;
  float current_toast_alpha() const;

  // --- house cards: one on screen at a time, later ones wait their turn ---
  enum class CardKind { Interstitial, Rewarded };
  // `on_end` hears whether a rewarded video ran to its end (interstitials: true).
  void ShowCard(CardKind kind, const HouseCardText& text, std::function<void(bool completed)> on_end = {});
  bool card_showing() const;
  // The card's controls: the interstitial's close, the video's skip.
  void CloseCard();
  void SkipCard();
  // Seconds the rewarded video on screen has run (unscaled).
  float card_elapsed() const { return card_elapsed_; }

  // --- the banner ---
  void ShowBanner(const HouseCardText& text);
  void HideBanner();
  bool banner_showing() const;

  void OnFrame() override;
  void OnDestroyed() override;

 private:
  struct WaitingCard {
    CardKind kind;
    HouseCardText text;
    std::function<void(bool)> on_end;
  };
  void OpenNextCard();
  void EndCard(bool completed);
  void StartNextToast();
  void UpdateVideoLook();
  void HoldPlay();
  void ReleasePlay();

  std::deque<std::string> toasts_waiting_;
  std::vector<std::string> toasts_shown_;
  EntityHandle toast_;
  std::string toast_text_;
  float toast_elapsed_ = 0;

  std::deque<WaitingCard> cards_waiting_;
  EntityHandle card_;
  CardKind card_kind_ = CardKind::Interstitial;
  std::function<void(bool)> card_on_end_;
  float card_elapsed_ = 0;
  std::int64_t card_opened_frame_ = 0;
  int card_seconds_shown_ = -1;

  EntityHandle banner_;

  bool holding_play_ = false;
  float held_time_scale_ = 1;
};

// The controls of a house card's template call these; they forward to the overlay.
class HouseAdCard : public Component {
 public:
  static void Bind(ClassBuilder<HouseAdCard>& c);
  void Close();
  void Skip();
};

class HouseAdService final : public AdService {
 public:
  explicit HouseAdService(Engine& engine);

  void LoadInterstitial() override;
  void ShowInterstitial() override;
  void ShowRewarded(const std::string& placement, std::function<void(bool completed)> on_end = {}) override;
  void ShowBanner() override;
  bool HasBanner() const override;
  void DestroyBanner() override;
  bool enabled() const override;

  int interstitials_shown() const { return interstitials_shown_; }
  int rewarded_shown() const { return rewarded_shown_; }
  int rewarded_completed() const { return rewarded_completed_; }
  bool interstitial_loaded() const { return interstitial_loaded_; }

 private:
  Engine& engine_;
  bool interstitial_loaded_ = true;  // the first one is loaded as the service starts
  std::size_t next_interstitial_ = 0;
  int interstitials_shown_ = 0;
  int rewarded_shown_ = 0;
  int rewarded_completed_ = 0;
};

// Reads the platform settings file of the asset folder and installs the settings and
// the house advertising service. False with `error` naming the file and field.
bool InstallPlatformServices(Engine& engine, std::string& error);

// The --dump-state entries: "ads" (interstitials, rewarded, rewardedCompleted, banner)
// and "toasts" (the texts shown, newest last).
Json DumpAds(Engine& engine);
Json DumpToasts(Engine& engine);

}  // namespace vantage::game
