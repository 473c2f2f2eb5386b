#pragma once
// The game's one entry to the advertising service and to the two store pages: it lives
// for the whole run, counts launches, shows interstitials (and loads the next one a
// little after each show), rewarded videos and banners, and opens the rating page and
// the page of the maker's other games. It pays no rewards: the screens that offer a
// reward for a video grant it when the player asks for the video.
//
// Placed in the start-up scene. Callers reach it through Instance() and skip their
// request when it answers nullptr (a scene started on its own, a test).
#include <string>

#include "engine/core/engine.h"

namespace vantage {
class AdService;
}

namespace vantage::game {

class AdManager : public Component {
 public:
  static void Bind(ClassBuilder<AdManager>& c);

  // The registered manager; when none is registered yet, the first AdManager found in
  // the loaded scenes becomes it. nullptr when there is none.
  static AdManager* Instance();

  // The app's package id, which names its rating page.
  std::string PackageName;

  void RequestInterstitial();
  void ShowInterstitial();
  void ShowRewarded();
  void ShowBanner();
  void HideBanner();
  void RateUS();
  void ShowMoregames();
  // Loading of rewarded videos and banners is the service's own business.
  void RequestRewarded();
  void RequestBanner();

  void OnCreated() override;

 private:
  AdService* service() const;
  static inline AdManager* _instance = nullptr;
};

// A small test page that exercises the three advert kinds.
class testmenu : public Component {
 public:
  static void Bind(ClassBuilder<testmenu>& c);
  void OnFirstActive() override;
  void Showmainad();
  void showrewardad();
};

}  // namespace vantage::game
