// The settings page and its controls panel, pressed as a player presses them: options move
// to their next value and say so, bindings take the next key or button, and both reach the
// save and the game at once.
#include <gtest/gtest.h>

#include "engine/audio/audio_components.h"
#include "game/settings/game_settings.h"
#include "game/settings/settings_page.h"
#include "game/sound/sounds_handler.h"
#include "tests/game/headless_game.h"

namespace vantage::testing {
namespace {

using game::BindingSlot;
using game::eGameState;
using game::PlayAction;
using game::SettingId;
using game::Settings;

class SettingsPageTest : public ::testing::Test, public HeadlessGame {
 protected:
  void TearDown() override { StopGame(); }
  void OpenSettings() {
    StartGame();
    ASSERT_TRUE(RunUntilScene("MenuScene"));
    ASSERT_TRUE(RunUntil([&] { return Shown("btn_DailyBonusClose"); }, 200));
    ASSERT_TRUE(RunUntilState(eGameState::Menu));
    Click("btn_DailyBonusClose");
    ASSERT_TRUE(RunUntil([&] { return !Shown("btn_DailyBonusClose"); }, 120));
    ASSERT_TRUE(RunUntilState(eGameState::Menu));
    Click("btn_Settings");
    ASSERT_TRUE(RunUntilState(eGameState::Settings));
  }
  std::string ValueOf(const std::string& element) {
    Entity* e = FindUiElement(engine(), element + "/Value");
    return e && e->Get<UIText>() ? e->Get<UIText>()->text : "<none>";
  }
  void Key(const std::string& key) {
    const std::int64_t f = engine().time().frame;
    app_->scripted_input().Add(ScriptedEvent::Key(key, f + 1));
    app_->scripted_input().Add(ScriptedEvent::Key(key, f + 2, false));
    Frames(3);
  }
};

TEST_F(SettingsPageTest, OptionRowsCycleTheirValuesIntoTheSaveAndTheGame) {
  OpenSettings();
  EXPECT_EQ(ValueOf("set_AimAssist"), "Off");
  Click("set_AimAssist");
  EXPECT_EQ(ValueOf("set_AimAssist"), "Low");
  EXPECT_EQ(Settings().aim_assist(), game::AimAssist::Low);
  EXPECT_EQ(engine().prefs().GetInt("VS_AimAssist", -1), 1);

  // Master volume 100% -> 0% (the list wraps) -> 10%: the output follows, the game's own
  // sound switch untouched.
  EXPECT_EQ(ValueOf("set_MasterVolume"), "100%");
  Click("set_MasterVolume");
  Click("set_MasterVolume");
  EXPECT_EQ(ValueOf("set_MasterVolume"), "10%");
  Frames(1);
  EXPECT_NEAR(MasterVolume(engine()), 0.1f, 1e-4);
  EXPECT_EQ(game::StaticVariables::iSoundStatus(), 1);

  // Music down to nothing, effects untouched: the menu music falls silent, the button
  // sounds do not.
  Click("set_MusicVolume");
  EXPECT_EQ(ValueOf("set_MusicVolume"), "0%");
  Frames(1);
  ASSERT_NE(game::SoundsHandler::Instance, nullptr);
  AudioSource* music = game::SoundsHandler::Instance->music_source();
  AudioSource* effects = game::SoundsHandler::Instance->effects_source();
  ASSERT_TRUE(music && effects);
  EXPECT_EQ(music->effective_volume(), 0.0f);
  EXPECT_GT(music->volume(), 0.0f) << "the game's own music level is kept for when the player turns it up";
  EXPECT_NEAR(effects->effective_volume(), effects->volume(), 1e-6);

  Click("btn_ResetSettings");
  EXPECT_EQ(ValueOf("set_AimAssist"), "Off");
  Frames(1);
  EXPECT_NEAR(MasterVolume(engine()), 1.0f, 1e-4);
  EXPECT_NEAR(music->effective_volume(), music->volume(), 1e-6);
}

TEST_F(SettingsPageTest, TheControlsPanelBindsTheNextKeyOrButton) {
  OpenSettings();
  Click("btn_Controls");
  ASSERT_TRUE(Shown("ControlsPanel"));
  EXPECT_FALSE(Shown("SettingsPanel"));
  EXPECT_EQ(ValueOf("bind_Fire_Key"), "SPACE");

  Click("bind_Fire_Key");
  EXPECT_EQ(ValueOf("bind_Fire_Key"), "PRESS A KEY");
  Key("f5");
  EXPECT_EQ(ValueOf("bind_Fire_Key"), "F5");
  EXPECT_EQ(Settings().Binding(PlayAction::Fire, BindingSlot::Keyboard), "f5");
  EXPECT_EQ(engine().prefs().GetString("VS_Bind_Fire_Key"), "f5");

  // A mouse cell takes a button, not the key the player may press meanwhile.
  Click("bind_Pause_Mouse");
  Key("x");
  EXPECT_EQ(ValueOf("bind_Pause_Mouse"), "PRESS A BUTTON");
  ScriptedEvent middle;
  middle.type = ScriptedEvent::Type::MouseDown;
  middle.key = "middle";
  middle.frame = engine().time().frame + 1;
  app_->scripted_input().Add(middle);
  Frames(2);
  EXPECT_EQ(ValueOf("bind_Pause_Mouse"), "MIDDLE BUTTON");

  // Delete clears a key cell; the reset puts every default back.
  Click("bind_ZoomIn_Key");
  Key("delete");
  EXPECT_EQ(ValueOf("bind_ZoomIn_Key"), "-");
  Click("btn_ResetControls");
  EXPECT_EQ(ValueOf("bind_Fire_Key"), "SPACE");
  EXPECT_EQ(ValueOf("bind_ZoomIn_Key"), "E");

  Click("ControlsPanel/btn_Back");
  EXPECT_TRUE(Shown("SettingsPanel"));
  EXPECT_FALSE(Shown("ControlsPanel"));
  EXPECT_EQ(game::StaticVariables::mGameState, eGameState::Settings);
}

}  // namespace
}  // namespace vantage::testing
