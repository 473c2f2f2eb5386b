#pragma once
// The device of the desktop game: the system clipboard and the user's browser, through
// SDL. The browser is reached through xdg-open, which not every desktop installs, and
// SDL reports success without it, so this device looks for it first and says no
// honestly when it is missing.
#include <string>

#include "engine/platform/device.h"

namespace vantage::render {

class DesktopDevice final : public Device {
 public:
  bool OpenAddress(const std::string& url) override;
  bool SetClipboardText(const std::string& text) override;
};

// The full path of `program` on $PATH (an executable regular file), or "".
std::string FindProgramOnPath(const std::string& program);

}  // namespace vantage::render
