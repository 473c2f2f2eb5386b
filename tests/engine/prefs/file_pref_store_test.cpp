// What only the file store promises: changes outlive the process, damage falls back to the
// backup, and failing disks are reported without losing the value in play.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/prefs/pref_file_format.h"
#include "engine/prefs/pref_store.h"
#include "temp_folder.h"

namespace vantage {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Opening the same path again plays the part of a restart. Stores opened through Open() report
// into log_, which keeps growing across reopens, so a test clears it before judging a later open.
// Direct OpenFilePrefStore(path_) calls leave log_ alone.
class FilePrefStoreTest : public ::testing::Test {
 protected:
  // path_ is read at the call, so a test may point it elsewhere first. The callback holds `this`;
  // the store must not outlive the fixture, which holds for locals of a test body.
  std::unique_ptr<PrefStore> Open() {
    return OpenFilePrefStore(path_, [this](const std::string& line) { log_.push_back(line); });
  }
  std::string LogText() const {
    std::string text;
    for (const auto& line : log_) text += line + "\n";
    return text;
  }
  bool Exists(const std::string& file) const { return std::filesystem::exists(file); }

  // Declared before path_, whose initializer calls folder_.File(): members are initialized in
  // declaration order.
  testing::TempFolder folder_;
  std::string path_ = folder_.File("save/prefs.txt");  // the folder is made on open
  std::vector<std::string> log_;
};

// The inner scope destroys the first store, so the second one can only know what reached the disk.
TEST_F(FilePrefStoreTest, ReopenReadsWhatWasWrittenAndLeavesNoTemporaryFiles) {
  {
    auto store = Open();
    store->SetInt("ZR_TotalCoins", 1250);
    store->SetString("ZR_GunUnlocked", "10001000000000000000");
    store->SetInt("gone", 3);
    store->DeleteKey("gone");
    store->SetString("retyped", "text");
    store->SetInt("retyped", 4);
  }
  auto store = Open();
  // The whole map is compared, so a deleted "gone" that came back, or a "retyped" still holding
  // its text, fails as surely as a lost value.
  const std::map<std::string, PrefValue> expected = {
      {"ZR_GunUnlocked", std::string("10001000000000000000")},
      {"ZR_TotalCoins", 1250},
      {"retyped", 4}};
  EXPECT_EQ(store->Snapshot(), expected);
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_FALSE(Exists(path_ + ".tmp"));
  EXPECT_FALSE(Exists(path_ + ".bak.new"));
  EXPECT_TRUE(Exists(path_ + ".bak"));
}

TEST_F(FilePrefStoreTest, OddKeysAndValuesSurviveAReopen) {
  std::string every_byte;
  // The counter is an int because a char could not reach 256 and the loop would never end.
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  // Strings with embedded NULs carry explicit lengths, since a plain literal would stop at the
  // first NUL: "nul\0inside" is 3 + 1 + 6 = 10 bytes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "empty key"},
      {"empty value", ""},
      {"new\nline", "line one\nline two\n"},
      {"tab\tkey", "\t"},
      {"carriage\r", "\r\n"},
      {"  spaces  ", " "},
      {"back\\slash", "\\x41 is not an escape here \\\\"},
      {"unicode schön", "狙撃 ünïcødé 🎯"},
      {std::string("nul\0inside", 10), std::string("\0\0", 2)},
      {"every byte", every_byte},
      {"looks like an entry", "i other 5\ns more text"},
      {"long", std::string(100000, 'x')},
  };
  {
    auto store = Open();
    for (const auto& [key, value] : cases) store->SetString(key, value);
    // A key with a newline and a byte that is not valid UTF-8, on an integer entry this time; the
    // table above covers only strings.
    store->SetInt(std::string("\xff\n", 2), -7);
  }
  auto store = Open();
  for (const auto& [key, value] : cases) {
    EXPECT_TRUE(store->HasKey(key)) << "key: " << key;
    // "missing" equals none of the values in the table, so a lost entry cannot pass as a stored
    // one, not even the empty value.
    EXPECT_EQ(store->GetString(key, "missing"), value) << "key: " << key;
  }
  EXPECT_EQ(store->GetInt(std::string("\xff\n", 2)), -7);
  EXPECT_THAT(log_, IsEmpty());
}

// Two generations on disk: the backup holds coins 100, the main file coins 200.
class DamagedSaveTest : public FilePrefStoreTest {
 protected:
  // The third change moves the state after the second into the backup: main ends with coins 200,
  // backup with coins 100, both with name "first". Different coins let a test tell which file was
  // read. The store is closed before the test body touches the files.
  void SetUp() override {
    auto store = Open();
    store->SetInt("coins", 100);
    store->SetString("name", "first");
    store->SetInt("coins", 200);
  }
};

