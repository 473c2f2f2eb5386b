// The daily bonus in the real game, headless: the popup opening over the main menu of a
// fresh save, the claim through the popup's own control, and the menu on later visits.
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/clock.h"
#include "engine/prefs/pref_store.h"
#include "engine/ui/ui.h"
#include "game/menu/daily_bonus.h"
#include "game/menu/menu_handler.h"
#include "game/platform/platform_overlay.h"
#include "game/state/static_variables.h"
#include "tests/game/game_fixture.h"

namespace vantage::testing {
namespace {

using game::DailyBonusScript;
using game::eGameState;
using game::StaticVariables;

constexpr int kFramesPerSecond = 60;

class DailyBonusMenuTest : public GameFixture {
 protected:
  void SetUp() override {
    StartGame();
    auto clock = std::make_unique<SetClock>(LocalDateTime{2026, 12, 23, 18, 30, 0});
    clock_ = clock.get();
    engine().Install<Clock>(std::move(clock));
  }
  bool PopupShown() {
    Entity* popup = engine().FindEntity("obj_DailyBonus");
    return popup && popup->active_in_hierarchy();
  }
  // Steps until the popup is open and its controls are live; the frames it took, or -1.
  int UntilPopupUsable(int max_frames = 5 * kFramesPerSecond) {
    for (int i = 0; i < max_frames; ++i) {
      if (PopupShown() && StaticVariables::mGameState == eGameState::Menu) return i;
      app_->Step();
    }
    return -1;
  }
  void ClickAt(const char* name, std::int64_t frame) {
    app_->scripted_input().Add(ScriptedEvent::ClickOn(name, frame));
  }
  std::string Text(const char* name) { return engine().FindEntity(name)->Get<UIText>()->text; }
  std::string CoinCounter() {
    for (game::UpdateCoinCount* counter : engine().FindComponents<game::UpdateCoinCount>())
      if (!counter->isDiamond) return counter->entity().Get<UIText>()->text;
    return "(no coin counter)";
  }
  bool Highlighted(int day) { return engine().FindEntity("_TodayButton_" + std::to_string(day))->active_self(); }

  SetClock* clock_ = nullptr;
};

// Played for real, the day comes from the system's clock in the player's time zone.
TEST(DailyBonusClock, TheGameReadsTheSystemClock) {
  GameApp app(AppOptions{.memory_save = true});
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  EXPECT_NE(dynamic_cast<SystemClock*>(&app.engine().Service<Clock>()), nullptr);
}

TEST_F(DailyBonusMenuTest, OpensAboutASecondAfterTheMainMenuOnAFreshSave) {
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  // The main menu is shown as the scene starts; the popup follows a second later.
  int frames = 0;
  while (!PopupShown() && frames < 5 * kFramesPerSecond) {
    app_->Step();
    ++frames;
  }
  EXPECT_NEAR(frames, kFramesPerSecond, 3);
  EXPECT_TRUE(DailyBonusScript::isDailyBonusAvaliable);
  ASSERT_GE(UntilPopupUsable(), 0);
  EXPECT_TRUE(Highlighted(1));
  EXPECT_EQ(Text("_ClaimBonusTimer"), "Bonus Ends in\n05:30:00");
  clock_->Advance(61);
  Frames(1);
  EXPECT_EQ(Text("_ClaimBonusTimer"), "Bonus Ends in\n05:28:59");
}

// A second tap while the popup closes pays nothing: the coins rise by one reward, the popup
// goes, and the counter shows the new total.
TEST_F(DailyBonusMenuTest, TwoClaimTapsPayOnce) {
  for (int apart : {2, 5, 10}) {
    SCOPED_TRACE("taps " + std::to_string(apart) + " frames apart");
    StaticVariables::Store().DeleteKey(DailyBonusScript::_dailyBonusStrin);
    StaticVariables::iTotalCoins(40);
    engine().LoadScene("MenuScene");
    ASSERT_GE(UntilPopupUsable(), 0);
    const std::int64_t first = engine().time().frame + 1;
    ClickAt("btn_Claim", first);
    ClickAt("btn_Claim", first + apart);
    Frames(apart + 4);
    EXPECT_EQ(StaticVariables::iTotalCoins(), 540);
    EXPECT_EQ(DailyBonusScript::i_DailyBonusClaimedState(), 1);
    Frames(2 * kFramesPerSecond);
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(StaticVariables::iTotalCoins(), 540);
    EXPECT_EQ(CoinCounter(), "540");
    ASSERT_NE(game::PlatformOverlay::Instance, nullptr);
    EXPECT_EQ(game::PlatformOverlay::Instance->toasts_shown().back(), "congratulations, 500 Coins Added Successfully");
  }
}

// Back on the menu the same day after a claim: no popup. The next day it opens on day 2.
TEST_F(DailyBonusMenuTest, LaterVisitsFollowTheDay) {
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  ASSERT_GE(UntilPopupUsable(), 0);
  ClickAt("btn_Claim", engine().time().frame + 1);
  Frames(3 * kFramesPerSecond);
  ASSERT_EQ(StaticVariables::iTotalCoins(), 500);

  clock_->Advance(3600);
  engine().LoadScene("MenuScene");
  Frames(4 * kFramesPerSecond);
  EXPECT_FALSE(PopupShown());
  EXPECT_FALSE(DailyBonusScript::isDailyBonusAvaliable);

  clock_->Set(LocalDateTime{2026, 12, 24, 7, 0, 0});
  engine().LoadScene("MenuScene");
  ASSERT_GE(UntilPopupUsable(), 0);
  EXPECT_TRUE(Highlighted(2));
  EXPECT_FALSE(Highlighted(1));
  ClickAt("btn_Claim", engine().time().frame + 1);
  Frames(kFramesPerSecond);
  EXPECT_EQ(StaticVariables::iTotalCoins(), 1500);
}

// Closing without a claim: the popup comes back the next time the main menu shows.
TEST_F(DailyBonusMenuTest, ClosingWithoutAClaimOffersItAgainNextTime) {
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  ASSERT_GE(UntilPopupUsable(), 0);
  ClickAt("btn_DailyBonusClose", engine().time().frame + 1);
  Frames(2 * kFramesPerSecond);
  EXPECT_FALSE(PopupShown());
  EXPECT_EQ(StaticVariables::iTotalCoins(), 0);
  engine().LoadScene("MenuScene");
  EXPECT_GE(UntilPopupUsable(), 0);
}

}  // namespace
}  // namespace vantage::testing
