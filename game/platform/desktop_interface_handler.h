#pragma once
// The platform services of the desktop game behind the default facade: toasts drawn
// over every scene, sharing through the clipboard, the store and channel pages in the
// browser (only the addresses of the platform settings file), the house video for the
// free-coins buttons, and a toast for the gift box, which has no service behind it. Every request still logs and answers as the facade does.
#include "game/platform/external_interface_handler.h"

namespace vantage::game {

class DesktopInterfaceHandler : public ExternalInterfaceHandler {
 public:
  static void Bind(ClassBuilder<DesktopInterfaceHandler>& c);

  void OnExternalCallFromGame(eBUTTON_CALL_STATE _touchState, ExternalInterfaceCallBack onCallBack = {}) override;
  void ShowToastMsg(const std::string& description) override;

 private:
  void PlayCoinVideo();
  void ShareByClipboard();
};

}  // namespace vantage::game
