/*
 * Opens web addresses through the desktop's xdg-open and puts text on SDL's clipboard. An address
 * must pass the address check, the search of $PATH and SDL's own call, in that order; a failure at
 * any step is logged and returned as false. opened_ and clipboard_ gain an entry only after SDL
 * has reported success.
 */
#include "engine/render/desktop_device.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/core/log.h"

namespace vantage::render {

std::string FindProgramOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  // A name with a slash is already a path, so the search does not apply to it.
  if (!path || program.empty() || program.find('/') != std::string::npos) return "";
  const std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // For "/bin:/usr/bin" the entries are [0, 4) and [5, 13): find's npos is cut to the size, 13,
    // and start 14 then ends the loop.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    // An empty entry means the current folder: not a place to run a browser helper from.
    if (end > start) {
      const std::string candidate = dirs.substr(start, end - start) + "/" + program;
      struct stat st {};
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return "";
}

bool DesktopDevice::OpenAddress(const std::string& url) {
  std::string why;
  if (!IsOpenableAddress(url, &why)) {
    log::Warning("not opening \"", url, "\": ", why);
    return false;
  }
  if (FindProgramOnPath("xdg-open").empty()) {
    log::Warning("cannot open \"", url, "\": xdg-open is not installed (Debian package xdg-utils)");
    return false;
  }
  // SDL runs xdg-open with the address as its one argument; no shell sees it.
  if (SDL_OpenURL(url.c_str()) != 0) {
    log::Warning("cannot open \"", url, "\": ", SDL_GetError());
    return false;
  }
  opened_.push_back(url);
  log::Info("open address: ", url);
  return true;
}

bool SdlClipboardDevice::SetClipboardText(const std::string& text) {
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    log::Warning("the clipboard did not take the text: ", SDL_GetError());
    return false;
  }
  clipboard_.push_back(text);
  return true;
}

}  // namespace vantage::render
