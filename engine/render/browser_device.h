#pragma once
// The device of the game in a browser's page: what the browser says about itself (its
// system, whether the player's main pointer is a finger) and web addresses opened in a
// new tab of the same browser.
#include <string>

#include "engine/render/desktop_device.h"

namespace vantage::render {

class BrowserDevice final : public SdlClipboardDevice {
 public:
  BrowserDevice();
  bool OpenAddress(const std::string& url) override;
};

}  // namespace vantage::render
