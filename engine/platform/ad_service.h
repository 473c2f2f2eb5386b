#pragma once
// The advertising service the game's advert manager talks to. The game ships a local
// one (house cards about its own features); a store build could put a network's SDK
// behind the same calls. The service is installed on the engine:
//   engine.Install<AdService>(std::make_unique<MyAdService>(...));
//
// Cards that cover the screen pause play while they are up; the service restores the
// game's time scale and input exactly when they close.
#include <functional>
#include <string>

namespace vantage {

class AdService {
 public:
  virtual ~AdService() = default;
  // Loads the next interstitial (the service loads its first one when it starts).
  virtual void LoadInterstitial() = 0;
  // Shows the loaded interstitial; nothing when none is loaded. Showing uses it up.
  virtual void ShowInterstitial() = 0;
  // Shows a rewarded video for `placement` ("" the general one). `on_end` hears whether
  // it was watched to the end; it may run at once (videos switched off).
  virtual void ShowRewarded(const std::string& placement, std::function<void(bool completed)> on_end = {}) = 0;
  // A standard-size banner at the top of the screen, shown when loaded; a banner
  // already up is destroyed first.
  virtual void ShowBanner() = 0;
  virtual bool HasBanner() const = 0;
  virtual void DestroyBanner() = 0;
  // Whether adverts are shown at all (a player or build setting can switch them off).
  virtual bool enabled() const = 0;
};

}  // namespace vantage
