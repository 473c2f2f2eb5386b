// The bot's campaign from a fresh save, headless: from the menu through every level to the
// last one won, with no videos, and its record as --dump-state gives it. Also how it
// chooses the rifle it buys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/bot/menu_driver.h"
#include "app/game_app.h"
#include "game/platform/platform_overlay.h"
#include "game/state/static_variables.h"
#include "tests/scenarios/bot_support.h"

namespace vantage::testing {
namespace {

using bot::ChooseRifle;
using bot::Lack;
using bot::RifleCard;
using game::StaticVariables;

// The twenty rifles as the rifle page shows them (price, zoom, bullets, rate) and their
// hit values, with `owned` rifles owned.
std::vector<RifleCard> Cards(std::initializer_list<int> owned) {
  std::vector<RifleCard> cards(game::kRifleCount);
  for (int n = 1; n <= game::kRifleCount; ++n) {
    RifleCard& c = cards[static_cast<std::size_t>(n - 1)];
    c.seen = true;
    c.price = n <= 6 ? n * 1500 : n <= 10 ? n * 2500 : n <= 15 ? n * 5000 : n * 10000;
    c.zoom = n <= 7 ? 2.7f : n <= 10 ? 3.7f : 4.2f;
    c.bullets = n + 4;
    c.fire_rate = 30 + 3 * n;
  }
  cards[0].price = 0;
  for (int n : owned) cards[static_cast<std::size_t>(n - 1)].owned = true;
  return cards;
}

std::vector<int> Damage() {
  return std::vector<int>(StaticVariables::_bullethitValues.begin(), StaticVariables::_bullethitValues.end());
}

TEST(BotRifleChoice, BuysTheCheapestRifleThatFixesWhatItLacked) {
  struct Case {
    const char* what;
    int held;
    int coins;
    Lack lack;
    int need_damage;
    int expect;
  };
  const Case cases[] = {
      {"zoom: the first rifle of the deeper scope", 5, 100000, Lack::Zoom, 0, 8},
      {"zoom out of reach: magazine and rate instead", 5, 10000, Lack::Zoom, 0, 6},
      {"magazine and rate: the next rifle up", 5, 100000, Lack::MagazineAndRate, 0, 6},
      {"damage: the next hit value up", 8, 100000, Lack::Damage, 0, 9},
      {"damage beyond rifle 12 does not grow", 12, 1000000, Lack::Damage, 0, 0},
      {"a Difficult level: the cheapest that clears it", 5, 100000, Lack::None, 160, 8},
      {"a Difficult level that nothing affordable clears", 5, 19999, Lack::None, 160, 0},
      {"nothing affordable at all", 5, 100, Lack::Zoom, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<RifleCard> cards = Cards({1, 5});
    EXPECT_EQ(ChooseRifle(cards, Damage(), c.held, c.coins, c.lack, c.need_damage), c.expect) << c.what;
  }
  // An owned rifle is never bought again; one not yet looked at is not chosen blind.
  std::vector<RifleCard> cards = Cards({1, 5, 6});
  EXPECT_EQ(ChooseRifle(cards, Damage(), 5, 100000, Lack::MagazineAndRate, 0), 7);
  cards[6].seen = false;
  EXPECT_EQ(ChooseRifle(cards, Damage(), 5, 100000, Lack::MagazineAndRate, 0), 8);
}

// A save that has come to level 10 with the gift rifle: the level page rates it
// "Difficult", so the bot goes back to the rifle page, buys the cheapest rifle that clears
// it and plays the level with that rifle, all through the pages.
TEST(BotCampaign, ALevelRatedDifficultSendsItToBuyTheRifleThatClearsIt) {
  AppOptions o;
  o.memory_save = true;
  o.headless = true;
  o.bot_lines = false;
  o.autoplay = true;
  GameApp app(o);
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  StaticVariables::iUnlockLevels(10);
  StaticVariables::UnlockGun(5);
  StaticVariables::iSelectedGun(5);
  StaticVariables::iTotalCoins(30000);
  for (int frame = 0; frame < 60 * 60 && app.engine().scene_name() != "City03_Final"; ++frame) app.Step();
  ASSERT_EQ(app.engine().scene_name(), "City03_Final") << "the bot never started level 10";
  EXPECT_EQ(StaticVariables::iCurrentLevel(), 10);
  EXPECT_TRUE(StaticVariables::IsGunUnlocked(8));
  EXPECT_EQ(StaticVariables::iSelectedGun(), 8);
  // The daily bonus of a first day (500) claimed, rifle 8 (20000) bought, nothing else.
  EXPECT_EQ(StaticVariables::iTotalCoins(), 30000 + 500 - 20000);
  for (int n : {6, 7, 9, 10}) EXPECT_FALSE(StaticVariables::IsGunUnlocked(n)) << n;
  const nlohmann::json record = app.DumpState()["campaign"];
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0]["level"], 10);
  EXPECT_EQ(record[0]["bought"], nlohmann::json::array({8}));
}

TEST(BotCampaign, WinsTheLastLevelFromAFreshSaveWithNoVideos) {
  std::string empty;
  for (int level = 1; level <= game::kLevelCount; ++level)
    if (!LevelHasSpawnPoints(level)) empty += " " + std::to_string(level);
  if (!empty.empty()) GTEST_SKIP() << "levels that place nobody yet:" << empty;

  AppOptions o;
  o.memory_save = true;
  o.headless = true;
  o.bot_lines = false;
  o.autoplay = true;
  GameApp app(o);
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  ASSERT_TRUE(app.autoplayer()->campaign());
  constexpr long kMaxFrames = 60L * 60 * 90;  // ninety minutes of game time
  long frame = 0;
  for (; frame < kMaxFrames && !app.autoplayer()->finished(); ++frame) {
    app.Step();
    ASSERT_EQ(app.failure(), "");
  }
  ASSERT_TRUE(app.autoplayer()->finished()) << "the campaign did not end in " << kMaxFrames / 3600 << " minutes";
  EXPECT_FALSE(app.autoplayer()->gave_up());
  EXPECT_EQ(dynamic_cast<game::HouseAdService&>(app.engine().Service<AdService>()).rewarded_shown(), 0);

  const nlohmann::json campaign = app.DumpState()["campaign"];
  ASSERT_EQ(campaign.size(), static_cast<std::size_t>(game::kLevelCount));
  int coins = -1;
  for (int level = 1; level <= game::kLevelCount; ++level) {
    const nlohmann::json& r = campaign[static_cast<std::size_t>(level - 1)];
    SCOPED_TRACE("level " + std::to_string(level));
    EXPECT_EQ(r["level"], level);
    EXPECT_EQ(r["won"], true);
    EXPECT_GE(r["attempts"].get<int>(), 1);
    EXPECT_EQ(r["videos"], 0);
    // The balance goes on from one level to the next: nothing is paid or spent between.
    if (coins >= 0) {
      EXPECT_EQ(r["coinsBefore"].get<int>(), coins);
    }
    coins = r["coinsAfter"].get<int>();
    EXPECT_EQ(r["rifle"].get<int>(), kCampaignRifle[static_cast<std::size_t>(level - 1)])
        << "the campaign holds another rifle here now: update kCampaignRifle and docs/campaign.md";
    for (const auto& bought : r["bought"]) EXPECT_TRUE(StaticVariables::IsGunUnlocked(bought.get<int>()));
  }
  EXPECT_EQ(coins, StaticVariables::iTotalCoins());
  EXPECT_EQ(StaticVariables::iUnlockLevels(), game::kLevelCount);
}

}  // namespace
}  // namespace vantage::testing
