// The save as the game opens it: the file store's reader (with its fallback to the backup
// and its moving aside of a damaged file), then the game's repair. Whatever the bytes, the
// repaired save must be in range, stable and grant nothing the bytes did not hold.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/prefs/pref_file_format.h"
#include "engine/prefs/pref_store.h"
#include "game/state/static_variables.h"
#include "tests/fuzz/fuzz_support.h"

namespace vantage::fuzz {
namespace {

using game::StaticVariables;

// The rifles a save's ownership string can prove: only one made of "0" and "1" proves any.
bool Proves(const std::map<std::string, PrefValue>& before, int gun) {
  if (gun == 1) return true;
  const auto it = before.find("ZR_GunUnlocked");
  if (it == before.end() || !std::holds_alternative<std::string>(it->second)) return false;
  const std::string& s = std::get<std::string>(it->second);
  if (s.find_first_not_of("01") != std::string::npos) return false;
  return static_cast<std::size_t>(gun) <= s.size() && s[static_cast<std::size_t>(gun - 1)] == '1';
}

void CheckRepair(PrefStore& store) {
  const auto before = store.Snapshot();
  StaticVariables::RepairSave(store);
  if (StaticVariables::RepairSave(store) != 0) Fail("a repaired save needed a second repair");

  StaticVariables::SetStore(&store);
  const std::string owned = StaticVariables::strUnlockedGun();
  if (owned.size() != game::kRifleCount || owned.find_first_not_of("01") != std::string::npos || owned[0] != '1')
    Fail("ownership string \"" + owned + "\" after the repair");
  for (int gun = 1; gun <= game::kRifleCount; ++gun)
    if (StaticVariables::IsGunUnlocked(gun) && !Proves(before, gun))
      Fail("the repair granted rifle " + std::to_string(gun));
  const int selected = StaticVariables::iSelectedGun();
  if (selected < 1 || selected > game::kRifleCount || !StaticVariables::IsGunUnlocked(selected))
    Fail("selected rifle " + std::to_string(selected) + " is not owned");
  const int unlocked = StaticVariables::iUnlockLevels();
  const int current = StaticVariables::iCurrentLevel();
  if (unlocked < 1 || unlocked > game::kLevelCount || current < 1 || current > unlocked)
    Fail("levels " + std::to_string(current) + " of " + std::to_string(unlocked));
  if (StaticVariables::iTotalCoins() < 0 || StaticVariables::iTotalDiamond() < 0) Fail("a negative balance");
  for (const char* key : {"ZR_TotalCoins", "ZR_TotalDiamond"}) {
    const auto it = before.find(key);
    const std::int32_t now = store.GetInt(key);
    if (it != before.end() && std::holds_alternative<std::int32_t>(it->second) && std::get<std::int32_t>(it->second) >= 0 &&
        std::get<std::int32_t>(it->second) != now)
      Fail(std::string(key) + " changed although it was in range");
  }
  StaticVariables::SetStore(nullptr);
}

std::string Framed(std::string_view body) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(body));
  return "vantage-prefs 1 " + std::to_string(body.size()) + " " + crc + "\n" + std::string(body);
}

}  // namespace
}  // namespace vantage::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantage;
  using namespace vantage::fuzz;
  static const bool quiet = [] {
    log::SetSink([](LogLevel, std::string_view) {});
    return true;
  }();
  (void)quiet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // 1. The bytes as the save file on disk, opened the way the game opens it.
  const auto dir = ScratchDir() / "save";
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir);
  WriteWholeFile(dir / "save.prefs", bytes);
  {
    auto store = OpenFilePrefStore((dir / "save.prefs").string());
    CheckRepair(*store);
  }

  // 2. The bytes as the body of a file whose header matches them, so that the entry
  // reader is reached past the checksum; what decodes must encode back to the same file.
  const std::string framed = Framed(bytes);
  std::map<std::string, PrefValue> entries;
  std::string error;
  if (DecodePrefFile(framed, entries, error)) {
    const std::string again = EncodePrefFile(entries);
    std::map<std::string, PrefValue> reread;
    if (!DecodePrefFile(again, reread, error) || reread != entries) Fail("a decoded save does not encode back: " + error);
    auto store = MakeMemoryPrefStore();
    for (const auto& [key, value] : entries) {
      if (std::holds_alternative<std::int32_t>(value)) store->SetInt(key, std::get<std::int32_t>(value));
      else store->SetString(key, std::get<std::string>(value));
    }
    CheckRepair(*store);
  }
  return 0;
}
