// The whole game by keyboard alone and by controller alone: from the splash through the
// menu's pages into level 1, zooming in and firing a shot, every press going through the
// scripted input as a player's would. The focus ring walks to each button the way a
// player looking at the screen would steer it.
#include <gtest/gtest.h>

#include "game/ingame_ui/ui_handler.h"
#include "game/settings/game_settings.h"
#include "game/settings/handed_layout.h"
#include "game/settings/menu_focus.h"
#include "game/weapon/generic_shooter.h"
#include "tests/game/headless_game.h"

namespace vantage::testing {
namespace {

using game::eGameState;
using game::MenuFocusSystem;
using game::StaticVariables;

// Plays one scripted run per device and checks captions in a separate test. Choose waits for a
// button, reads where the focus ring rests and hands the offset to Step, which picks an arrow for
// Tap. Tap, Hold and Trigger queue events for frames just ahead, then run the game so the input is
// delivered before they return. The game must be started before these helpers are used, as they
// work on its engine and scripted input.
enum class Device { Keyboard, Gamepad };

class ControlsRunTest : public ::testing::TestWithParam<Device>, public HeadlessGame {
 protected:
  void TearDown() override { StopGame(); }
  bool pad() const { return GetParam() == Device::Gamepad; }

  // Press and release fall on separate frames: called at frame 100, the control goes down at 101
  // and up at 102, and the three frames run here cover both.
  void Tap(const std::string& control) {
    const std::int64_t f = engine().time().frame;
    auto& in = app_->scripted_input();
    in.Add(pad() ? ScriptedEvent::Pad(control, f + 1) : ScriptedEvent::Key(control, f + 1));
    in.Add(pad() ? ScriptedEvent::Pad(control, f + 2, false) : ScriptedEvent::Key(control, f + 2, false));
    Frames(3);
  }
  // Moves along the axis with the larger gap, vertically on a tie. Positive y is up, so an offset
  // of (30, -80) presses down.
  void Step(Vec2 d) {
    if (std::abs(d.x) > std::abs(d.y)) Tap(d.x > 0 ? (pad() ? "dpright" : "right") : (pad() ? "dpleft" : "left"));
    else Tap(d.y > 0 ? (pad() ? "dpup" : "up") : (pad() ? "dpdown" : "down"));
  }
  static Vec2 Centre(Entity& e) { return e.Get<UIRect>()->ScreenRect().center(); }

