// The play screen on a real city scene: the start of a play, pause, buttons, the
// headshot banner, the result screens and their payouts.
#include <gtest/gtest.h>

#include "engine/audio/audio_components.h"
#include "engine/prefs/pref_store.h"
#include "engine/ui/ui.h"
#include "game/ingame_ui/ui_handler.h"
#include "game/sound/sounds_handler.h"
#include "game/state/game_manager.h"
#include "tests/game/game_fixture.h"

namespace vantage::testing {
namespace {

using game::eGameState;
using game::StaticVariables;
using game::UIHandler;

class UIHandlerTest : public GameFixture {
 protected:
  // Level `level` in its city, as after the loading screen.
  UIHandler& Play(int level, int unlocked = 1, const std::string& free_bullets_flag = "false",
                  bool through_menu = false) {
    // Makes a new GameApp in place of any earlier one, so a UIHandler reference from a previous
    // Play in the same test must not be used after this.
    StartGame();
    // Through the start-up scene and the menu, the sound manager is there as in a real run.
    if (through_menu) {
      EXPECT_TRUE(RunUntilScene("MenuScene"));
    }
    // These values are written after the menu has run and before the city scene loads, so the play
    // screen finds them when it starts. The two flags are stored as the strings "true" and
    // "false", not as booleans.
    StaticVariables::iCurrentLevel(level);
    StaticVariables::iUnlockLevels(unlocked);
    StaticVariables::Store().SetString(StaticVariables::reloadvideo, free_bullets_flag);
    StaticVariables::Store().SetString(StaticVariables::gun5unlocked, "false");
    // The city scenes carry the play screen.
    EXPECT_TRUE(engine().LoadFirstScene(StaticVariables::SceneOfLevel(level))) << engine().content_error();
    // One frame lets the scene's components start. Tests that count frames must add it to their
    // own.
    Frames(1);
    EXPECT_NE(UIHandler::Instance, nullptr);
    return *UIHandler::Instance;
  }
  // The named entity must exist in the scene and carry a UIText.
  std::string Text(const char* name) { return engine().FindEntity(name)->Get<UIText>()->text; }
  int coins_before_ = 0;
};

TEST_F(UIHandlerTest, APlayStartsWithTheOfferAndTheHeadsUpDisplay) {
  Play(7);
  EXPECT_EQ(StaticVariables::mGameState, eGameState::GamePlay);
  EXPECT_TRUE(Active("FreeBulletsPopup"));
  EXPECT_EQ(Text("MissionNumber"), "Mission: 7");
  EXPECT_EQ(Text("Objective"), game::LevelData::Instance->_targetText);
  EXPECT_EQ(game::GameManager::_instance->mi_totalTargetToHit, game::LevelData::Instance->iTotalTarget);
  // The close button shows 4 s in, while free bullets are not claimed.
  Frames(238);
  // With the frame run by Play this is frame 239, just under 4 seconds at 60 a second; two more
  // frames pass the mark.
  EXPECT_FALSE(Active("CloseBullets"));
  Frames(2);
  EXPECT_TRUE(Active("CloseBullets"));
}

TEST_F(UIHandlerTest, WithFreeBulletsClaimedTheCloseButtonNeverShows) {
  Play(7, 1, "true");
  // About 6.7 seconds, well past the moment the button would appear.
  Frames(400);
  EXPECT_FALSE(Active("CloseBullets"));
}

TEST_F(UIHandlerTest, LevelTwoClosingGoesStraightToTheMissionClaimingShowsHelpFirst) {
  Play(2);
  // Click insists that its element is on screen, so the wait must outlast the 4 seconds before the
  // close button shows.
  Frames(241);
  Click("CloseBullets");
  EXPECT_FALSE(Active("FreeBulletsPopup"));
  EXPECT_FALSE(Active("HelpImage"));
  EXPECT_TRUE(Active("MissionPopup"));
  EXPECT_EQ(engine().time().scale, 0.0f) << "the mission popup freezes the play";
  EXPECT_EQ(Text("MissionNum"), "Mission - 2");
  EXPECT_EQ(Text("MissionReward"), "3000");
  // Clicks work while the time scale is 0, because they are handled frame by frame; otherwise the
  // frozen popup could not be left.
  Click("MissionStart");
  EXPECT_EQ(engine().time().scale, 1.0f);

  // Starts over with the free bullets unclaimed. The claim button, unlike the close button, can be
  // clicked at once.
  Play(2);
  Click("ClaimBullets");
  EXPECT_EQ(StaticVariables::Store().GetString("ReloadVideo"), "true");
  EXPECT_TRUE(Active("HelpImage"));
  EXPECT_FALSE(Active("MissionPopup"));
  // The help image goes away by itself after about 4 seconds and the mission popup follows without
  // another click.
  Frames(240);
  EXPECT_FALSE(Active("HelpImage"));
  EXPECT_TRUE(Active("MissionPopup"));
}

TEST(UIHandlerRewardTest, MissionRewardsByLevel) {
  // The rows are the ends of five bands, each with its own rate per level: 1500 for levels 1 to 3,
  // 2500 for 4 to 6, 3500 for 7 to 10, 5000 for 11 to 15, and 1500 again from 16. Level 6 gives 6
  // x 2500 = 15000. The reward therefore drops from 75000 at level 15 to 24000 at level 16.
  const std::pair<int, int> rows[] = {{1, 1500}, {3, 4500}, {4, 10000}, {6, 15000}, {7, 24500}, {10, 35000},
                                      {11, 55000}, {15, 75000}, {16, 24000}, {25, 37500}};
  for (auto [level, reward] : rows) EXPECT_EQ(UIHandler::LevelReward(level), reward) << "level " << level;
}

TEST_F(UIHandlerTest, LevelCompletePaysAtOnceCountsUpAndUnlocksTheNextLevel) {
  UIHandler& ui = Play(1, 1);
  ui.Showtaskpage();
  ui.CloseTaskpopup();
  ui.OnHeadShot();
  ui.OnHeadShot();
  EXPECT_EQ(ui.headshot_count(), 2);
  ui.ShowLevelComplete();
  // 1500 for level 1 plus 500 for each of the two headshots.
  EXPECT_EQ(StaticVariables::iTotalCoins(), 2500) << "paid before the animation";
  // The state stays None while the result screen animates and becomes LevelWin only when that is
  // done, as checked further down.
  EXPECT_EQ(StaticVariables::mGameState, eGameState::None);
  EXPECT_EQ(StaticVariables::iUnlockLevels(), 2);
  EXPECT_TRUE(Active("LevelCompletePage"));
  EXPECT_EQ(Text("LCMission"), "Mission 1 Completed..!!");
  // A button pressed while the screen animates only clicks.
  ui.OnButtonClick("Next");
  Frames(5);
  EXPECT_EQ(engine().scene_name(), "City01_Baking");
  Frames(100);
  EXPECT_EQ(StaticVariables::mGameState, eGameState::LevelWin);
  EXPECT_EQ(Text("LCMissionrewardValue"), "1500");
  EXPECT_EQ(Text("LCHeadshotbonusValue"), "1000");
  EXPECT_EQ(Text("LCTotalValue"), "2500");
}

TEST_F(UIHandlerTest, OnlyTheHighestOpenLevelOpensTheNext) {
  struct Row { int level, unlocked, after; };
  // In turn: the newest open level opens the next, a replayed older level changes nothing, and
  // level 25 has no successor to open.
  for (const Row& r : {Row{7, 7, 8}, Row{5, 7, 7}, Row{25, 25, 25}}) {
    UIHandler& ui = Play(r.level, r.unlocked);
    ui.ShowLevelComplete();
    Frames(2);
    EXPECT_EQ(StaticVariables::iUnlockLevels(), r.after) << "level " << r.level;
    app_.reset();
  }
}

TEST_F(UIHandlerTest, FailCountsDownThenPaysTheSmallerReward) {
  struct Row { int level, headshots, paid; };
  // The first row includes one headshot and still pays only 400, where winning level 3 has a base
  // reward of 4500.
  for (const Row& r : {Row{3, 1, 400}, Row{12, 0, 1000}}) {
    UIHandler& ui = Play(r.level);
    for (int i = 0; i < r.headshots; ++i) ui.OnHeadShot();
    StaticVariables::str_DeathReason = "You Killed Civilians..!!";
    ui.ShowLevelFail();
    EXPECT_TRUE(ui.countdown_running());
    EXPECT_TRUE(Active("PreFailPage"));
    EXPECT_EQ(StaticVariables::iTotalCoins(), 0) << "nothing paid before the countdown ends";
    // The countdown counts frames and runs on while the game is paused.
    ui.ShowPausepage();
    Frames(285);
    EXPECT_TRUE(ui.countdown_running());
    // The boundary is exact: the countdown still runs after 285 frames, and the 286th ends it,
    // pays the coins and swaps the page.
    Frames(1);
    EXPECT_FALSE(ui.countdown_running());
    EXPECT_FALSE(Active("PreFailPage"));
    EXPECT_EQ(StaticVariables::iTotalCoins(), r.paid) << "level " << r.level;
    EXPECT_EQ(Text("LFReason"), "You Killed Civilians..!!");
    // The pause is lifted before waiting for the result screen to finish its animation; only then
    // are the final state and the shown total checked.
    ui.Closepause();
    Frames(100);
    EXPECT_EQ(StaticVariables::mGameState, eGameState::LevelFail);
    EXPECT_EQ(Text("LFTotalValue"), std::to_string(r.paid));
    app_.reset();
  }
}

TEST_F(UIHandlerTest, NextAfterLevelsTwoToFourOffersTheGiftRifle) {
  UIHandler& ui = Play(3);
  ui.ShowLevelComplete();
  // While the result screen animates, Next does nothing but click, so the wait has to come first.
  Frames(100);
  ui.OnButtonClick("Next");
  EXPECT_TRUE(StaticVariables::isShowGuns);
  EXPECT_TRUE(Active("GiftBox"));
  // The offer stays up for about 6 seconds and then moves on to the menu by itself, within three
  // frames of this point.
  Frames(359);
  EXPECT_EQ(engine().scene_name(), "City03_Final");
  ASSERT_TRUE(RunUntilScene("MenuScene", 3));
  EXPECT_FALSE(StaticVariables::IsGunUnlocked(5)) << "no claim, no gift";

  UIHandler& again = Play(3);
  again.ShowLevelComplete();
  Frames(100);
  again.OnButtonClick("Next");
  again.Gun5claim();
  EXPECT_TRUE(StaticVariables::IsGunUnlocked(5));
  EXPECT_EQ(StaticVariables::Store().GetString("Gun5unlocked"), "true");
  // Claiming ends the offer at once, so two frames are enough here instead of the 6 seconds above.
  ASSERT_TRUE(RunUntilScene("MenuScene", 2));

  UIHandler& five = Play(5);
  five.ShowLevelComplete();
  Frames(100);
  // The rifle is marked as not owned right before the press, so the missing gift box can only be
  // due to the level number.
  StaticVariables::Store().SetString("Gun5unlocked", "false");
  five.OnButtonClick("Next");
  EXPECT_FALSE(Active("GiftBox"));
  ASSERT_TRUE(RunUntilScene("MenuScene", 2));
}

TEST_F(UIHandlerTest, RetryFromPauseReplaysRetryFromFailGoesToTheRiflePage) {
  UIHandler& ui = Play(4);
  ui.ShowPausepage();
  Click("PauseRetry");
  // The pause had stopped the clock, and the scale must be back at 1 before the next scene runs.
  EXPECT_EQ(engine().time().scale, 1.0f);
  ASSERT_TRUE(RunUntilScene("LoadingScene", 2));

  UIHandler& failed = Play(4);
  // Opens the fail page directly, without the countdown that ShowLevelFail puts before it.
  failed.Levelfailpage();
  Frames(100);
  Click("LFRetry");
  EXPECT_TRUE(StaticVariables::isShowGuns);
  ASSERT_TRUE(RunUntilScene("MenuScene", 2));
}

TEST_F(UIHandlerTest, SoundButtonMutesUnfreezesAndRelabels) {
  // The way through the menu is needed here, because it brings the sound manager into being.
  UIHandler& ui = Play(4, 1, "false", true);
  ASSERT_NE(game::SoundsHandler::Instance, nullptr);
  ASSERT_EQ(StaticVariables::iSoundStatus(), 1);
  EXPECT_FLOAT_EQ(MasterVolume(engine()), 1.0f) << "a play with sound on turns the loading screen's mute off";
  ui.ShowPausepage();
  ui.OnButtonClick("Sound");
  EXPECT_EQ(engine().time().scale, 1.0f);
  EXPECT_FLOAT_EQ(MasterVolume(engine()), 0.0f);
  // The label changes a few frames after the press, not at once. It names what the next press will
  // do, so it reads "Sound On" while the game is muted.
  Frames(7);
  EXPECT_EQ(Text("PauseSoundLabel"), "Sound On");
}

TEST_F(UIHandlerTest, WithoutASoundManagerThePlayLeavesTheSoundSettingAlone) {
  // Loaded without the menu, so there is no sound manager, and the play screen has to start
  // without one.
  Play(4);
  ASSERT_EQ(game::SoundsHandler::Instance, nullptr);
  EXPECT_EQ(StaticVariables::iSoundStatus(), 1);
}

TEST_F(UIHandlerTest, HitsFillTheHealthBarAndTheHeadshotBannerPopsAndFades) {
  UIHandler& ui = Play(4);
  // The argument is the health left out of 100, not the damage taken: 35 fills the bar to 0.35.
  ui.PlayerGetHit(35);
  EXPECT_FLOAT_EQ(engine().FindEntity("HealthFill")->Get<UIImage>()->fill_amount, 0.35f);
  ui.PlayerGetHit(0);
  EXPECT_FLOAT_EQ(engine().FindEntity("HealthFill")->Get<UIImage>()->fill_amount, 0.0f);
  ui.SetAimPointerVisibility(false);
  // Only the image component is switched off; the entity can still be found.
  EXPECT_FALSE(engine().FindEntity("AimPointer")->Get<UIImage>()->enabled());

  ui.OnHeadShot();
  Entity& banner = *engine().FindEntity("HeadshotBanner");
  Frames(60);  // popped in after a second
  EXPECT_NEAR(banner.local_scale().x, 1.0f, 0.01f);
  EXPECT_FLOAT_EQ(banner.Get<UIOpacityGroup>()->alpha, 1.0f);
  Frames(90);  // 2.5 s: rising and fading
  // Halfway through only the trend is checked, upward and fading. Exact values are compared once
  // the banner has finished, 280 frames or about 4.7 seconds after the headshot.
  EXPECT_GT(banner.Get<UIRect>()->anchored_position.y, -150.0f);
  EXPECT_LT(banner.Get<UIOpacityGroup>()->alpha, 1.0f);
  Frames(130);  // past 4.5 s: gone
  EXPECT_FLOAT_EQ(banner.Get<UIOpacityGroup>()->alpha, 0.0f);
  EXPECT_NEAR(banner.Get<UIRect>()->anchored_position.y, 350.0f, 1e-3f);
}

}  // namespace
}  // namespace vantage::testing
