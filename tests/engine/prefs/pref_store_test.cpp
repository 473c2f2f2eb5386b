// The contract every store keeps, run against the memory store and the file store alike so
// the game cannot tell them apart.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "engine/prefs/pref_store.h"
#include "temp_folder.h"

namespace vantage {
namespace {

// One way to open a store. writes matters only when on_disk is true, and its default lets the
// first two kinds below leave it out.
struct StoreKind {
  const char* name;
  bool on_disk;
  SaveWrites writes = SaveWrites::kOnCaller;
};

class PrefStoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  // For the file kinds a second call opens the same file again, which Check() relies on; for the
  // memory kind it gives a new, empty store.
  std::unique_ptr<PrefStore> Open() {
    if (!GetParam().on_disk) return MakeMemoryPrefStore();
    return OpenFilePrefStore(folder_.File("prefs.txt"),
                             [this](const std::string& line) { log_ += line + "\n"; }, GetParam().writes);
  }
  // Each case also reopens what it wrote: a worker must have put the same on disk.
  void Check(std::unique_ptr<PrefStore> store) {
    // A memory store has nothing to reopen, so there is nothing to compare.
    if (!GetParam().on_disk) return;
    // The order matters: take the snapshot, destroy the store so that a worker's outstanding
    // writes finish, then reopen. Check() takes the store by value, so the test has given it up by
    // then.
    const auto in_play = store->Snapshot();
    store.reset();
    EXPECT_EQ(Open()->Snapshot(), in_play);
  }
  // Runs after the test body, so it also covers lines logged while Check() closed and reopened the
  // store.
  void TearDown() override { EXPECT_EQ(log_, "") << "a healthy store has nothing to report"; }

  testing::TempFolder folder_;
  std::string log_;
};

TEST_P(PrefStoreContract, AbsentKeysReadAsTheFallback) {
  auto store = Open();
  EXPECT_FALSE(store->HasKey("ZR_TotalCoins"));
  EXPECT_EQ(store->GetInt("ZR_TotalCoins"), 0);
  EXPECT_EQ(store->GetInt("ZR_GunSelected", 1), 1);
  EXPECT_EQ(store->GetString("Gun5unlocked"), "");
  EXPECT_EQ(store->GetString("ZR_GunUnlocked", "10000000000000000000"), "10000000000000000000");
  // The lookups above must not have stored their fallbacks.
  EXPECT_TRUE(store->Snapshot().empty());
  Check(std::move(store));
}

TEST_P(PrefStoreContract, ValuesRoundTripIncludingIntegerLimits) {
  auto store = Open();
  store->SetInt("min", INT32_MIN);
  store->SetInt("max", INT32_MAX);
  store->SetInt("zero", 0);
  store->SetString("flag", "true");
  store->SetString("empty", "");
  // Each fallback differs from the stored value, so a lost value shows: a missing zero would read
  // as 7 and a missing empty string as "x".
  EXPECT_EQ(store->GetInt("min", 7), INT32_MIN);
  EXPECT_EQ(store->GetInt("max", 7), INT32_MAX);
  EXPECT_EQ(store->GetInt("zero", 7), 0);
  EXPECT_EQ(store->GetString("flag", "x"), "true");
  EXPECT_EQ(store->GetString("empty", "x"), "");
  EXPECT_TRUE(store->HasKey("empty"));
  const std::map<std::string, PrefValue> expected = {
      {"empty", std::string()}, {"flag", std::string("true")}, {"max", INT32_MAX},
      {"min", INT32_MIN},       {"zero", 0}};
  EXPECT_EQ(store->Snapshot(), expected);
  Check(std::move(store));
}

TEST_P(PrefStoreContract, EachKindReplacesTheOtherAndReadsOfTheOtherKindFallBack) {
  auto store = Open();
  store->SetInt("k", 5);
  // There is no conversion between kinds: the integer 5 is not read as "5", and the key counts as
  // absent for the other kind.
  EXPECT_EQ(store->GetString("k", "fallback"), "fallback");
  store->SetString("k", "five");
  EXPECT_EQ(store->GetString("k"), "five");
  EXPECT_EQ(store->GetInt("k", -1), -1);
  store->SetInt("k", 6);
  EXPECT_EQ(store->GetInt("k"), 6);
  EXPECT_EQ(store->GetString("k", "fallback"), "fallback");
  // One entry after three writes, not one for each kind.
  EXPECT_EQ(store->Snapshot().size(), 1u);
  Check(std::move(store));
}

TEST_P(PrefStoreContract, DeleteRemovesOnlyThatKey) {
  auto store = Open();
  store->SetInt("a", 1);
  store->SetString("b", "2");
  store->DeleteKey("a");
  // Deleting an absent key changes nothing, and for the file kinds TearDown() also requires that
  // it logs nothing.
  store->DeleteKey("never-there");
  EXPECT_FALSE(store->HasKey("a"));
  EXPECT_EQ(store->GetInt("a", 9), 9);
  EXPECT_EQ(store->GetString("b"), "2");
  Check(std::move(store));
}

// GoogleTest puts the name into the test's name, so it must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Stores, PrefStoreContract,
                         ::testing::Values(StoreKind{"Memory", false}, StoreKind{"File", true},
                                           StoreKind{"FileWithWorker", true, SaveWrites::kOnWorker}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vantage