  // Steers the focus ring onto the on-screen button `name` and presses it.
  void Choose(const std::string& name) {
    ASSERT_TRUE(RunUntil([&] { return Shown(name); }, 900)) << name << " never came on screen";
    RunFor(0.3);
    Entity* target = FindUiElement(engine(), name);
    ASSERT_NE(target, nullptr);
    MenuFocusSystem* focus = MenuFocusSystem::Instance;
    ASSERT_NE(focus, nullptr);
    // Focus is read afresh on each pass, so a press that lands elsewhere is corrected by the next.
    // Pressing the target uses a pass too, so at most 39 other presses can come before it.
    for (int i = 0; i < 40; ++i) {
      Entity* on = focus->focused(engine());
      if (!on || !focus->ring_visible()) {
        Tap(pad() ? "dpdown" : "down");  // the first press shows the ring
        continue;
      }
      if (on == target) {
        // Returns without waiting for the button's effect; callers wait for the new state or page
        // themselves.
        Tap(pad() ? "a" : "return");
        return;
      }
      Step(Centre(*target) - Centre(*on));
    }
    FAIL() << "the focus never reached " << name << "; it rests on "
           << (focus->focused(engine()) ? focus->focused(engine())->path() : std::string("nothing"));
  }
  // Hold("e", 90) at frame 500 presses at 501, releases at 591 and runs one frame more.
  void Hold(const std::string& key, int frames) {
    const std::int64_t f = engine().time().frame;
    app_->scripted_input().Add(ScriptedEvent::Key(key, f + 1));
    app_->scripted_input().Add(ScriptedEvent::Key(key, f + 1 + frames, false));
    Frames(frames + 2);
  }
  // Queues no release, unlike Tap and Hold, so the caller must send 0 to let go.
  void Trigger(const char* which, float amount) {
    ScriptedEvent e;
    e.type = ScriptedEvent::Type::Trigger;
    e.frame = engine().time().frame + 1;
    e.key = which;
    e.amount = amount;
    app_->scripted_input().Add(e);
    Frames(1);
  }
};

TEST_P(ControlsRunTest, FromTheSplashIntoLevelOneZoomAndFire) {
  StartGame();
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  ASSERT_TRUE(RunUntilState(eGameState::Menu));
  // The first day's bonus offer opens over the menu; the player closes it.
  ASSERT_TRUE(RunUntil([&] { return Shown("btn_DailyBonusClose"); }, 200));
  ASSERT_TRUE(RunUntilState(eGameState::Menu));
  Choose("btn_DailyBonusClose");
  ASSERT_TRUE(RunUntil([&] { return !Shown("btn_DailyBonusClose"); }, 120));
  ASSERT_TRUE(RunUntilState(eGameState::Menu));
  Choose("btn_Play");
  ASSERT_TRUE(RunUntilState(eGameState::Upgrades));
  // The next pages use the same button name, so the state wait between presses keeps Choose from
  // acting on the page being left.
  Choose("btn_Play");
  ASSERT_TRUE(RunUntilState(eGameState::LevelSelection));
  Choose("btn_Play");
  ASSERT_TRUE(RunUntilScene("City01_Baking", 900));
  ASSERT_EQ(StaticVariables::iCurrentLevel(), 1);
  ASSERT_TRUE(RunUntil([&] { return Active("CloseBullets"); }, 900));
  Choose("CloseBullets");
  Choose("MissionStart");
  ASSERT_TRUE(RunUntilState(eGameState::GamePlay));

  game::genericShooter* rifle = game::genericShooter::myScript;
  ASSERT_NE(rifle, nullptr);
  if (pad()) {
    Trigger("left", 1);
    Frames(90);
    Trigger("left", 0);
  } else {
    Hold("e", 90);
  }
  ASSERT_TRUE(RunUntil([&] { return rifle->isCameraZoomed; }, 300)) << "zoom controls did not zoom";
  RunFor(1.0);
  const int shots = rifle->shots_fired();
  if (pad()) {
    Trigger("right", 1);
    Frames(2);
    Trigger("right", 0);
  } else {
    Hold("space", 2);
  }
  ASSERT_TRUE(RunUntil([&] { return rifle->shots_fired() > shots; }, 120)) << "the fire control fired nothing";

  // Pause and resume from the same device, through the play screen's own buttons.
  Tap(pad() ? "start" : "escape");
  EXPECT_TRUE(Shown("PausePage/Resume"));
  // Game time stands still but frames still advance, so the next Tap comes due and can end the
  // pause.
  EXPECT_EQ(engine().time().scale, 0);
  Tap(pad() ? "start" : "escape");
  EXPECT_FALSE(Shown("PausePage/Resume"));
  EXPECT_EQ(engine().time().scale, 1);

  // Leaving the window pauses only when the player asked for it.
  ScriptedEvent away;
  away.type = ScriptedEvent::Type::FocusLost;
  away.frame = engine().time().frame + 1;
  app_->scripted_input().Add(away);
  Frames(2);
  EXPECT_FALSE(Shown("PausePage/Resume"));
  game::Settings().Set(game::SettingId::PauseOnFocusLoss, 1);
  // The event needs a new due frame, as the first one has already passed.
  away.frame = engine().time().frame + 1;
  app_->scripted_input().Add(away);
  Frames(2);
  EXPECT_TRUE(Shown("PausePage/Resume"));
}

TEST(CaptionsTest, FailureReasonsAndShotsAreCaptionedOnlyWhenAskedFor) {
  HeadlessGame game;
  game.StartGame();
  game.Frames(2);
  auto* captions = game::CaptionSystem::Instance;
  ASSERT_NE(captions, nullptr);
  StaticVariables::str_DeathReason = "Enemy Escaped..!!";
  game.Frames(1);
  EXPECT_TRUE(captions->lines().empty()) << "captions are off by default";
  game::Settings().Set(game::SettingId::Captions, 1);
  // This reason is set before ShowCaption is called yet is listed second: setting the variable
  // adds no line by itself, and the reason is picked up in the frame that follows. The earlier
  // reason, set while captions were off, does not turn up late.
  StaticVariables::str_DeathReason = "You Killed Civilians..!!";
  game::ShowCaption(game.engine(), "Shot fired at you!");
  game.Frames(1);
  EXPECT_EQ(captions->lines(), (std::vector<std::string>{"Shot fired at you!", "You Killed Civilians..!!"}));
  EXPECT_TRUE(game.Shown("Caption"));
  game.RunFor(game::CaptionSystem::kSeconds + 0.1);
  EXPECT_TRUE(captions->lines().empty());
  EXPECT_FALSE(game.Shown("Caption"));
  game.StopGame();
}

// The lambda's result becomes the suffix of the test name and must be unique. A third device would
// need its own branch here, or it would share the name Gamepad.
INSTANTIATE_TEST_SUITE_P(Devices, ControlsRunTest, ::testing::Values(Device::Keyboard, Device::Gamepad),
                         [](const auto& run) { return run.param == Device::Keyboard ? "Keyboard" : "Gamepad"; });

}  // namespace
}  // namespace vantage::testing