// One way to ruin the main file. The name becomes part of the test's name, so it must be unique
// and use only letters, digits and underscores; the test body also compares it with "Deleted".
struct Damage {
  const char* name;
  std::function<void(const std::string& path)> apply;
  const char* reason;  // what the log must say about the main file
};

// Flips one bit and keeps the file's length. The offset counts from 1 for the last byte and must
// lie between 1 and the file size. The same flip applied twice restores the original.
void FlipByteAt(const std::string& path, std::size_t offset_from_end) {
  std::string bytes = testing::ReadFileBytes(path);
  bytes[bytes.size() - offset_from_end] ^= 0x04;
  testing::WriteFileBytes(path, bytes);
}

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages = {
      {"TruncatedToHalf",
       [](const std::string& p) {
         const std::string bytes = testing::ReadFileBytes(p);
         testing::WriteFileBytes(p, bytes.substr(0, bytes.size() / 2));
       },
       "damaged"},
      {"Emptied", [](const std::string& p) { testing::WriteFileBytes(p, ""); }, "empty"},
      {"ByteFlippedInBody", [](const std::string& p) { FlipByteAt(p, 3); }, "checksum"},
      {"ByteFlippedInHeaderChecksum",
       [](const std::string& p) {
         // The checksum ends the header line, so the byte just before the first newline belongs to
         // it; the body stays intact.
         std::string bytes = testing::ReadFileBytes(p);
         bytes[bytes.find('\n') - 1] ^= 0x01;
         testing::WriteFileBytes(p, bytes);
       },
       "checksum"},
      {"GarbageAppended",
       [](const std::string& p) { testing::WriteFileBytes(p, testing::ReadFileBytes(p) + "x\n"); },
       "truncated or torn"},
      {"ReplacedByOtherText",
       [](const std::string& p) { testing::WriteFileBytes(p, "coins=300\n"); },
       "bad header"},
      {"FutureVersion",
       [](const std::string& p) {
         // The version follows the first word of the header, so the first " 1 " in the file is the
         // version field. The replacement has the same length, leaving everything else in place.
         std::string bytes = testing::ReadFileBytes(p);
         bytes.replace(bytes.find(" 1 "), 3, " 9 ");
         testing::WriteFileBytes(p, bytes);
       },
       "version 9"},
      {"ReplacedByAFolder",
       [](const std::string& p) {
         // The file has to go first, because create_directory does not replace an existing file.
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
       },
       "not a regular file"},
      {"Deleted", [](const std::string& p) { std::filesystem::remove(p); }, "missing"},
  };
  return damages;
}

class DamagedMainFile : public DamagedSaveTest, public ::testing::WithParamInterface<Damage> {};

// Runs once per entry of Damages(), each on fresh files from SetUp. The first open must restore
// coins 100 and repair the main file; the second must read the same value without a word in the
// log.
TEST_P(DamagedMainFile, FallsBackToTheBackupLogsAndRepairs) {
  GetParam().apply(path_);
  {
    auto store = Open();
    EXPECT_EQ(store->GetInt("coins"), 100);
    EXPECT_EQ(store->GetString("name"), "first");
    // ASSERT rather than EXPECT: going on with an empty log would index past its end.
    ASSERT_FALSE(log_.empty());
    EXPECT_THAT(log_[0], HasSubstr(GetParam().reason));
    EXPECT_THAT(LogText(), HasSubstr("restored 2 entries from the backup"));
    EXPECT_THAT(LogText(), HasSubstr("repaired"));
    EXPECT_THAT(store->status().open_problem, HasSubstr("playing on from its backup"));
  }
  // A deleted file leaves nothing to set aside, so this case alone expects no kept copy.
  if (std::string(GetParam().name) != "Deleted") {
    EXPECT_TRUE(Exists(path_ + ".damaged")) << "the bad file is kept for inspection";
  }
  log_.clear();
  auto store = Open();
  EXPECT_EQ(store->GetInt("coins"), 100);
  EXPECT_THAT(log_, IsEmpty()) << "the repair is on disk, so the next start is clean";
}

