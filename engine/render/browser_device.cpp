#include "engine/render/browser_device.h"

#include <SDL.h>
#include <emscripten.h>

#include "engine/core/log.h"

namespace vantage::render {
namespace {

// 1 when the user agent names Android, 2 for an iPhone or iPad, else 0.
EM_JS(int, BrowserSystem, (), {
  var agent = (typeof navigator !== 'undefined' && navigator.userAgent) ? navigator.userAgent : "";
  if (/Android/i.test(agent)) return 1;
  if (/iPhone|iPad|iPod/i.test(agent)) return 2;
  return 0;
});

// A finger is the main pointer (a phone or tablet), not merely a touch screen beside a mouse.
EM_JS(int, BrowserTouchFirst, (), {
  if (typeof navigator === 'undefined' || !(navigator.maxTouchPoints > 0)) return 0;
  return (typeof matchMedia === 'function' && matchMedia('(pointer: coarse)').matches) ? 1 : 0;
});

// The address reaches window.open as a string argument, never as script text. With
// noopener the browser answers null even when the tab opened: only an exception refuses.
EM_JS(int, BrowserOpenTab, (const char* url), {
  try {
    window.open(UTF8ToString(url), '_blank', 'noopener');
    return 1;
  } catch (e) {
    return 0;
  }
});

}  // namespace

BrowserDevice::BrowserDevice() {
  const int system = BrowserSystem();
  platform_ = system == 1 ? "Android" : system == 2 ? "iOS" : "WebGL";
  touch_screen_ = BrowserTouchFirst() != 0;
  log::Info("browser: platform ", platform_, touch_screen() ? ", steered by touch" : ", steered by mouse");
}

bool BrowserDevice::OpenAddress(const std::string& url) {
  std::string why;
  if (!IsOpenableAddress(url, &why)) {
    log::Warning("not opening \"", url, "\": ", why);
    return false;
  }
  if (!BrowserOpenTab(url.c_str())) {
    log::Warning("cannot open \"", url, "\": the browser refused a new tab");
    return false;
  }
  opened_.push_back(url);
  log::Info("open address: ", url);
  return true;
}

}  // namespace vantage::render
