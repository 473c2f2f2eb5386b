#pragma once
// Saves in the browser. The save folder there is emscripten's IndexedDB folder (IDBFS): the
// file store writes into it exactly as on the desktop (same format, backup, `.damaged`
// copies), but those writes land in the page's memory. Only a sync copies the folder to
// IndexedDB, so a save counts as landed once the sync after it has finished.
//
// Syncs run one at a time. A save that lands while a sync is in flight gets one more sync
// when that one finishes: none is lost and two never overlap. A failed sync is told to the
// player through status() and retried with the next save.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/prefs/pref_store.h"

namespace vantage {

// Starts one copy of the save folder to lasting storage and calls `done` exactly once when it
// ends (with an empty text on success, else why it failed). `done` may run before the call
// returns.
using StartFolderSync = std::function<void(std::function<void(const std::string& error)> done)>;

// Wraps a store whose file lives in the synced folder: each change whose save landed in the
// folder is followed by a sync. status() reports the saves that reached lasting storage.
std::unique_ptr<PrefStore> WithFolderSync(std::unique_ptr<PrefStore> folder_store, StartFolderSync start_sync);

// The folder the browser build keeps its save in.
inline constexpr const char* kBrowserSaveFolder = "/save";

#ifdef __EMSCRIPTEN__
// Mounts IndexedDB at `folder` and loads what an earlier visit stored there. `ready` runs once
// the files are in place (error empty) or the load failed (the folder then still works, in
// memory); the game must not read its save before that.
void MountBrowserSaveFolder(const std::string& folder, std::function<void(const std::string& error)> ready);
// Copies the mounted folders to IndexedDB.
StartFolderSync BrowserFolderSync();
#endif

}  // namespace vantage
