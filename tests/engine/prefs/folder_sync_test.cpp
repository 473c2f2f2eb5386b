// The browser's save: a file store in a folder that lasts only once a sync has copied it.
// The fake sync here copies the folder's files when it starts and makes them "last" when the
// test finishes it, as IndexedDB does; a reload is a new store over what lasted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/prefs/idb_pref_sync.h"
#include "engine/prefs/pref_store.h"
#include "temp_folder.h"

namespace vantage {
namespace {

using ::testing::HasSubstr;

using Files = std::map<std::string, std::string>;

// Keys are bare file names and subfolders are skipped. The existence check matters because
// directory_iterator throws on a missing folder, while a missing folder here simply counts as
// empty.
Files ReadFolder(const std::string& folder) {
  Files files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = testing::ReadFileBytes(entry.path().string());
  }
  return files;
}

// Lets a test move time by hand. A change saved through a store from Open() queues a Sync,
// Finish() ends the oldest one, and Reload() rebuilds the folder from lasting_ alone. The callback
// in Open() captures this, so stores must not outlive the fixture.
class FolderSyncTest : public ::testing::Test {
 protected:
  struct Sync {
    Files copied;
    std::function<void(const std::string&)> done;
  };

  std::unique_ptr<PrefStore> Open() {
    return WithFolderSync(OpenFilePrefStore(folder_ + "/save.prefs"),
                          [this](std::function<void(const std::string&)> done) {
                            // Checked before the increment: the first start sees in_flight_ at 0
                            // and counts nothing, while a second start before any Finish() would
                            // see 1 and raise overlapping_.
                            if (in_flight_ > 0) ++overlapping_;
                            ++in_flight_;
                            // The folder is read at the start of the sync, so whatever is written
                            // while it runs is not in this copy and needs another sync.
                            syncs_.push_back({ReadFolder(folder_), std::move(done)});
                          });
  }

  // Ends the oldest sync still running.
  void Finish(const std::string& error = "") {
    // A failed ASSERT returns from Finish() only; the calling test runs on.
    ASSERT_FALSE(syncs_.empty());
    // Taken out of syncs_ before done runs, because done may start the next sync at once, and that
    // push_back would disturb an element still in use. in_flight_ drops first for the same reason,
    // or the follow-up would count as overlapping.
    Sync sync = std::move(syncs_.front());
    syncs_.erase(syncs_.begin());
    --in_flight_;
    // Replaced whole rather than merged, so a file gone from the folder is gone here too. On an
    // error the previous copy stays.
    if (error.empty()) lasting_ = sync.copied;
    sync.done(error);
  }

  // What a reload of the page finds: the folder as the last finished sync stored it.
  std::unique_ptr<PrefStore> Reload() {
    // Emptied first, so that nothing written but never synced survives the reload.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    for (const auto& [name, bytes] : lasting_) testing::WriteFileBytes(folder_ + "/" + name, bytes);
    // Running syncs are dropped without calling done, and in_flight_ must return to 0 with them or
    // the next sync would look like an overlap.
    syncs_.clear();
    in_flight_ = 0;
    return Open();
  }

