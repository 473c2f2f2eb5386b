// A write that returned must survive the process being killed at any instant. The naive
// writer runs through the same rounds to prove the rounds can see a torn save at all.
#include <gtest/gtest.h>

#include "crash_harness.h"
#include "temp_folder.h"

namespace vantage {
namespace {

TEST(PrefStoreCrash, KilledWriterNeverLosesAnAcknowledgedValue) {
  testing::TempFolder folder;
  const testing::CrashRunResult result = testing::RunCrashRounds(
      folder.File("prefs.txt"), [](const std::string& path) { return OpenFilePrefStore(path); },
      testing::CrashRunOptions{});
  EXPECT_EQ(result.failures, 0) << result.first_failure;
  EXPECT_EQ(result.rounds, 300);
  // Every kill lands after at least one acknowledged write, so every round tests something.
  EXPECT_EQ(result.rounds_with_writes, result.rounds)
      << result.acknowledged_writes << " writes acknowledged in all";
  RecordProperty("rounds_with_writes", result.rounds_with_writes);
  RecordProperty("rounds_in_flight_landed", result.rounds_in_flight_landed);
  RecordProperty("acknowledged_writes", std::to_string(result.acknowledged_writes));
}

TEST(PrefStoreCrash, HarnessCatchesANaiveInPlaceWriter) {
  testing::TempFolder folder;
  testing::CrashRunOptions options;
  options.stop_at_first_failure = true;
  const testing::CrashRunResult result = testing::RunCrashRounds(
      folder.File("prefs.txt"), testing::MakeNaiveInPlaceWriter, options);
  EXPECT_GT(result.failures, 0) << "the harness let a truncate-and-write writer through "
                                << result.rounds << " kills";
  RecordProperty("rounds_to_catch_naive_writer", result.rounds);
}

}  // namespace
}  // namespace vantage
