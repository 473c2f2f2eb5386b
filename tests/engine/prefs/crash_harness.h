#pragma once
// Kills a writer process at random moments and checks what survives on disk.
//
// Each round forks a child that opens a writer on `path` and counts upwards from the last
// value the parent verified, storing each number under one key and reporting it over a pipe
// only after the store call returned. The parent SIGKILLs the child a random delay after its first report,
// then opens the file with the real file store and demands the last reported value or the
// one after it (the write in flight may or may not have landed), with nothing to repair.
//
// The writer is a parameter so a known-bad writer can be run through the same rounds and
// prove the check catches it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/prefs/pref_store.h"

namespace vantage::testing {

using WriterFactory = std::function<std::unique_ptr<PrefStore>(const std::string& path)>;

struct CrashRunOptions {
  int rounds = 300;
  int max_delay_microseconds = 20000;
  std::uint32_t seed = 20261222;
  bool stop_at_first_failure = false;
};

struct CrashRunResult {
  int rounds = 0;
  int failures = 0;
  std::int64_t acknowledged_writes = 0;  // over all rounds: shows the kills hit busy writers
  int rounds_with_writes = 0;
  int rounds_in_flight_landed = 0;  // the kill hit after the write but before its report
  std::string first_failure;  // what the first failing round found, for the test message
};

inline constexpr const char* kCrashCounterKey = "crash.counter";

CrashRunResult RunCrashRounds(const std::string& path, const WriterFactory& make_writer,
                              const CrashRunOptions& options);

// The control: rewrites the file in place (truncate, then write) with no temporary file,
// no rename and no fsync, in the format the real store reads.
std::unique_ptr<PrefStore> MakeNaiveInPlaceWriter(const std::string& path);

}  // namespace vantage::testing
