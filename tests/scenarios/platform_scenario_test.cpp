// House adverts in real plays: the video of the free-bullets claim and of the continue
// offer, the interstitial of the fail page, each over the real scenes, pausing the play
// beneath and giving it back as it was.
#include <gtest/gtest.h>

#include <functional>

#include "app/game_app.h"
#include "engine/prefs/pref_store.h"
#include "game/ingame_ui/ui_handler.h"
#include "game/platform/platform_overlay.h"
#include "game/state/static_variables.h"

namespace vantage::testing {
namespace {

using game::eGameState;
using game::StaticVariables;

// Drives a whole headless game one frame at a time, through scripted clicks on named interface
// entities. A test calls StartLevel first, since every other helper uses the app it creates, then
// alternates clicks with waits and checks visibility, time scale and advert counters. Waits are
// counted in frames, so they keep running while an advert holds the time scale at zero.
class PlatformScenarioTest : public ::testing::Test {
 protected:
  // Launched as the level page starts a level: start-up scene, loading screen, city.
  void StartLevel(int level) {
    AppOptions o;
    // The save lives in memory, so no coins or claimed bullets carry over from another test.
    o.memory_save = true;
    o.level = level;
    o.headless = true;
    app_ = std::make_unique<GameApp>(o);
    std::string error;
    ASSERT_TRUE(app_->Start(error)) << error;
    ASSERT_TRUE(RunUntil([&] { return Visible("ClaimBullets"); }));
  }
  // The condition is tested before each step, so one that already holds costs no frame, and once
  // more after the last step.
  bool RunUntil(const std::function<bool()>& done, int max_frames = 3000) {
    for (int i = 0; i < max_frames && !done(); ++i) {
      app_->Step();
      EXPECT_EQ(app_->failure(), "");
    }
    return done();
  }
  bool Visible(const char* name) {
    Entity* e = app_->engine().FindEntity(name);
    return e && e->active_in_hierarchy();
  }
  void Click(const char* name) {
    // A failed ASSERT here leaves only this helper; the calling test carries on without the click.
    ASSERT_TRUE(Visible(name)) << name;
    // The click is stamped for the next frame, so the two frames stepped below carry it out before
    // the caller checks its effect.
    app_->scripted_input().Add(ScriptedEvent::ClickOn(name, app_->engine().time().frame + 1));
    Frames(2);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app_->Step();
  }
  // Takes 60 frames as a second and rounds to the nearest: 4.5 gives 270 frames, 0.6 gives 36.
  void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }
  Json Ads() { return app_->DumpState()["ads"]; }
  float TimeScale() { return app_->engine().time().scale; }

  std::unique_ptr<GameApp> app_;
};

TEST_F(PlatformScenarioTest, ClaimingFreeBulletsShowsTheVideoThenTheHelpPicture) {
  StartLevel(1);
  Click("ClaimBullets");
  EXPECT_EQ(StaticVariables::Store().GetString(StaticVariables::reloadvideo), "true") << "granted before the video";
  EXPECT_TRUE(Visible("btn_AdSkip"));
  EXPECT_TRUE(Visible("HelpImage")) << "under the video";
  EXPECT_EQ(TimeScale(), 0.0f);
  // The help picture's four seconds wait for the video.
  Seconds(4.5f);
  EXPECT_TRUE(Visible("btn_AdSkip"));
  EXPECT_TRUE(Visible("HelpImage"));
  EXPECT_FALSE(Visible("MissionPopup"));
  // The click's 2 frames, 270 and these 36 make 308, about 5.1 seconds, so the video must end by
  // itself between 272 and 308 frames.
  Seconds(0.6f);
  EXPECT_FALSE(Visible("btn_AdSkip"));
  EXPECT_TRUE(Visible("HelpImage"));
  EXPECT_EQ(TimeScale(), 1.0f);
  // 250 frames leave little room beyond the picture's four seconds (240 frames), which start
  // counting only now.
  ASSERT_TRUE(RunUntil([&] { return Visible("MissionPopup"); }, 250));
  EXPECT_FALSE(Visible("HelpImage"));
  EXPECT_EQ(Ads(), (Json{{"interstitials", 0}, {"rewarded", 1}, {"rewardedCompleted", 1}, {"banner", false}}));
  EXPECT_TRUE(app_->DumpState()["toasts"].is_array());
}

TEST_F(PlatformScenarioTest, TheContinueOfferShowsTheVideoAndRestartsTheLevel) {
  StartLevel(3);
  Click("ClaimBullets");
  Click("btn_AdSkip");
  Click("MissionStart");
  ASSERT_EQ(StaticVariables::mGameState, eGameState::GamePlay);
  const std::string city = app_->engine().scene_name();
  // Taken before the fail page opens, so the final comparison would also expose a fail reward paid
  // on the way.
  const int coins = StaticVariables::iTotalCoins();
  ASSERT_NE(game::UIHandler::Instance, nullptr);
  game::UIHandler::Instance->ShowLevelFail();
  Frames(1);
  Click("Continue");
  EXPECT_TRUE(Visible("btn_AdSkip"));
  ASSERT_TRUE(RunUntil([&] { return app_->engine().scene_name() == "LoadingScene"; }, 3))
      << "the restart does not wait for the video";
  Seconds(3);
  EXPECT_EQ(app_->engine().scene_name(), "LoadingScene") << "the loading screen's wait is paused by the video";
  ASSERT_TRUE(RunUntil([&] { return !Visible("btn_AdSkip"); }, 200));
  EXPECT_EQ(TimeScale(), 1.0f);
  ASSERT_TRUE(RunUntil([&] { return Visible("ClaimBullets"); }));
  EXPECT_EQ(app_->engine().scene_name(), city);
  EXPECT_EQ(StaticVariables::iTotalCoins(), coins) << "a video pays nothing";
  // The skipped video of the claim counts as well as this one.
  EXPECT_EQ(Ads()["rewarded"], 2);
}

TEST_F(PlatformScenarioTest, RetryOnTheFailPageShowsAnInterstitialOverTheMenu) {
  StartLevel(3);
  Click("ClaimBullets");
  Click("btn_AdSkip");
  Click("MissionStart");
  game::UIHandler::Instance->ShowLevelFail();
  // With Continue left unclicked, the play goes on to the LevelFail state, where the retry button
  // is used.
  ASSERT_TRUE(RunUntil([] { return StaticVariables::mGameState == eGameState::LevelFail; }));
  Click("LFRetry");
  EXPECT_TRUE(Visible("btn_AdClose"));
  ASSERT_TRUE(RunUntil([&] { return app_->engine().scene_name() == "MenuScene"; }, 10));
  Seconds(2);
  EXPECT_TRUE(Visible("btn_AdClose")) << "the card stays over the menu until it is closed";
  EXPECT_EQ(TimeScale(), 0.0f);
  Click("btn_AdClose");
  EXPECT_EQ(TimeScale(), 1.0f);
  EXPECT_EQ(Ads()["interstitials"], 1);
}

}  // namespace
}  // namespace vantage::testing