  testing::TempFolder temp_;
  // Built from temp_, which therefore has to be declared above it.
  std::string folder_ = temp_.File("save");
  std::vector<Sync> syncs_;
  Files lasting_;
  int in_flight_ = 0;
  int overlapping_ = 0;
};

TEST_F(FolderSyncTest, EachSaveIsSyncedAndCountsAsLandedOnlyOnceTheSyncEnds) {
  auto store = Open();
  EXPECT_TRUE(syncs_.empty()) << "a first start with nothing to save syncs nothing";
  store->SetInt("coins", 150);
  ASSERT_EQ(syncs_.size(), 1u);
  EXPECT_EQ(store->status().saves_landed, 0u) << "not in lasting storage yet";
  Finish();
  EXPECT_EQ(store->status().saves_landed, 1u);
  EXPECT_NE(store->status().landed_checksum, 0u);

  store->SetInt("coins", 150);  // unchanged: nothing new in the folder
  EXPECT_TRUE(syncs_.empty());
  EXPECT_EQ(Reload()->GetInt("coins"), 150);
}

TEST_F(FolderSyncTest, SavesDuringASyncGetOneMoreSyncNeverTwoAtOnce) {
  auto store = Open();
  store->SetInt("coins", 1);
  store->SetInt("coins", 2);
  store->SetInt("coins", 3);
  store->SetString("rifles", "11");
  ASSERT_EQ(syncs_.size(), 1u) << "later saves wait for the running sync";
  Finish();
  // This one was started from inside Finish(), by done, and its copy already holds coins 3 and
  // rifles 11.
  ASSERT_EQ(syncs_.size(), 1u) << "one more sync covers every save made meanwhile";
  EXPECT_EQ(store->status().saves_landed, 1u);
  Finish();
  EXPECT_TRUE(syncs_.empty());
  EXPECT_EQ(overlapping_, 0);
  // Saves are counted, not syncs: 1 from the first sync and 3 from the second, for coins 2, coins
  // 3 and rifles.
  EXPECT_EQ(store->status().saves_landed, 4u);

  auto reloaded = Reload();
  EXPECT_EQ(reloaded->GetInt("coins"), 3);
  EXPECT_EQ(reloaded->GetString("rifles"), "11");
}

TEST_F(FolderSyncTest, AFailedSyncIsToldToThePlayerAndRetriedWithTheNextSave) {
  auto store = Open();
  store->SetInt("coins", 10);
  Finish();
  store->SetInt("coins", 20);
  Finish("QuotaExceededError");
  EXPECT_EQ(store->status().failed_saves, 1);
  EXPECT_THAT(store->status().save_problem, HasSubstr("Progress is not being saved"));
  EXPECT_THAT(store->status().save_problem, HasSubstr("QuotaExceededError"));
  EXPECT_EQ(store->status().saves_landed, 1u) << "the failed save never landed";
  EXPECT_TRUE(syncs_.empty()) << "a failure is not retried in a loop";

  store->SetInt("coins", 30);
  // Each sync copies the whole folder, so one success makes up for the failed one and clears the
  // problem.
  Finish();
  EXPECT_EQ(store->status().save_problem, "");
  EXPECT_EQ(Reload()->GetInt("coins"), 30);
}

TEST_F(FolderSyncTest, RepairsMadeAtOpenAreSyncedSoTheDamagedCopyLastsToo) {
  {
    auto store = Open();
    store->SetInt("coins", 500);
    Finish();
    // The second save is needed so that 500 becomes the backup the store falls back to below.
    store->SetInt("coins", 600);
    Finish();
  }
  lasting_["save.prefs"] = "not a save at all";
  auto store = Reload();
  EXPECT_EQ(store->GetInt("coins"), 500) << "played on from the backup";
  ASSERT_EQ(syncs_.size(), 1u) << "the repaired folder is synced at once";
  Finish();
  // count() comes before operator[], which would insert an empty entry and hide a missing file.
  EXPECT_EQ(lasting_.count("save.prefs.damaged"), 1u);
  EXPECT_EQ(lasting_["save.prefs.damaged"], "not a save at all");
  EXPECT_THAT(store->status().open_problem, HasSubstr("playing on from its backup"));
}

TEST_F(FolderSyncTest, ASyncEndingAfterTheStoreIsGoneIsHarmless) {
  auto store = Open();
  store->SetInt("coins", 1);
  // done is still held in syncs_ and is called by Finish() after the store it reports to has been
  // destroyed.
  store.reset();
  Finish();
  EXPECT_EQ(Reload()->GetInt("coins"), 1);
}

TEST_F(FolderSyncTest, ASyncThatEndsAtOnceOrThrowsKeepsTheQueueWorking) {
  int started = 0;
  bool fail = true;
  auto store = WithFolderSync(OpenFilePrefStore(folder_ + "/save.prefs"),
                              [&](std::function<void(const std::string&)> done) {
                                ++started;
                                // Leaves without ever calling done, so the exception itself has to
                                // end the sync as a failure; otherwise later saves would wait for
                                // it forever.
                                if (fail) throw std::runtime_error("no storage in this browser");
                                done("");
                              });
  store->SetInt("coins", 1);
  EXPECT_THAT(store->status().save_problem, HasSubstr("no storage in this browser"));
  fail = false;
  store->SetInt("coins", 2);
  store->SetInt("coins", 3);
  EXPECT_EQ(started, 3);
  // The save whose sync threw is counted as well once a later sync succeeds.
  EXPECT_EQ(store->status().saves_landed, 3u);
  EXPECT_EQ(store->status().save_problem, "");
}

}  // namespace
}  // namespace vantage
