#include "engine/platform/device.h"

#include "engine/core/log.h"

namespace vantage {

bool Device::OpenAddress(const std::string& url) {
  // Only web addresses, and never through a shell: the address is data, not a command.
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    log::Warning("not opening \"", url, "\": only http and https addresses are opened");
    return false;
  }
  for (char ch : url)
    if (static_cast<unsigned char>(ch) < 0x21 || ch == '"' || ch == '\'' || ch == '\\') {
      log::Warning("not opening an address with spaces, quotes or control characters");
      return false;
    }
  opened_.push_back(url);
  log::Info("open address: ", url);
  return true;
}

}  // namespace vantage
