// The preference store's costs: a durable write (the game writes on every coin change and
// menu visit) and a read (the game reads properties every time it needs them, no cache).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/prefs/pref_store.h"

namespace {

// A save shaped like the game's: a few dozen keys, one ownership string.
void FillLikeASave(vantage::PrefStore& store) {
  for (int gun = 1; gun <= 20; ++gun) store.SetInt("VideoForGun_" + std::to_string(gun), gun % 3);
  store.SetString("ZR_GunUnlocked", "10001000000000000000");
  store.SetInt("ZR_TotalCoins", 1200);
  store.SetInt("ZR_UnlockedLevel", 7);
  store.SetInt("QV_Sound", 1);
  store.SetString("Gun5unlocked", "true");
}

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantage-bench-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A store filled like a save in a new scratch folder, its problems gathered in `problems`;
// null, with the benchmark skipped, when no folder can be made.
std::unique_ptr<vantage::PrefStore> OpenFilledStore(benchmark::State& state, const ScratchFolder& folder,
                                                   std::string& problems, vantage::SaveWrites writes) {
  if (folder.path().empty()) {
    state.SkipWithError("cannot make a scratch folder");
    return nullptr;
  }
  auto store = vantage::OpenFilePrefStore(folder.path() + "/prefs.txt",
                                          [&problems](const std::string& line) { problems += line; }, writes);
  FillLikeASave(*store);
  return store;
}

void BM_FileSetIntDurable(benchmark::State& state) {
  ScratchFolder folder;
  std::string problems;
  auto store = OpenFilledStore(state, folder, problems, vantage::SaveWrites::kOnCaller);
  if (!store) return;
  std::int32_t coins = 0;
  for (auto _ : state) store->SetInt("ZR_TotalCoins", ++coins);  // a new value: a real write
  if (!problems.empty()) state.SkipWithError(problems.c_str());
}
BENCHMARK(BM_FileSetIntDurable)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same change as the game makes it: the store's worker does the flushes, so this is
// what the frame that saves pays. Budget: well under 1 ms (the durable write above is the
// figure it replaces). Every 64th change waits for the disk, so the worker keeps up as
// it does in play, where saves are seconds apart; the waits are not timed.
void BM_FileSetIntOnWorker(benchmark::State& state) {
  ScratchFolder folder;
  std::string problems;
  auto store = OpenFilledStore(state, folder, problems, vantage::SaveWrites::kOnWorker);
  if (!store) return;
  store->WaitForSaves();
  const std::uint64_t landed_before = store->status().saves_landed;
  std::int32_t coins = 0;
  for (auto _ : state) {
    store->SetInt("ZR_TotalCoins", ++coins);
    if (coins % 64 == 0) {
      state.PauseTiming();
      store->WaitForSaves();
      state.ResumeTiming();
    }
  }
  store->WaitForSaves();
  state.counters["landed"] = static_cast<double>(store->status().saves_landed - landed_before);
  if (store->GetInt("ZR_TotalCoins") != coins || vantage::OpenFilePrefStore(folder.path() + "/prefs.txt")
                                                         ->GetInt("ZR_TotalCoins") != coins)
    state.SkipWithError("the last change did not reach the disk");
  if (!problems.empty()) state.SkipWithError(problems.c_str());
}
BENCHMARK(BM_FileSetIntOnWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FileGetInt(benchmark::State& state) {
  ScratchFolder folder;
  auto store = vantage::OpenFilePrefStore(folder.path() + "/prefs.txt");
  FillLikeASave(*store);
  const std::string key = "ZR_TotalCoins";
  for (auto _ : state) benchmark::DoNotOptimize(store->GetInt(key, 0));
}
BENCHMARK(BM_FileGetInt);

void BM_FileGetString(benchmark::State& state) {
  ScratchFolder folder;
  auto store = vantage::OpenFilePrefStore(folder.path() + "/prefs.txt");
  FillLikeASave(*store);
  const std::string key = "ZR_GunUnlocked";
  for (auto _ : state) benchmark::DoNotOptimize(store->GetString(key, ""));
}
BENCHMARK(BM_FileGetString);

void BM_FileOpen(benchmark::State& state) {
  ScratchFolder folder;
  const std::string path = folder.path() + "/prefs.txt";
  FillLikeASave(*vantage::OpenFilePrefStore(path));
  for (auto _ : state) benchmark::DoNotOptimize(vantage::OpenFilePrefStore(path));
}
BENCHMARK(BM_FileOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
