// The browser's save folder: emscripten's IndexedDB file system, loaded once at start and
// synced after saves. The page calls back into C++ when a sync ends; each waiting caller
// is found again by a number, since the callbacks cannot carry a C++ closure.
#include <emscripten.h>

#include <map>
#include <utility>

#include "engine/prefs/idb_pref_sync.h"

namespace vantage {
namespace {

std::map<int, std::function<void(const std::string&)>>& Waiting() {
  static std::map<int, std::function<void(const std::string&)>> waiting;
  return waiting;
}

int Remember(std::function<void(const std::string&)> done) {
  static int next = 1;
  const int token = next++;
  Waiting()[token] = std::move(done);
  return token;
}

}  // namespace
}  // namespace vantage

// Starts the mount (when `folder` is set) and the sync; either way the page calls
// vantage_folder_sync_done(token, failed) once. The body is JavaScript squeezed onto one
// line by the preprocessor, so it holds no line comments (a folder that exists already is
// why mkdir may throw).
EM_JS(void, vantage_folder_sync_start, (int token, const char* folder, int populate), {
  var finish = function(error) {
    Module.vantageFolderSyncError = error ? String((error && (error.message || error.name)) || error) : "";
    if (error && typeof error.errno == "number" && !error.message) {
      Module.vantageFolderSyncError = "file system error " + error.errno;
    }
    _vantage_folder_sync_done(token, error ? 1 : 0);
  };
  try {
    if (folder) {
      var path = UTF8ToString(folder);
      try {
        FS.mkdir(path);
      } catch (e) {
      }
      FS.mount(IDBFS, {}, path);
    }
    FS.syncfs(!!populate, finish);
  } catch (e) {
    finish(e || "the browser refused");
  }
});

// Copies the last sync's error text into `out` (at most `size` bytes with its end).
EM_JS(void, vantage_folder_sync_error, (char* out, int size), {
  stringToUTF8(Module.vantageFolderSyncError || "", out, size);
});

extern "C" EMSCRIPTEN_KEEPALIVE void vantage_folder_sync_done(int token, int failed) {
  auto& waiting = vantage::Waiting();
  auto it = waiting.find(token);
  if (it == waiting.end()) return;
  auto done = std::move(it->second);
  waiting.erase(it);
  std::string error;
  if (failed) {
    char text[512] = {};
    vantage_folder_sync_error(text, static_cast<int>(sizeof text));
    error = text[0] ? text : "the browser's storage refused";
  }
  done(error);
}

namespace vantage {

void MountBrowserSaveFolder(const std::string& folder, std::function<void(const std::string& error)> ready) {
  vantage_folder_sync_start(Remember(std::move(ready)), folder.c_str(), 1);
}

StartFolderSync BrowserFolderSync() {
  return [](std::function<void(const std::string& error)> done) {
    vantage_folder_sync_start(Remember(std::move(done)), nullptr, 0);
  };
}

}  // namespace vantage
