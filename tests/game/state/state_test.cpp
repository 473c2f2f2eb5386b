/*
 * Checks the saved player state and the level controller that acts on it. The first group binds
 * StaticVariables to an in-memory store and covers defaults, immediate writes, rifle ownership,
 * the level table and the repair of damaged saves. The second group sets the level and rifle,
 * opens a city scene directly, and looks at what the controller made of them: active content,
 * enemy health, rifle mount, quality and control scheme. StaticVariables and the instance pointers
 * are static state shared across tests, so the store is unbound before it is destroyed, and the
 * rows of a loop rebuild the app.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/platform/device.h"
#include "engine/prefs/pref_store.h"
#include "game/state/game_manager.h"
#include "game/weapon/generic_shooter.h"
#include "tests/game/game_fixture.h"

namespace vantage::testing {
namespace {

using game::GameManager;
using game::LevelData;
using game::StaticVariables;

TEST(StaticVariablesTest, FreshInstallReadsTheDefaults) {
  auto store = MakeMemoryPrefStore();
  StaticVariables::SetStore(store.get());
  EXPECT_EQ(StaticVariables::iTotalCoins(), 0);
  EXPECT_EQ(StaticVariables::iTotalDiamond(), 0);
  EXPECT_EQ(StaticVariables::iSelectedGun(), 1);
  // Ownership is one character per rifle, '1' for owned, with rifle n at index n - 1; a fresh save
  // owns rifle 1 alone.
  EXPECT_EQ(StaticVariables::strUnlockedGun(), "10000000000000000000");
  EXPECT_EQ(StaticVariables::iUnlockLevels(), 1);
  EXPECT_EQ(StaticVariables::iCurrentLevel(), 1);
  EXPECT_EQ(StaticVariables::iSoundStatus(), 1);
  EXPECT_TRUE(StaticVariables::IsGunUnlocked(1));
  EXPECT_FALSE(StaticVariables::IsGunUnlocked(2));
  // Every write goes to the store at once, under the save's keys.
  StaticVariables::iTotalCoins(250);
  EXPECT_EQ(store->GetInt("ZR_TotalCoins"), 250);
  // StaticVariables holds a raw pointer to the store, so it must be unbound before the local owner
  // goes out of scope.
  StaticVariables::SetStore(nullptr);
}

// Rifle 5 is index 4 of the string, so the fifth character turns to '1' while the first, owned
// from the start, stays.
TEST(StaticVariablesTest, UnlockingRifleFiveChangesOnlyItsCharacter) {
  auto store = MakeMemoryPrefStore();
  StaticVariables::SetStore(store.get());
  StaticVariables::UnlockGun(5);
  EXPECT_EQ(StaticVariables::strUnlockedGun(), "10001000000000000000");
  StaticVariables::UnlockGun(5);  // owned already: unchanged
  EXPECT_EQ(StaticVariables::strUnlockedGun(), "10001000000000000000");
  EXPECT_TRUE(StaticVariables::IsGunUnlocked(5));
  StaticVariables::SetStore(nullptr);
}

// The content index follows (level - 1) / 4 in whole numbers: level 8 gives 7 / 4 = 1 and level 25
// gives 24 / 4 = 6. Each full block of four levels visits the four cities once, but in a varying
// order, so the scene needs a table. Levels outside 1 to 25 give an empty scene name and index 0.
TEST(StaticVariablesTest, EveryLevelMapsToItsSceneAndContent) {
  StaticVariables::ResetForLaunch();
  struct Row { int level; const char* scene; int content; };
  const Row rows[] = {
      {1, "City01_Baking", 0}, {2, "City02_Final", 0}, {3, "City03_Final", 0}, {4, "City04_Final", 0},
      {5, "City02_Final", 1},  {6, "City01_Baking", 1}, {7, "City03_Final", 1}, {8, "City04_Final", 1},
      {9, "City02_Final", 2},  {10, "City03_Final", 2}, {11, "City01_Baking", 2}, {12, "City04_Final", 2},
      {13, "City03_Final", 3}, {14, "City01_Baking", 3}, {15, "City04_Final", 3}, {16, "City02_Final", 3},
      {17, "City03_Final", 4}, {18, "City04_Final", 4}, {19, "City01_Baking", 4}, {20, "City02_Final", 4},
      {21, "City04_Final", 5}, {22, "City01_Baking", 5}, {23, "City03_Final", 5}, {24, "City02_Final", 5},
      {25, "City04_Final", 6}, {0, "", 0}, {26, "", 0}, {-3, "", 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(StaticVariables::SceneOfLevel(r.level), r.scene) << "level " << r.level;
    EXPECT_EQ(StaticVariables::ContentIndexOfLevel(r.level), r.content) << "level " << r.level;
  }
  EXPECT_EQ(StaticVariables::_bullethitValues[0], 20);
  for (int gun = 12; gun <= 20; ++gun) EXPECT_EQ(StaticVariables::_bullethitValues[gun - 1], 250);
}

// Each case damages a fresh store, repairs it and reads the result through the accessors.
// Ownership strings are cut or padded with '0' to 20 characters and the first is forced to '1':
// "011" becomes "111" and 17 zeros. A character other than '0' or '1' voids the whole string,
// which returns to the default.
TEST(StaticVariablesTest, ADamagedSaveIsRepairedAndLogged) {
  // `damage` writes straight to the store, past the accessors; the remaining fields are the values
  // expected after the repair.
  struct Case {
    const char* what;
    std::function<void(PrefStore&)> damage;
    std::string guns;
    int selected, unlocked, current, sound, coins;
  };
  const Case cases[] = {
      {"short ownership string", [](PrefStore& s) { s.SetString("ZR_GunUnlocked", "011"); }, "11100000000000000000", 1, 1, 1, 1, 0},
      {"long string", [](PrefStore& s) { s.SetString("ZR_GunUnlocked", "0011000000000000000011"); },
       "10110000000000000000", 1, 1, 1, 1, 0},
      {"long string with junk", [](PrefStore& s) { s.SetString("ZR_GunUnlocked", "0x1100000000000000000011"); },
       "10000000000000000000", 1, 1, 1, 1, 0},
      {"numbers out of range",
       [](PrefStore& s) {
         s.SetInt("ZR_GunSelected", 42);
         s.SetInt("ZR_UnlockedLevel", 0);
         // The current level is bounded by the unlocked level, itself repaired from 0 to 1 here,
         // so 99 ends as 1.
         s.SetInt("ZR_CurrentSelectedLevel", 99);
         s.SetInt("QV_Sound", 7);
         s.SetInt("ZR_TotalCoins", -50);
       },
       "10000000000000000000", 1, 1, 1, 1, 0},
      {"unowned rifle selected", [](PrefStore& s) { s.SetInt("ZR_GunSelected", 7); }, "10000000000000000000", 1, 1, 1, 1, 0},
      {"rifle past the last falls back to the best owned, not the strongest",
       [](PrefStore& s) {
         // Rifles 1 and 3 are owned and 21 does not exist, so the selection falls to 3, the
         // highest owned number.
         s.SetString("ZR_GunUnlocked", "10100000000000000000");
         s.SetInt("ZR_GunSelected", 21);
       },
       "10100000000000000000", 3, 1, 1, 1, 0},
      // The "1" among the junk is no purchase: rifle 4 stays locked, and so does the selection.
      {"junk characters own nothing",
       [](PrefStore& s) {
         s.SetString("ZR_GunUnlocked", "abc1xyz");
         s.SetInt("ZR_GunSelected", 4);
       },
       "10000000000000000000", 1, 1, 1, 1, 0},
      {"current level past the unlocked one",
       [](PrefStore& s) {
         // The unlocked level is valid and stays 5; only the current level is pulled down, from 9
         // to 5 and not to 1.
         s.SetInt("ZR_UnlockedLevel", 5);
         s.SetInt("ZR_CurrentSelectedLevel", 9);
       },
       "10000000000000000000", 1, 5, 5, 1, 0},
      {"negative balance", [](PrefStore& s) { s.SetInt("ZR_TotalCoins", std::numeric_limits<std::int32_t>::min()); },
       "10000000000000000000", 1, 1, 1, 1, 0},
      {"values of the wrong kind",
       [](PrefStore& s) {
         s.SetString("ZR_GunSelected", "three");
         s.SetInt("ZR_GunUnlocked", 5);
       },
       "10000000000000000000", 1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    auto store = MakeMemoryPrefStore();
    c.damage(*store);
    int warnings = 0;
    // The sink captures the local counter by reference, so it is removed right after the repair,
    // before the counter goes out of scope.
    log::SetSink([&](LogLevel level, std::string_view) { warnings += level == LogLevel::Warning; });
    EXPECT_GT(StaticVariables::RepairSave(*store), 0) << c.what;
    log::SetSink({});
    EXPECT_GT(warnings, 0) << c.what;
    StaticVariables::SetStore(store.get());
    EXPECT_EQ(StaticVariables::strUnlockedGun(), c.guns) << c.what;
    EXPECT_EQ(StaticVariables::iSelectedGun(), c.selected) << c.what;
    EXPECT_EQ(StaticVariables::iUnlockLevels(), c.unlocked) << c.what;
    EXPECT_EQ(StaticVariables::iCurrentLevel(), c.current) << c.what;
    EXPECT_EQ(StaticVariables::iSoundStatus(), c.sound) << c.what;
    EXPECT_EQ(StaticVariables::iTotalCoins(), c.coins) << c.what;
    // Zero means nothing was changed, which shows that the repaired values satisfy the repair's
    // own rules.
    EXPECT_EQ(StaticVariables::RepairSave(*store), 0) << c.what << ": a repaired save needs no second repair";
    StaticVariables::SetStore(nullptr);
  }
  // A sound save is left alone, and absent keys stay absent.
  auto clean = MakeMemoryPrefStore();
  // These values sit on the edge of what is allowed: the largest balance, the last rifle selected
  // and owned, and a current level equal to the unlocked one.
  clean->SetInt("ZR_TotalCoins", std::numeric_limits<std::int32_t>::max());
  clean->SetString("ZR_GunUnlocked", "11000000000000000001");
  clean->SetInt("ZR_GunSelected", 20);
  clean->SetInt("ZR_UnlockedLevel", 6);
  clean->SetInt("ZR_CurrentSelectedLevel", 6);
  EXPECT_EQ(StaticVariables::RepairSave(*clean), 0);
  EXPECT_EQ(clean->GetInt("ZR_TotalCoins"), std::numeric_limits<std::int32_t>::max()) << "an earned balance is kept";
  EXPECT_FALSE(clean->HasKey("QV_Sound"));
}

// ----------------------------------------------------------------- the level controller

class LevelControllerTest : public GameFixture {
 protected:
  // Opens `scene` directly for `level`, as the loading screen would after the menu.
  void OpenCity(int level, const std::string& scene, int gun = 1) {
    // Level and rifle are written after StartGame() and before the scene loads, because the
    // controller uses them as the scene starts. A failed ASSERT here leaves only this helper, not
    // the calling test, so callers that go on to use the controller depend on the load having
    // worked.
    StartGame();
    StaticVariables::iCurrentLevel(level);
    StaticVariables::iSelectedGun(gun);
    ASSERT_TRUE(engine().LoadFirstScene(scene)) << engine().content_error();
    Frames(1);
  }
};

// The expected health is 10 + 5 * level: 15 for level 1, 45 for level 7, 135 for level 25. Level 0
// is outside the level table, yet it still gets content 0 and the base health of 10.
TEST_F(LevelControllerTest, ActivatesTheLevelContentAndSetsEnemyHealth) {
  struct Row { int level; const char* scene; int content; int health; };
  const Row rows[] = {{1, "City01_Baking", 0, 15}, {7, "City03_Final", 1, 45}, {25, "City04_Final", 6, 135},
                      {5, "City02_Final", 1, 35}, {0, "City02_Final", 0, 10}};
  for (const Row& r : rows) {
    OpenCity(r.level, r.scene);
    ASSERT_NE(GameManager::_instance, nullptr) << r.scene;
    EXPECT_EQ(GameManager::_instance->ActiveLevelContentIndex(), r.content) << "level " << r.level;
    EXPECT_EQ(StaticVariables::i_EnemyHealth, r.health) << "level " << r.level;
    ASSERT_NE(LevelData::Instance, nullptr);
    // Compares addresses: the static LevelData must belong to the very content entity the
    // controller activated, not to one of its inactive siblings.
    EXPECT_EQ(&LevelData::Instance->entity(),
              GameManager::_instance->mg_Levels[static_cast<std::size_t>(r.content)].get());
    // Only that content is active.
    int active = 0;
    for (const auto& l : GameManager::_instance->mg_Levels) active += l->active_self();
    EXPECT_EQ(active, 1);
    // Tears the app down so the next row starts a new one instead of loading a second city into
    // this one.
    app_.reset();
  }
}

TEST_F(LevelControllerTest, TheSelectedRifleStandsAtTheVantagePointWithItsYawOnly) {
  OpenCity(7, "City03_Final", 4);
  GameManager& gm = *GameManager::_instance;
  EXPECT_EQ(gm.mi_SelectedGun, 4);
  // Rifle numbers start at 1 and the arrays at 0, so rifle 4 is index 3; mount and rifle are
  // separate entities and both must be switched.
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(gm.mg_PlayerGunsParent[i]->active_self(), i == 3) << "mount " << i + 1;
    EXPECT_EQ(gm.mg_PlayerGuns[i]->active_self(), i == 3) << "rifle " << i + 1;
  }
  const Entity& point = *LevelData::Instance->_playerPoint;
  const Entity& mount = *gm.mg_PlayerGunsParent[3];
  // With a level vantage point the pitch check below would pass even if the whole rotation were
  // copied, so the tilt is required first.
  ASSERT_GT(std::abs(WrapAngle180(point.euler().x)), 1.0f) << "the fixture's vantage point should be tilted";
  EXPECT_NEAR(glm::distance(mount.position(), point.position()), 0.0f, 1e-4f);
  EXPECT_NEAR(WrapAngle180(mount.euler().x), 0.0f, 1e-3f);
  EXPECT_NEAR(WrapAngle180(mount.euler().z), 0.0f, 1e-3f);
  // The difference is wrapped so that, for example, 359.9999 and 0 degrees count as nearly equal.
  EXPECT_NEAR(WrapAngle180(mount.euler().y - point.euler().y), 0.0f, 1e-3f);
}

TEST_F(LevelControllerTest, AFirePressWithoutZoomOnlyMarksTheRequest) {
  OpenCity(1, "City01_Baking");
  // The flag is static and may still be set from earlier play, so it is cleared to prove that this
  // press sets it.
  GameManager::firestart = false;
  auto* rifle = GameManager::_instance->mg_PlayerGuns[0]->Get<game::genericShooter>();
  ASSERT_NE(rifle, nullptr);
  rifle->isCameraZoomed = false;
  GameManager::_instance->CheckFire(true);
  EXPECT_TRUE(GameManager::firestart);
  EXPECT_FALSE(rifle->Is_Fire);
  // Zoomed in, the press reaches the rifle; through the by-name table as the button does.
  rifle->isCameraZoomed = true;
  GameManager::_instance->CallMethod("CheckFire", true);
  EXPECT_TRUE(rifle->Is_Fire);
}

// The rows sit on both sides of each limit: up to 512 MB is Low, up to 1024 MB is Medium, and
// above that HighEnd. Medium and HighEnd share quality level 3, so the enum is checked as well as
// the level.
TEST_F(LevelControllerTest, QualityFollowsGraphicsMemory) {
  struct Row { int mb; game::eDEVICEQUALITY quality; int level; };
  const Row rows[] = {{256, game::eDEVICEQUALITY::Low, 0}, {512, game::eDEVICEQUALITY::Low, 0},
                      {513, game::eDEVICEQUALITY::Medium, 3}, {1024, game::eDEVICEQUALITY::Medium, 3},
                      {1025, game::eDEVICEQUALITY::HighEnd, 3}};
  for (const Row& r : rows) {
    StartGame();
    engine().device().set_graphics_memory_mb(r.mb);
    // No row expects 7, so a controller that never set the level would fail the check.
    engine().device().set_quality_level(7);
    ASSERT_TRUE(engine().LoadFirstScene("City01_Baking"));
    Frames(1);
    EXPECT_EQ(StaticVariables::mDeviceQuality, r.quality) << r.mb << " MB";
    EXPECT_EQ(engine().device().quality_level(), r.level) << r.mb << " MB";
    app_.reset();
  }
}

TEST_F(LevelControllerTest, ControlSchemeByPlatformAndTestSwitch) {
  StartGame();
  ASSERT_TRUE(engine().LoadFirstScene("City01_Baking"));
  Frames(1);
  EXPECT_EQ(game::GameVar::GameControlles, 1);
  ASSERT_NE(game::GameVar::myScript, nullptr);
  app_.reset();

  StartGame();
  // The platform is changed before the scene loads because the scheme is chosen as the scene
  // starts: 1 on the fixture's default platform, 3 on Android.
  engine().device().set_platform("Android");
  ASSERT_TRUE(engine().LoadFirstScene("City01_Baking"));
  Frames(1);
  EXPECT_EQ(game::GameVar::GameControlles, 3);
}

}  // namespace
}  // namespace vantage::testing
