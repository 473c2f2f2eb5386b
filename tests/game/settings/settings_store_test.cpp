// The player's settings in the save: defaults that play as the game always has, values
// that survive a restart, and damaged values that fall back to their defaults.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/prefs/pref_store.h"
#include "game/settings/game_settings.h"

namespace vantage::testing {
namespace {

namespace fs = std::filesystem;
using game::BindingSlot;
using game::GameSettings;
using game::PlayAction;
using game::SettingId;

// Checks how GameSettings loads, validates and writes back values through a PrefStore. Load comes
// first in each test: Set, Cycle and SetBinding take no store, so what they write goes to the one
// given to Load, which is declared before the settings and so outlives them. A restart is played
// by dropping both objects and opening the same file again. Log lines are collected in log_, so a
// test can tell a quiet load from one that repaired something.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantage_settings_" + std::to_string(::getpid()));
    // The process id keeps parallel runs apart, but ids are reused; a folder left by an earlier
    // run would otherwise make a fresh save not fresh.
    fs::remove_all(dir_);
    // The sink holds a pointer to this fixture, so TearDown has to replace it before the fixture
    // is destroyed. Each view is copied into a string that the fixture owns.
    log::SetSink([this](LogLevel, std::string_view line) { log_.emplace_back(line); });
  }
  void TearDown() override {
    log::SetSink({});
    fs::remove_all(dir_);
  }
  std::unique_ptr<PrefStore> Open() { return OpenFilePrefStore((dir_ / "save.prefs").string()); }
  bool Logged(const std::string& part) const {
    for (const auto& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  fs::path dir_;
  std::vector<std::string> log_;
};

TEST_F(SettingsStoreTest, AFreshSaveReadsTheGamesOwnBehaviour) {
  auto store = Open();
  GameSettings s;
  s.Load(*store);
  EXPECT_EQ(s.Get(SettingId::LookSensitivity), 100);
  EXPECT_EQ(s.Get(SettingId::ScopeSensitivity), 100);
  EXPECT_FALSE(s.On(SettingId::ScopeFovScaling));
  EXPECT_FALSE(s.On(SettingId::InvertVertical));
  EXPECT_EQ(s.smoothing(), game::ViewSmoothing::Standard);
  EXPECT_EQ(s.aim_assist(), game::AimAssist::Off);
  EXPECT_EQ(s.Get(SettingId::MasterVolume), 100);
  EXPECT_FALSE(s.On(SettingId::LeftHanded));
  EXPECT_FALSE(s.On(SettingId::PauseOnFocusLoss));
  EXPECT_EQ(s.Binding(PlayAction::Pause, BindingSlot::Keyboard), "escape");
  // Reading a fresh save writes nothing into it.
  EXPECT_TRUE(store->Snapshot().empty());
}

TEST_F(SettingsStoreTest, SettingsAndBindingsSurviveARestart) {
  {
    // This block is the first run. Its settings and then its store are destroyed at the closing
    // brace, so the second Open has to get the values from the file.
    auto store = Open();
    GameSettings s;
    s.Load(*store);
    ASSERT_TRUE(s.Set(SettingId::ScopeSensitivity, 50));
    s.Cycle(SettingId::AimAssist);
    s.Cycle(SettingId::InvertVertical);
    ASSERT_TRUE(s.Set(SettingId::WindowWidth, 1600));
    ASSERT_TRUE(s.SetBinding(PlayAction::Fire, BindingSlot::Keyboard, "f5"));
    ASSERT_TRUE(s.SetBinding(PlayAction::ZoomIn, BindingSlot::Gamepad, "rightshoulder"));
    // An empty name means unbound and must be stored as such; treated as a missing value, it would
    // come back as the default, escape.
    ASSERT_TRUE(s.SetBinding(PlayAction::Pause, BindingSlot::Keyboard, ""));
  }
  auto store = Open();
  GameSettings s;
  s.Load(*store);
  EXPECT_EQ(s.Get(SettingId::ScopeSensitivity), 50);
  EXPECT_EQ(s.aim_assist(), game::AimAssist::Low);
  EXPECT_TRUE(s.On(SettingId::InvertVertical));
  EXPECT_EQ(s.Get(SettingId::WindowWidth), 1600);
  EXPECT_EQ(s.Binding(PlayAction::Fire, BindingSlot::Keyboard), "f5");
  EXPECT_EQ(s.Binding(PlayAction::ZoomIn, BindingSlot::Gamepad), "rightshoulder");
  EXPECT_EQ(s.Binding(PlayAction::Pause, BindingSlot::Keyboard), "") << "an unbound control stays unbound";
  // The message is built only when the check fails, that is when log_ holds a line, so front() is
  // not called on an empty vector.
  EXPECT_TRUE(log_.empty()) << log_.front();
}

TEST_F(SettingsStoreTest, ADamagedValueFallsBackToItsDefaultWithALogLine) {
  struct Row {
    const char* key;
    bool as_text;
    std::int32_t number;
    const char* text;
  };
  const Row rows[] = {
      {"VS_LookSensitivity", false, 9999, ""},      // off the list
      {"VS_AimAssist", false, -1, ""},
      {"VS_WindowWidth", false, 20, ""},            // below the smallest window
      {"VS_MasterVolume", true, 0, "loud"},         // text under a number key
      {"VS_Bind_Fire_Mouse", false, 0, "thumb"},    // not a mouse control
      {"VS_Bind_Pause_Pad", false, 0, "select"},    // not a controller button
      {"VS_Bind_ZoomIn_Key", false, 0, "E"},        // key names are lower case
  };
  {
    auto store = Open();
    for (const Row& r : rows) {
      // Binding keys are matched first because their rows leave as_text false: by the flag alone,
      // VS_Bind_Fire_Mouse would be stored as the number 0 instead of "thumb".
      if (std::string(r.key).starts_with("VS_Bind_")) store->SetString(r.key, r.text);
      else if (r.as_text) store->SetString(r.key, r.text);
      else store->SetInt(r.key, r.number);
    }
    store->SetInt("VS_ScopeSensitivity", 200);  // a good neighbour is kept
  }
  auto store = Open();
  GameSettings s;
  s.Load(*store);
  EXPECT_EQ(s.Get(SettingId::LookSensitivity), 100);
  EXPECT_EQ(s.aim_assist(), game::AimAssist::Off);
  EXPECT_EQ(s.Get(SettingId::WindowWidth), 1280);
  EXPECT_EQ(s.Get(SettingId::MasterVolume), 100);
  EXPECT_EQ(s.Binding(PlayAction::Fire, BindingSlot::Mouse), "right");
  EXPECT_EQ(s.Binding(PlayAction::Pause, BindingSlot::Gamepad), "start");
  EXPECT_EQ(s.Binding(PlayAction::ZoomIn, BindingSlot::Keyboard), "e");
  EXPECT_EQ(s.Get(SettingId::ScopeSensitivity), 200);
  for (const Row& r : rows) EXPECT_TRUE(Logged(r.key)) << r.key << " repaired without a word";
  // Repaired in the save too, so the next start is clean.
  log_.clear();
  // A second load from the same store stays quiet only if the first one wrote its repairs back.
  GameSettings again;
  again.Load(*store);
  EXPECT_TRUE(log_.empty());
  // The fallback of 0 differs from the default, so reading 100 proves the value is really stored.
  EXPECT_EQ(store->GetInt("VS_LookSensitivity", 0), 100);
}

TEST_F(SettingsStoreTest, ValuesOffTheListAreRefusedAndAControlDoesOneThing) {
  auto store = MakeMemoryPrefStore();
  GameSettings s;
  s.Load(*store);
  // A refused value returns false and leaves the store without the key, not with a rounded number.
  EXPECT_FALSE(s.Set(SettingId::MusicVolume, 55));
  EXPECT_FALSE(store->HasKey("VS_MusicVolume"));
  EXPECT_FALSE(s.SetBinding(PlayAction::Fire, BindingSlot::Mouse, "space"));
  // Binding space to zoom in takes it from fire, in the save as well.
  ASSERT_TRUE(s.SetBinding(PlayAction::ZoomIn, BindingSlot::Keyboard, "space"));
  EXPECT_EQ(s.Binding(PlayAction::Fire, BindingSlot::Keyboard), "");
  // The "?" fallback tells a stored empty string from a missing key; fire must be saved as
  // unbound, or its default, space, would return at the next load and clash with zoom in.
  EXPECT_EQ(store->GetString("VS_Bind_Fire_Key", "?"), "");
  s.ResetBindings();
  EXPECT_EQ(s.Binding(PlayAction::Fire, BindingSlot::Keyboard), "space");
  // The page's buttons wrap round their lists.
  s.Set(SettingId::AimAssist, 2);
  // 2 is the last choice, so one step wraps round to Off.
  s.Cycle(SettingId::AimAssist);
  EXPECT_EQ(s.aim_assist(), game::AimAssist::Off);
}

}  // namespace
}  // namespace vantage::testing
