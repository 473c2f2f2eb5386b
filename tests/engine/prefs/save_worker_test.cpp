// The file store with its writes on a worker: the game's thread never waits for the disk,
// saves land in order with the newest content winning, failures still reach status() and
// the log (on the game's thread), and nothing asked for is lost when the store goes away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/prefs/pref_file_format.h"
#include "engine/prefs/pref_store.h"
#include "temp_folder.h"

namespace vantage {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SaveWorkerTest : public ::testing::Test {
 protected:
  std::unique_ptr<PrefStore> Open(SaveWrites writes = SaveWrites::kOnWorker) {
    return OpenFilePrefStore(
        path_,
        [this](const std::string& line) {
          log_.push_back(line);
          if (std::this_thread::get_id() != test_thread_) ++lines_off_thread_;
        },
        writes);
  }
  std::int32_t CoinsOnDisk() const { return OpenFilePrefStore(path_)->GetInt("coins", -1); }

  testing::TempFolder folder_;
  std::string path_ = folder_.File("save/prefs.txt");
  std::vector<std::string> log_;
  std::thread::id test_thread_ = std::this_thread::get_id();
  int lines_off_thread_ = 0;
};

// A FIFO where the temporary file goes holds the worker inside its first save for as long
// as the test wants: opening it waits for a reader, and a save larger than the pipe waits
// for the reader to drain it. Flushing a FIFO then fails, so that save is also a failed one.
TEST_F(SaveWorkerTest, WhileADiskWriteIsStuckTheGameGoesOnAndOnlyTheNewestSaveLandsAfterIt) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "the browser build has no threads: its saves are written by the caller, so no "
                  "write can be stuck behind the game (nor a reader thread drain a FIFO)";
#endif
  auto store = Open();
  ASSERT_EQ(::mkfifo((path_ + ".tmp").c_str(), 0600), 0);
  const std::string big(256 * 1024, 'x');  // far more than a pipe holds
  store->SetString("big", big);
  const int reader = ::open((path_ + ".tmp").c_str(), O_RDONLY);  // returns once the worker is in
  ASSERT_GE(reader, 0);

  const auto start = std::chrono::steady_clock::now();
  for (int coins = 1; coins <= 5; ++coins) store->SetInt("coins", coins);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(200)) << "the changes waited for the stuck write";
  EXPECT_EQ(store->GetInt("coins"), 5);
  EXPECT_EQ(store->status().saves_landed, 0u);

  std::string first_save;
  char buffer[65536];
  for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) first_save.append(buffer, got);
  ::close(reader);
  std::map<std::string, PrefValue> entries;
  std::string damage;
  ASSERT_TRUE(DecodePrefFile(first_save, entries, damage)) << damage;
  EXPECT_EQ(entries, (std::map<std::string, PrefValue>{{"big", big}})) << "saves start in the order asked";

  store->WaitForSaves();
  const PrefStoreStatus status = store->status();
  EXPECT_EQ(status.failed_saves, 1);
  EXPECT_EQ(status.saves_landed, 1u) << "the four saves asked for meanwhile are one write";
  EXPECT_EQ(status.save_problem, "") << "the save that landed cleared the problem";
  EXPECT_EQ(status.landed_checksum, Crc32(testing::ReadFileBytes(path_)));
  EXPECT_EQ(CoinsOnDisk(), 5);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_THAT(log_[0], HasSubstr("cannot flush"));
  EXPECT_EQ(lines_off_thread_, 0) << "the logger is only called on the game's thread";
}

// The same failing disks as the store on the caller's thread, told the same way once the
// worker is done.
struct FailingDisk {
  const char* name;
  void (*break_it)(const std::string& path);
  void (*mend_it)(const std::string& path);
  const char* problem;
};

TEST_F(SaveWorkerTest, AFailedSaveIsReportedAndTheNextChangeRetriesIt) {
  const std::vector<FailingDisk> disks = {
      {"a folder in the way of the temporary file",
       [](const std::string& p) { std::filesystem::create_directory(p + ".tmp"); },
       [](const std::string& p) { std::filesystem::remove(p + ".tmp"); }, "cannot create"},
      {"the save folder gone",
       [](const std::string& p) { std::filesystem::remove_all(std::filesystem::path(p).parent_path()); },
       [](const std::string& p) { std::filesystem::create_directory(std::filesystem::path(p).parent_path()); },
       "cannot create"},
  };
  for (const FailingDisk& disk : disks) {
    SCOPED_TRACE(disk.name);
    std::filesystem::remove_all(folder_.File("save"));
    log_.clear();
    auto store = Open();
    store->SetInt("coins", 10);
    store->WaitForSaves();
    disk.break_it(path_);
    store->SetInt("coins", 20);
    store->WaitForSaves();
    PrefStoreStatus status = store->status();
    EXPECT_EQ(status.failed_saves, 1);
    EXPECT_THAT(status.save_problem, HasSubstr("Progress is not being saved: " + std::string(disk.problem)));
    EXPECT_EQ(status.saves_landed, 1u);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_THAT(log_[0], HasSubstr("could not save " + path_));
    EXPECT_EQ(store->GetInt("coins"), 20) << "the value in play survives";

    disk.mend_it(path_);
    log_.clear();
    store->SetInt("coins", 20);  // unchanged, but the disk is behind
    store->WaitForSaves();
    status = store->status();
    EXPECT_EQ(status.save_problem, "");
    EXPECT_EQ(status.saves_landed, 2u);
    EXPECT_THAT(log_, IsEmpty());
    EXPECT_EQ(CoinsOnDisk(), 20);
    EXPECT_EQ(lines_off_thread_, 0);
  }
}

TEST_F(SaveWorkerTest, DestroyingTheStoreWritesWhatWasAskedForFirst) {
  {
    auto store = Open();
    for (int coins = 1; coins <= 300; ++coins) store->SetInt("coins", coins);
    store->DeleteKey("never-there");
    store->SetString("name", "last");
  }
  auto store = Open();
  EXPECT_EQ(store->GetInt("coins"), 300);
  EXPECT_EQ(store->GetString("name"), "last");
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
}

TEST_F(SaveWorkerTest, AcknowledgedSavesAreOnDiskAndNeverOlderThanTheLastOne) {
  // What the kill test holds the game to, checked from inside: whenever status() counts a
  // new save, the file already holds that save or a newer one.
  auto store = Open();
  std::uint64_t seen = 0;
  std::int32_t acknowledged = 0;
  for (int coins = 1; coins <= 200; ++coins) {
    store->SetInt("coins", coins);
    const PrefStoreStatus status = store->status();
    if (status.saves_landed == seen) continue;
    seen = status.saves_landed;
    std::map<std::string, PrefValue> entries;
    std::string damage;
    ASSERT_TRUE(DecodePrefFile(testing::ReadFileBytes(path_), entries, damage)) << damage;
    const std::int32_t on_disk = std::get<std::int32_t>(entries.at("coins"));
    EXPECT_GE(on_disk, acknowledged) << "a save rolled back";
    acknowledged = on_disk;
  }
  store->WaitForSaves();
  EXPECT_EQ(store->status().landed_checksum, Crc32(testing::ReadFileBytes(path_)));
  EXPECT_EQ(CoinsOnDisk(), 200);
}

}  // namespace
}  // namespace vantage