// The generator puts the damage's name in place of an index, so a failure reads as .../Emptied
// rather than .../1.
INSTANTIATE_TEST_SUITE_P(Damages, DamagedMainFile, ::testing::ValuesIn(Damages()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// One log line has to explain both files, which is why the three checks all look at log_[0]. The
// later change shows that an empty start does not block saving.
TEST_F(DamagedSaveTest, BothFilesDamagedStartsEmptyLogsBothAndSavesAgain) {
  testing::WriteFileBytes(path_, "vantage-prefs 1 5 00000000\nhello");
  testing::WriteFileBytes(path_ + ".bak", "");
  {
    auto store = Open();
    EXPECT_TRUE(store->Snapshot().empty());
    ASSERT_FALSE(log_.empty());
    EXPECT_THAT(log_[0], HasSubstr(path_ + " is damaged (the checksum"));
    EXPECT_THAT(log_[0], HasSubstr("backup " + path_ + ".bak is damaged too (the file is empty)"));
    EXPECT_THAT(log_[0], HasSubstr("starting with empty preferences"));
    store->SetInt("coins", 5);
  }
  log_.clear();
  auto store = Open();
  EXPECT_EQ(store->GetInt("coins"), 5);
  EXPECT_THAT(log_, IsEmpty());
}

// With the backup gone there is nothing to fall back on, and .damaged is already taken, so the bad
// save must go to .damaged.2 and leave the earlier file as it was.
TEST_F(DamagedSaveTest, UnusableSaveWithoutBackupIsKeptBesideEarlierDamageAndNeverWrittenOver) {
  const std::string progress = testing::ReadFileBytes(path_);
  std::filesystem::remove(path_ + ".bak");
  testing::WriteFileBytes(path_ + ".damaged", "found last week");
  FlipByteAt(path_, 3);
  auto store = Open();
  EXPECT_TRUE(store->Snapshot().empty());
  EXPECT_THAT(store->status().open_problem, HasSubstr("progress starts over"));
  EXPECT_THAT(store->status().open_problem, HasSubstr("kept as prefs.txt.damaged.2"));
  store->SetInt("coins", 1);
  EXPECT_EQ(testing::ReadFileBytes(path_ + ".damaged"), "found last week");
  // Undoes FlipByteAt(path_, 3) by flipping the same bit again, so the kept file can be compared
  // with the bytes read before the damage. Offset and mask must match that helper.
  std::string kept = testing::ReadFileBytes(path_ + ".damaged.2");
  kept[kept.size() - 3] ^= 0x04;
  EXPECT_EQ(kept, progress) << "the damaged save is kept byte for byte";
  EXPECT_EQ(OpenFilePrefStore(path_)->GetInt("coins"), 1);
}

TEST_F(DamagedSaveTest, UnusableSaveThatCannotBeMovedAsideBlocksSavingUntilItCan) {
  std::filesystem::remove(path_);
  std::filesystem::create_directory(path_);  // unreadable as a save, whoever runs the game
  testing::WriteFileBytes(path_ + "/inside", "the player's own file");
  testing::WriteFileBytes(path_ + ".damaged", "");
  // Occupies the numbered names up to 20; numbering starts at 2 because the first kept file has no
  // number. With all of them taken, the folder cannot be moved aside.
  for (int n = 2; n <= 20; ++n) testing::WriteFileBytes(path_ + ".damaged." + std::to_string(n), "");
  auto store = Open();
  EXPECT_EQ(store->GetInt("coins"), 100) << "play goes on from the backup";
  EXPECT_THAT(store->status().open_problem, HasSubstr("nothing is saved until it can be"));
  store->SetInt("coins", 300);
  EXPECT_EQ(store->status().failed_saves, 1);
  EXPECT_THAT(store->status().save_problem, HasSubstr("cannot be moved aside"));
  EXPECT_EQ(testing::ReadFileBytes(path_ + "/inside"), "the player's own file");

  // Freeing a single name in the middle is enough: the next change, on the same open store, moves
  // the folder there and then saves 400.
  std::filesystem::remove(path_ + ".damaged.7");
  store->SetInt("coins", 400);
  EXPECT_EQ(store->status().save_problem, "");
  EXPECT_EQ(testing::ReadFileBytes(path_ + ".damaged.7/inside"), "the player's own file");
  EXPECT_EQ(OpenFilePrefStore(path_)->GetInt("coins"), 400);
}

TEST_F(DamagedSaveTest, UnreadableSaveIsKeptNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  ::chmod(path_.c_str(), 0);
  auto store = Open();
  EXPECT_EQ(store->GetInt("coins"), 100);
  store->SetInt("coins", 300);
  ::chmod((path_ + ".damaged").c_str(), 0600);
  // The file moved aside kept its mode of 0, hence the chmod before it can be read. It still holds
  // 200, while the new main file holds 300.
  EXPECT_EQ(OpenFilePrefStore(path_ + ".damaged")->GetInt("coins"), 200);
  EXPECT_EQ(OpenFilePrefStore(path_)->GetInt("coins"), 300);
}

// Differs from the "Deleted" damage in that the backup is bad as well, so nothing can be restored.
TEST_F(DamagedSaveTest, MainMissingAndBackupDamagedStartsEmpty) {
  std::filesystem::remove(path_);
  FlipByteAt(path_ + ".bak", 2);
  auto store = Open();
  EXPECT_TRUE(store->Snapshot().empty());
  ASSERT_FALSE(log_.empty());
  EXPECT_THAT(log_[0], HasSubstr("is missing and the backup"));
}

// Trace: 10 reaches the disk, 20 fails and lives only in memory, then setting 20 again writes it.
// A store that skipped every unchanged value would leave the disk at 10.
TEST_F(FilePrefStoreTest, FailedWriteIsLoggedKeepsTheValueAndIsRetriedByTheNextChange) {
  auto store = Open();
  store->SetInt("coins", 10);
  // A folder where the temporary file must go makes every save fail, as a full or
  // read-only disk would (permissions do not stop root, a folder does).
  std::filesystem::create_directory(path_ + ".tmp");
  store->SetInt("coins", 20);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_THAT(log_[0], HasSubstr("could not save " + path_));
  EXPECT_THAT(log_[0], HasSubstr("kept for this session"));
  EXPECT_EQ(store->status().failed_saves, 1);
  EXPECT_THAT(store->status().save_problem, HasSubstr("Progress is not being saved: cannot create"));
  EXPECT_EQ(store->GetInt("coins"), 20) << "the value in play survives the failed save";
  EXPECT_EQ(OpenFilePrefStore(path_)->GetInt("coins"), 10) << "the disk still has the old save";

  std::filesystem::remove(path_ + ".tmp");
  log_.clear();
  store->SetInt("coins", 20);  // unchanged value, but the disk is behind, so it is written
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_EQ(store->status().save_problem, "") << "a save that lands clears the problem";
  EXPECT_EQ(OpenFilePrefStore(path_)->GetInt("coins"), 20);
}

// A regular file sits where the parent folder should be, so creating the folder fails, even for
// root.
TEST_F(FilePrefStoreTest, UnusableFolderIsReportedAndTheStoreStillWorksInMemory) {
  testing::WriteFileBytes(folder_.File("not-a-folder"), "");
  path_ = folder_.File("not-a-folder/prefs.txt");
  auto store = Open();
  ASSERT_FALSE(log_.empty());
  EXPECT_THAT(log_[0], HasSubstr("cannot create the folder"));
  store->SetString("name", "kept");
  EXPECT_EQ(store->GetString("name"), "kept");
  EXPECT_THAT(log_.back(), HasSubstr("could not save"));
}

// The single log line comes from the three calls together; the two changes must not each repeat
// the report.
TEST_F(FilePrefStoreTest, EmptyPathIsReportedOnceAndWorksInMemory) {
  path_ = "";
  auto store = Open();
  store->SetInt("a", 1);
  store->SetInt("a", 2);
  EXPECT_EQ(store->GetInt("a"), 2);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_THAT(log_[0], HasSubstr("no save file"));
}

TEST_F(FilePrefStoreTest, OversizedFileIsRefusedWithoutReadingIt) {
  // No store has run yet to make the folder, and resize_file needs an existing file, so both are
  // created by hand.
  std::filesystem::create_directories(folder_.File("save"));
  testing::WriteFileBytes(path_, "");
  std::filesystem::resize_file(path_, kMaxPrefFileBytes + 1);  // sparse, so cheap
  auto store = Open();
  EXPECT_TRUE(store->Snapshot().empty());
  ASSERT_FALSE(log_.empty());
  EXPECT_THAT(log_[0], HasSubstr("larger than any save"));
  store->SetInt("coins", 1);
  EXPECT_EQ(OpenFilePrefStore(path_)->GetInt("coins"), 1) << "the next save replaces it";
  EXPECT_TRUE(Exists(path_ + ".damaged")) << "after moving it aside";
}

// Uses its own logger instead of Open(), because the callback has to throw. An exception escaping
// from the open or from SetInt would fail the test, and the value must still be readable
// afterwards.
TEST_F(FilePrefStoreTest, ThrowingLoggerDoesNotEscapeTheStore) {
  testing::WriteFileBytes(folder_.File("not-a-folder"), "");
  int calls = 0;
  auto store = OpenFilePrefStore(folder_.File("not-a-folder/prefs.txt"), [&](const std::string&) {
    ++calls;
    throw std::runtime_error("logger broke");
  });
  store->SetInt("a", 1);
  EXPECT_GE(calls, 2) << "both the open and the failed save were reported";
  EXPECT_EQ(store->GetInt("a"), 1);
}

}  // namespace
}  // namespace vantage
