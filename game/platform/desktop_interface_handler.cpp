/*
 * Adds the desktop's real actions to the requests that the base facade only logs and answers. A
 * request passes through the base class first, which stores the callback, and then the switch
 * starts the video, clipboard copy, browser page or toast. A coin video reports back later,
 * through the facade that exists when it ends.
 */
#include "game/platform/desktop_interface_handler.h"

#include "engine/platform/ad_service.h"
#include "engine/platform/device.h"
#include "game/platform/platform_overlay.h"
#include "game/platform/platform_settings.h"

namespace vantage::game {

void DesktopInterfaceHandler::Bind(ClassBuilder<DesktopInterfaceHandler>& c) {
  // Fills the base class's instance pointer, which is how ExternalInterfaceHandler::Instance()
  // comes to return this handler.
  c.SingleInstance(&mInstance, InstanceRule::kSetOnCreate);
  c.Method("OnSignedInResponse", &ExternalInterfaceHandler::OnSignedInResponse)
      .Method("OnSignedOutResponse", &ExternalInterfaceHandler::OnSignedOutResponse);
}

void DesktopInterfaceHandler::OnExternalCallFromGame(eBUTTON_CALL_STATE _touchState,
                                                     ExternalInterfaceCallBack onCallBack) {
  // For FBShare and Rate the base call already runs the callback, so the game has its answer
  // before the clipboard or browser is tried and does not learn how that went.
  ExternalInterfaceHandler::OnExternalCallFromGame(_touchState, std::move(onCallBack));
  switch (_touchState) {
    case eBUTTON_CALL_STATE::CoinVideoAds: PlayCoinVideo(); break;
    case eBUTTON_CALL_STATE::FBShare: ShareByClipboard(); break;
    case eBUTTON_CALL_STATE::Rate: OpenListedAddress(engine(), PlatformAddress::kRate); break;
    case eBUTTON_CALL_STATE::MoreGames: OpenListedAddress(engine(), PlatformAddress::kMoreGames); break;
    case eBUTTON_CALL_STATE::YouTubeSubscribe: OpenListedAddress(engine(), PlatformAddress::kChannel); break;
    // There is no gift service behind the button: say where free coins really come from.
    case eBUTTON_CALL_STATE::GiftBox: ShowToastMsg("Your gift is the daily bonus: come back every day"); break;
    default: break;
  }
}

void DesktopInterfaceHandler::ShowToastMsg(const std::string& description) {
  ExternalInterfaceHandler::ShowToastMsg(description);
  if (PlatformOverlay* overlay = PlatformOverlay::Ensure(engine())) overlay->ShowToast(description);
}

void DesktopInterfaceHandler::PlayCoinVideo() {
  AdService* ads = &engine().Service<AdService>();
  if (!ads->enabled()) {
    ShowToastMsg("No video is shown: coins come from levels, headshots and the daily bonus");
    return;
  }
  // The video pays nothing: its card tells the player where coins really come from.
  const EntityHandle self = entity().handle();
  Engine* owner = &engine();
  // The video can outlast this handler, so the callback captures the engine and an entity handle
  // instead of this, and checks the handle before doing anything.
  ads->ShowRewarded(kCoinVideoPlacement, [owner, self](bool completed) {
    if (!completed || !owner->Alive(self)) return;
    // Existing() is used because an ending video should not create a facade. The Coin kind clears
    // the pending callback without calling it.
    if (ExternalInterfaceHandler* facade = Existing()) facade->OnVideoAdsViewSuccess(eVIDEO_ADS_STATE::Coin);
  });
}

void DesktopInterfaceHandler::ShareByClipboard() {
  const std::string text = getStringForPopUps(eBUTTON_CALL_STATE::FBShare);
  // The player is told the outcome either way, as the facade's callback carries only the request
  // kind.
  if (engine().device().SetClipboardText(text)) ShowToastMsg("Share text copied to the clipboard");
  else ShowToastMsg("Could not copy the share text to the clipboard");
}

}  // namespace vantage::game
