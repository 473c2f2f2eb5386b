/*
 * Checks web addresses and records the accepted ones, along with clipboard texts, in lists that
 * callers can read back. OpenAddress relies on IsOpenableAddress for both the verdict and the
 * reason it logs.
 */
#include "engine/platform/device.h"

#include "engine/core/log.h"

namespace vantage {

bool IsOpenableAddress(const std::string& url, std::string* why) {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0)
    return refuse("only http and https addresses are opened");
  const std::size_t host = url.find("://") + 3;
  if (host >= url.size() || url[host] == '/') return refuse("the address names no host");
  // The unsigned casts let bytes from 0x80 up pass where char is signed.
  for (char ch : url)
    if (static_cast<unsigned char>(ch) < 0x21 || static_cast<unsigned char>(ch) == 0x7f || ch == '"' ||
        ch == '\'' || ch == '\\' || ch == '`')
      return refuse("the address holds spaces, quotes or control characters");
  return true;
}

bool Device::OpenAddress(const std::string& url) {
  std::string why;
  if (!IsOpenableAddress(url, &why)) {
    log::Warning("not opening \"", url, "\": ", why);
    return false;
  }
  opened_.push_back(url);
  log::Info("open address: ", url);
  return true;
}

bool Device::SetClipboardText(const std::string& text) {
  clipboard_.push_back(text);
  return true;
}

}  // namespace vantage
