// The menu's platform buttons in the real game: the free-coins video pays nothing, the
// rating and more-games buttons open only the listed pages and say when they cannot.
#include <gtest/gtest.h>

#include "engine/platform/device.h"
#include "game/platform/platform_overlay.h"
#include "game/platform/platform_settings.h"
#include "menu_fixture.h"

namespace vantage::testing {
namespace {

using game::StaticVariables;

class PlatformMenuTest : public MenuFixture {
 protected:
  // The main menu of a fresh save, its daily bonus claimed and the claim's toast gone.
  void ToMainMenu() {
    StartGame();
    ASSERT_TRUE(RunUntilScene("MenuScene"));
    ASSERT_TRUE(RunUntil([&] { return Shown("btn_Claim") && StaticVariables::mGameState == game::eGameState::Menu; }));
    Click("btn_Claim");
    ASSERT_TRUE(RunUntil([&] { return !Shown("btn_Claim") && StaticVariables::mGameState == game::eGameState::Menu; }));
    ASSERT_TRUE(RunUntil([&] { return game::PlatformOverlay::Instance->current_toast().empty(); }, 300));
  }
  std::string LastToast() {
    const auto& shown = game::PlatformOverlay::Instance->toasts_shown();
    return shown.empty() ? "" : shown.back();
  }
};

TEST_F(PlatformMenuTest, FreeCoinsPlaysTheCoinVideoAndChangesNoBalance) {
  ToMainMenu();
  const int coins = StaticVariables::iTotalCoins();
  Click("obj_Menu/btn_FreeCoins");
  ASSERT_TRUE(Shown("btn_AdSkip"));
  EXPECT_EQ(engine().FindEntity("AdTitle")->Get<UIText>()->text, "How to Earn Coins");
  EXPECT_EQ(engine().time().scale, 0.0f);
  RunFor(5.2);
  EXPECT_FALSE(Shown("btn_AdSkip"));
  EXPECT_EQ(engine().time().scale, 1.0f);
  EXPECT_EQ(StaticVariables::iTotalCoins(), coins);
  EXPECT_EQ(app_->DumpState()["ads"]["rewardedCompleted"], 1);
  // The menu answers its buttons again once the video is gone.
  Click("btn_Settings");
  EXPECT_TRUE(RunUntil([&] { return Shown("obj_Settings/btn_MoreGames"); }));
}

TEST_F(PlatformMenuTest, RateAndMoreGamesOpenOnlyTheListedPages) {
  ToMainMenu();
  game::PlatformSettings& settings = game::PlatformSettingsOf(engine());
  settings.rate_address.clear();
  Click("obj_Menu/btn_Rate");
  EXPECT_EQ(LastToast(), "The rating page is not available in this version");
  EXPECT_TRUE(engine().device().opened_addresses().empty());
  EXPECT_TRUE(Shown("obj_Menu/btn_Rate")) << "the rate button stays";

  settings.rate_address = "https://store.example/vantage";
  settings.more_games_address = "https://store.example/maker";
  RunFor(3);
  Click("obj_Menu/btn_Rate");
  // More games lives on the settings page.
  Click("btn_Settings");
  ASSERT_TRUE(RunUntilState(game::eGameState::Settings));
  Click("obj_Settings/btn_MoreGames");
  EXPECT_EQ(engine().device().opened_addresses(),
            (std::vector<std::string>{"https://store.example/vantage", "https://store.example/maker"}));
}

}  // namespace
}  // namespace vantage::testing
