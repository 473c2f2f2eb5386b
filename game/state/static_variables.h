#pragma once
// The game's global store: process-wide values that start fresh at every launch, and
// the player's progress, read from and written to the preference store on every access
// (no cache, no save step). This is the save format of the whole game.
#include <array>
#include <string>
#include <vector>

namespace vantage {
class PrefStore;
}

namespace vantage::game {

enum class eGameState {
  None = 0,
  Menu = 1,
  LevelSelection = 2,
  Settings = 3,
  GamePlay = 5,
  Pause = 6,
  LevelFail = 7,
  LevelWin = 8,
  Help = 9,
  ThemeSelection = 10,
  HintPopUP = 11,
  Others = 12,
  Upgrades = 13,
};
const char* GameStateName(eGameState s);

enum class eDEVICEQUALITY { None = 0, Low = 1, Medium = 2, HighEnd = 3 };

// How many rifles and levels the game has; the save, the tables and the scenes follow.
inline constexpr int kRifleCount = 20;
inline constexpr int kLevelCount = 25;

// Scenes the game loads by name.
inline constexpr const char* kMenuScene = "MenuScene";
inline constexpr const char* kLoadingScene = "LoadingScene";
// The city scenes, in the order of the level lists (list n plays in city n + 1).
inline constexpr std::array<const char*, 4> kCityScenes = {"City01_Baking", "City02_Final", "City03_Final",
                                                           "City04_Final"};

class StaticVariables {
 public:
  StaticVariables() = delete;

  // --- process-wide values; ResetForLaunch() restores the launch values ---
  static std::array<int, kRifleCount> _bullethitValues;
  static std::vector<int> _Scene1_Levels;
  static std::vector<int> _Scene2_Levels;
  static std::vector<int> _Scene3_Levels;
  static std::vector<int> _Scene4_Levels;
  static eGameState mGameState;
  static eDEVICEQUALITY mDeviceQuality;
  static std::string str_SceneToLoad;
  static int i_EnemyHealth;
  static int iTotalGuns;
  static int iTotalLevels;
  static bool isShowLevels;
  static bool isShowGuns;
  static std::string str_DeathReason;
  static std::string gun5unlocked;  // key of the gift-rifle flag
  static std::string reloadvideo;   // key of the free-bullets flag

  static void ResetForLaunch();

  // --- the preference store behind the persistent properties ---
  // The running engine's store unless one is set (tools and tests may set their own).
  static PrefStore& Store();
  static void SetStore(PrefStore* store);

  // --- persistent properties: get with iTotalCoins(), set with iTotalCoins(v) ---
  static int iTotalCoins();
  static void iTotalCoins(int v);
  static int iTotalDiamond();
  static void iTotalDiamond(int v);
  static int iSelectedGun();
  static void iSelectedGun(int v);
  static std::string strUnlockedGun();
  static void strUnlockedGun(const std::string& v);
  static int iUnlockLevels();
  static void iUnlockLevels(int v);
  static int iCurrentLevel();
  static void iCurrentLevel(int v);
  static int iSoundStatus();
  static void iSoundStatus(int v);

  // --- rifle ownership string: position n - 1 is rifle n, "1" owned ---
  static bool IsGunUnlocked(int gun);
  static void UnlockGun(int gun);

  // --- level tables: lists tested in order 1..4, first match wins ---
  // Scene of a level, or "" when it is in no list.
  static std::string SceneOfLevel(int level);
  // Zero-based position of the level in its list; 0 when it is in no list.
  static int ContentIndexOfLevel(int level);

  // Puts a damaged or out-of-range save back in range without granting anything: rifle 1
  // always owned, the ownership string exactly kRifleCount characters of "0"/"1" (one that
  // holds anything else has been written over and owns rifle 1 only), a selected rifle that is not owned replaced by the best owned one, the
  // current level at most the unlocked one, numbers within their ranges, values of the
  // wrong kind back to their defaults. Only keys that are wrong are written; each repair
  // is logged. Returns the number of repairs.
  static int RepairSave(PrefStore& store);

  static constexpr const char* kDefaultUnlockedGuns = "10000000000000000000";
};

}  // namespace vantage::game
