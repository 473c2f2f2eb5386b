/*
 * Passes interstitial, rewarded and banner requests on to the engine's AdService, and opens the
 * rating and more-games pages through the platform settings' address list. One manager registers
 * itself in OnCreated, survives scene loads and adds one to the session count. Showing an
 * interstitial schedules the load of the next one, so the two calls form a loop driven by the
 * shows. The test page below reaches the manager through Instance() and drops its request when
 * there is none.
 */
#include "game/platform/ad_manager.h"

#include "engine/platform/ad_service.h"
#include "engine/prefs/pref_store.h"
#include "game/platform/platform_settings.h"

namespace vantage::game {

namespace {
constexpr float kInterstitialReloadSeconds = 2.0f;
constexpr const char* kSessionCountKey = "sessioncount";
constexpr const char* kRateClickKey = "Rateclick";
}  // namespace

void AdManager::Bind(ClassBuilder<AdManager>& c) {
  // Registration is by hand: the first manager created wins, later copies leave.
  c.SingleInstance(&_instance, InstanceRule::kNone);
  c.Field("PackageName", &AdManager::PackageName);
  c.Method("RequestInterstitial", &AdManager::RequestInterstitial)
      .Method("ShowInterstitial", &AdManager::ShowInterstitial)
      .Method("ShowRewarded", &AdManager::ShowRewarded)
      .Method("ShowBanner", &AdManager::ShowBanner)
      .Method("HideBanner", &AdManager::HideBanner)
      .Method("RateUS", &AdManager::RateUS)
      .Method("ShowMoregames", &AdManager::ShowMoregames)
      .Method("RequestRewarded", &AdManager::RequestRewarded)
      .Method("RequestBanner", &AdManager::RequestBanner);
}

AdManager* AdManager::Instance() {
  if (_instance) return _instance;
  // A caller may get here before the manager's own OnCreated has run; the component found is
  // stored, so later calls skip the search.
  if (Engine* engine = Engine::Current()) _instance = engine->FindComponent<AdManager>();
  if (!_instance) log::Warning("no AdManager in the loaded scenes (it belongs in the start-up scene): the advert is skipped");
  return _instance;
}

void AdManager::OnCreated() {
  // Instance() may already have registered this very object, so only a different registered
  // manager makes this one a duplicate. Leaving here also keeps the duplicate from counting a
  // second session.
  if (_instance && _instance != this) {
    engine().Destroy(entity());
    return;
  }
  _instance = this;
  entity().KeepAcrossLoads();
  PrefStore& prefs = engine().prefs();
  // Writes the zero out so that the key exists in the store even before anything has been counted.
  if (prefs.GetInt(kSessionCountKey, 0) == 0) prefs.SetInt(kSessionCountKey, 0);
  if (prefs.GetInt(kRateClickKey, 0) == 0) prefs.SetInt(kRateClickKey, 0);
  // A first launch goes from 0 to 1, the next one from 1 to 2.
  prefs.SetInt(kSessionCountKey, prefs.GetInt(kSessionCountKey, 0) + 1);
}

AdService* AdManager::service() const { return &engine().Service<AdService>(); }

void AdManager::RequestInterstitial() {
  if (AdService* s = service()) s->LoadInterstitial();
  // Drops a reload still waiting from ShowInterstitial, since this call has just done its work.
  CancelScheduled("RequestInterstitial");
}

void AdManager::ShowInterstitial() {
  if (AdService* s = service()) s->ShowInterstitial();
  // Scheduled whether or not an advert really appeared. The name has to stay equal to the one
  // cancelled in RequestInterstitial.
  Schedule("RequestInterstitial", kInterstitialReloadSeconds);
  log::Error("Show Ad");
}

void AdManager::ShowRewarded() {
  if (AdService* s = service()) s->ShowRewarded("");
}

void AdManager::ShowBanner() {
  if (AdService* s = service()) s->ShowBanner();
}

void AdManager::HideBanner() {
  AdService* s = service();
  if (s && s->HasBanner()) s->DestroyBanner();
}

void AdManager::RateUS() {
  // The rating page counts as opened only when the browser really got it.
  if (OpenListedAddress(engine(), PlatformAddress::kRate)) engine().prefs().SetInt(kRateClickKey, 1);
}

void AdManager::ShowMoregames() { OpenListedAddress(engine(), PlatformAddress::kMoreGames); }

void AdManager::RequestRewarded() {}
void AdManager::RequestBanner() {}

void testmenu::Bind(ClassBuilder<testmenu>& c) {
  c.Method("Showmainad", &testmenu::Showmainad).Method("showrewardad", &testmenu::showrewardad);
}

void testmenu::OnFirstActive() {
  if (AdManager* m = AdManager::Instance()) m->ShowBanner();
}

void testmenu::Showmainad() {
  if (AdManager* m = AdManager::Instance()) m->ShowInterstitial();
}

void testmenu::showrewardad() {
  if (AdManager* m = AdManager::Instance()) m->ShowRewarded();
}

}  // namespace vantage::game
