/*
 * Holds the game's process-wide values and maps each persistent property to a key of the
 * preference store. ResetForLaunch fills the process-wide values during static initialisation and
 * leaves the save alone. Property accessors go through Store(), and the rifle ownership helpers
 * build on those accessors. The level lookups share ListOfLevel, which searches the four scene
 * lists. RepairSave instead works on the store it is given, and it settles ownership and unlocked
 * levels before the selections that depend on them.
 */
#include "game/state/static_variables.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "engine/core/engine.h"
#include "engine/prefs/pref_store.h"

namespace vantage::game {

namespace {
// Keys of the persistent properties: only the texts matter, they are the save format.
const std::string kKeyTotalCoins = "ZR_TotalCoins";
const std::string kKeyTotalDiamond = "ZR_TotalDiamond";
const std::string kKeyGunSelected = "ZR_GunSelected";
const std::string kKeyGunUnlocked = "ZR_GunUnlocked";
const std::string kKeyUnlockedLevel = "ZR_UnlockedLevel";
const std::string kKeyCurrentLevel = "ZR_CurrentSelectedLevel";
const std::string kKeySound = "QV_Sound";

// Null means that the running engine's store is used. The pointer is not owned: whoever sets a
// store must keep it alive until it is replaced or set back to null.
PrefStore* g_store = nullptr;
}  // namespace

// These definitions must stay above g_launch_values. Globals of one source file are initialised
// from top to bottom, and the vectors and strings have to be constructed before ResetForLaunch
// assigns to them.
std::array<int, kRifleCount> StaticVariables::_bullethitValues;
std::vector<int> StaticVariables::_Scene1_Levels;
std::vector<int> StaticVariables::_Scene2_Levels;
std::vector<int> StaticVariables::_Scene3_Levels;
std::vector<int> StaticVariables::_Scene4_Levels;
eGameState StaticVariables::mGameState;
eDEVICEQUALITY StaticVariables::mDeviceQuality;
std::string StaticVariables::str_SceneToLoad;
int StaticVariables::i_EnemyHealth;
int StaticVariables::iTotalGuns;
int StaticVariables::iTotalLevels;
bool StaticVariables::isShowLevels;
bool StaticVariables::isShowGuns;
std::string StaticVariables::str_DeathReason;
std::string StaticVariables::gun5unlocked;
std::string StaticVariables::reloadvideo;

void StaticVariables::ResetForLaunch() {
  // One value per rifle. The array's size is kRifleCount, so if that count grows without new
  // numbers here, the added entries are silently 0.
  _bullethitValues = {20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 250, 250, 250, 250, 250, 250, 250, 250, 250};
  // Together the four lists hold each level from 1 to 25 exactly once. A level's position in its
  // list is its content index, so reordering a list changes which content its levels play.
  _Scene1_Levels = {1, 6, 11, 14, 19, 22};
  _Scene2_Levels = {2, 5, 9, 16, 20, 24};
  _Scene3_Levels = {3, 7, 10, 13, 17, 23};
  _Scene4_Levels = {4, 8, 12, 15, 18, 21, 25};
  mGameState = eGameState::None;
  mDeviceQuality = eDEVICEQUALITY::Low;
  str_SceneToLoad = "MenuSceneNew";
  i_EnemyHealth = 7;
  iTotalGuns = kRifleCount;
  iTotalLevels = kLevelCount;
  isShowLevels = false;
  isShowGuns = false;
  str_DeathReason = "";
  gun5unlocked = "Gun5unlocked";
  reloadvideo = "ReloadVideo";
}

// Launch values are in place before main() runs.
static const bool g_launch_values = (StaticVariables::ResetForLaunch(), true);

// A value without an enumerator, such as 4, matches no case and yields "Unknown".
const char* GameStateName(eGameState s) {
  switch (s) {
    case eGameState::None: return "None";
    case eGameState::Menu: return "Menu";
    case eGameState::LevelSelection: return "LevelSelection";
    case eGameState::Settings: return "Settings";
    case eGameState::GamePlay: return "GamePlay";
    case eGameState::Pause: return "Pause";
    case eGameState::LevelFail: return "LevelFail";
    case eGameState::LevelWin: return "LevelWin";
    case eGameState::Help: return "Help";
    case eGameState::ThemeSelection: return "ThemeSelection";
    case eGameState::HintPopUP: return "HintPopUP";
    case eGameState::Others: return "Others";
    case eGameState::Upgrades: return "Upgrades";
  }
  return "Unknown";
}

// A store set with SetStore takes precedence. Without one, an engine must be current, because its
// pointer is dereferenced without a test.
PrefStore& StaticVariables::Store() {
  if (g_store) return *g_store;
  return Engine::Current()->prefs();
}
void StaticVariables::SetStore(PrefStore* store) { g_store = store; }

int StaticVariables::iTotalCoins() { return Store().GetInt(kKeyTotalCoins, 0); }
// Like the other setters, this stores the number as given; ranges are enforced only by RepairSave.
void StaticVariables::iTotalCoins(int v) { Store().SetInt(kKeyTotalCoins, v); }
int StaticVariables::iTotalDiamond() { return Store().GetInt(kKeyTotalDiamond, 0); }
void StaticVariables::iTotalDiamond(int v) { Store().SetInt(kKeyTotalDiamond, v); }
int StaticVariables::iSelectedGun() { return Store().GetInt(kKeyGunSelected, 1); }
void StaticVariables::iSelectedGun(int v) { Store().SetInt(kKeyGunSelected, v); }
std::string StaticVariables::strUnlockedGun() { return Store().GetString(kKeyGunUnlocked, kDefaultUnlockedGuns); }
void StaticVariables::strUnlockedGun(const std::string& v) { Store().SetString(kKeyGunUnlocked, v); }
// RepairSave also reckons with 1 when this key is absent and limits the current level by it, so
// the two fallbacks have to agree.
int StaticVariables::iUnlockLevels() { return Store().GetInt(kKeyUnlockedLevel, 1); }
void StaticVariables::iUnlockLevels(int v) { Store().SetInt(kKeyUnlockedLevel, v); }
int StaticVariables::iCurrentLevel() { return Store().GetInt(kKeyCurrentLevel, 1); }
void StaticVariables::iCurrentLevel(int v) { Store().SetInt(kKeyCurrentLevel, v); }
int StaticVariables::iSoundStatus() { return Store().GetInt(kKeySound, 1); }
void StaticVariables::iSoundStatus(int v) { Store().SetInt(kKeySound, v); }

// With "101" at the start of the string, rifle 3 reads position 2 and is owned. Numbers such as 0
// or 21 give false, and the range test has to come first because substr throws when its start lies
// past the end.
bool StaticVariables::IsGunUnlocked(int gun) {
  const std::string s = strUnlockedGun();
  const int i = gun - 1;
  return i >= 0 && i < static_cast<int>(s.size()) && s.substr(static_cast<std::size_t>(i), 1) == "1";
}

// Rewrites the whole string with one character changed, so other rifles keep their state. A number
// outside the string is ignored and the string is never extended, which is why it needs its full
// length beforehand.
void StaticVariables::UnlockGun(int gun) {
  std::string s = strUnlockedGun();
  const int i = gun - 1;
  if (i < 0 || i >= static_cast<int>(s.size())) return;
  s[static_cast<std::size_t>(i)] = '1';
  strUnlockedGun(s);
}

// Returns the list that holds the level and sets `list_number` to 1..4, or returns null and sets
// 0. The pointer refers to the static vector itself, not to a copy.
static const std::vector<int>* ListOfLevel(int level, int& list_number) {
  const std::vector<int>* lists[] = {&StaticVariables::_Scene1_Levels, &StaticVariables::_Scene2_Levels,
                                     &StaticVariables::_Scene3_Levels, &StaticVariables::_Scene4_Levels};
  for (int i = 0; i < 4; ++i)
    if (std::find(lists[i]->begin(), lists[i]->end(), level) != lists[i]->end()) {
      list_number = i + 1;
      return lists[i];
    }
  list_number = 0;
  return nullptr;
}

// Level 16 is in the second list, so n is 2 and the result is kCityScenes[1], "City02_Final".
// Level 26 is in no list and leaves n at 0.
std::string StaticVariables::SceneOfLevel(int level) {
  int n = 0;
  ListOfLevel(level, n);
  return n >= 1 && n <= static_cast<int>(kCityScenes.size()) ? kCityScenes[static_cast<std::size_t>(n - 1)] : "";
}

// Level 16 is fourth in its list and gives 3. A result of 0 can mean first place or no list at
// all; SceneOfLevel tells the two apart.
int StaticVariables::ContentIndexOfLevel(int level) {
  int n = 0;
  const std::vector<int>* list = ListOfLevel(level, n);
  if (!list) return 0;
  return static_cast<int>(std::find(list->begin(), list->end(), level) - list->begin());
}

int StaticVariables::RepairSave(PrefStore& store) {
  int repairs = 0;
  // The save as it was opened; each key is repaired on its own, so one read is enough.
  const auto snapshot = store.Snapshot();
  // Returns the value the key holds after the repair (`fallback` when it is absent).
  auto fix_int = [&](const std::string& key, int fallback, int lo, int hi, const std::function<bool(int)>& valid = {}) {
    const auto it = snapshot.find(key);
    if (it == snapshot.end()) return fallback;
    const bool is_int = std::holds_alternative<std::int32_t>(it->second);
    const int v = is_int ? std::get<std::int32_t>(it->second) : fallback;
    // An in-kind number is first pulled into range: -50 coins become 0. The next line makes keys
    // with a `valid` test stricter: any number that needed clamping goes to the fallback instead.
    // A selected rifle of 99 thus becomes the best owned one, not rifle 20.
    int fixed = is_int ? std::clamp(v, lo, hi) : fallback;
    if (valid && (!is_int || fixed != v || !valid(fixed))) fixed = fallback;
    if (!is_int || fixed != v) {
      log::Warning("save repaired: ", key, " was ", is_int ? std::to_string(v) : std::string("not a number"),
                   ", now ", fixed);
      store.SetInt(key, fixed);
      ++repairs;
    }
    return fixed;
  };
  // Balances may hold anything the store can; only a negative one is plainly wrong.
  constexpr int kMaxBalance = std::numeric_limits<std::int32_t>::max();
  fix_int(kKeyTotalCoins, 0, 0, kMaxBalance);
  fix_int(kKeyTotalDiamond, 0, 0, kMaxBalance);
  fix_int(kKeySound, 1, 0, 1);

  // When the ownership key is absent this default still serves the selection check below, and
  // nothing is written for the key.
  std::string owned = kDefaultUnlockedGuns;
  if (const auto it = snapshot.find(kKeyGunUnlocked); it != snapshot.end()) {
    std::string s = std::holds_alternative<std::string>(it->second)
                        ? std::get<std::string>(it->second)
                        : std::string(kDefaultUnlockedGuns);
    // A string with anything but "0" and "1" in it has been written over: none of its
    // characters can be taken for a purchase, so it owns nothing beyond rifle 1. A string
    // that is only too short or too long keeps what it says for the rifles it covers.
    const bool readable = s.find_first_not_of("01") == std::string::npos;
    // "101" is padded with zeros to 20 characters and keeps rifles 1 and 3, a longer string is cut
    // to 20, and "1x1" keeps only rifle 1.
    std::string fixed = readable ? s : std::string();
    fixed.resize(kRifleCount, '0');
    fixed[0] = '1';  // rifle 1 is always owned
    // Kept as a separate flag because `s` already holds the default in this case; comparing
    // `fixed` with `s` would find no difference and leave the wrong value in the store.
    const bool wrong_kind = !std::holds_alternative<std::string>(it->second);
    if (wrong_kind || fixed != s) {
      log::Warning("save repaired: ", kKeyGunUnlocked, " was \"", wrong_kind ? std::string("not a text") : s,
                   "\", now \"", fixed, "\"");
      store.SetString(kKeyGunUnlocked, fixed);
      ++repairs;
    }
    owned = fixed;
  }
  // A selection the player could not have made falls back to the strongest rifle they own,
  // never to one they do not.
  const int best_owned = static_cast<int>(owned.find_last_of('1')) + 1;
  fix_int(kKeyGunSelected, best_owned, 1, kRifleCount,
          [&](int gun) { return owned[static_cast<std::size_t>(gun - 1)] == '1'; });

  // The repaired value becomes the upper bound of the next key: with level 10 unlocked, a current
  // level of 14 is lowered to 10.
  const int unlocked = fix_int(kKeyUnlockedLevel, 1, 1, kLevelCount);
  fix_int(kKeyCurrentLevel, 1, 1, unlocked);
  return repairs;
}

}  // namespace vantage::game
