#pragma once
// The preference store: integers and strings under text keys that survive restarts.
//
// Contract:
// - Get* returns the stored value, or `fallback` when the key is absent or holds the
//   other kind of value.
// - Set* is durable when it returns: a crash or power cut after the call never loses it
//   (a file store writing on the caller's thread), or it lives for the process (memory).
//   A file store that writes on its worker returns at once; the change is durable once
//   status().saves_landed counts a save made after it (WaitForSaves() waits for that).
// - Set* of an integer replaces a string under the same key and the other way round.
// - No call throws and none crashes on a damaged file; damage is logged and repaired.
// - A save that fails (full or read-only disk) is logged; the value stays in the store for
//   this session and the next change writes everything again.
// - A save file that exists but cannot be used (unreadable, damaged, not a file) is never
//   written over: it is moved aside as `.damaged` first, and while it cannot be moved the
//   store saves nothing.
// - status() tells what the player should hear about: the engine cannot show it, the game polls.
// - One store per file, used from one thread (the game's main thread). A worker only ever
//   sees finished save bytes, never the table; status() may be read while it writes. Log
//   lines from the worker reach `log` on the calling thread, at the next call into the store.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vantage {

using PrefValue = std::variant<std::int32_t, std::string>;

// What went wrong with the save file, in words fit for the player.
struct PrefStoreStatus {
  // Set once at open when the save could not be used as it was (restored from the backup,
  // started empty, moved aside); empty when it opened cleanly.
  std::string open_problem;
  // Why the latest save did not reach the disk; empty once a save lands.
  std::string save_problem;
  // Saves that failed so far this run, so a poller notices each new failure.
  int failed_saves = 0;
  // Saves that reached the disk this run (written, renamed and the folder flushed), and
  // the Crc32 of the whole file the latest of them wrote: what a crash from now on
  // must still find there.
  std::uint64_t saves_landed = 0;
  std::uint32_t landed_checksum = 0;
};

class PrefStore {
 public:
  virtual ~PrefStore() = default;
  virtual std::int32_t GetInt(const std::string& key, std::int32_t fallback = 0) const = 0;
  virtual std::string GetString(const std::string& key, const std::string& fallback = "") const = 0;
  virtual bool HasKey(const std::string& key) const = 0;
  virtual void SetInt(const std::string& key, std::int32_t value) = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  // Every key and value, in key order (for the state dump and for tests).
  virtual std::map<std::string, PrefValue> Snapshot() const = 0;
  // Memory stores have nothing to report.
  virtual PrefStoreStatus status() const { return {}; }
  // Returns once every change made so far has reached the disk or failed to (status() then
  // says which). Immediate for stores that write on the caller's thread.
  virtual void WaitForSaves() {}
};

// Where a file store does its disk writes (the two flushes of every save take milliseconds).
enum class SaveWrites {
  kOnCaller,  // Set* returns once the save is on disk
  // A worker thread of the store writes each save in order; a save asked for while another
  // is being written replaces any still waiting, so the latest content wins and nothing
  // older lands after it. The store drains the worker when destroyed. Builds without
  // threads (the browser) write on the caller.
  kOnWorker,
};

// Process-lifetime store for tests and for runs that must not touch the disk.
std::unique_ptr<PrefStore> MakeMemoryPrefStore();

// File-backed store at `path` (its folder is created when missing). `path + ".bak"` holds
// the previous good file and is read when the main file is damaged. `log` receives one
// line per repair or I/O problem; it may be empty. Opening (and any repair it writes)
// happens before this returns, on the caller's thread.
std::unique_ptr<PrefStore> OpenFilePrefStore(const std::string& path,
                                             std::function<void(const std::string&)> log = {},
                                             SaveWrites writes = SaveWrites::kOnCaller);

}  // namespace vantage
