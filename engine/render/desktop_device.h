#pragma once
// The device of the desktop game: the system clipboard and the user's browser, through
// SDL. The browser is reached through xdg-open, which not every desktop installs, and
// SDL reports success without it, so this device looks for it first and says no
// honestly when it is missing.
#include <string>

#include "engine/platform/device.h"

namespace vantage::render {

// A device whose clipboard is SDL's: the desktop's, or the browser page's.
class SdlClipboardDevice : public Device {
 public:
  bool SetClipboardText(const std::string& text) override;
};

class DesktopDevice final : public SdlClipboardDevice {
 public:
  bool OpenAddress(const std::string& url) override;
};

// The full path of `program` on $PATH (an executable regular file), or "".
std::string FindProgramOnPath(const std::string& program);

}  // namespace vantage::render
