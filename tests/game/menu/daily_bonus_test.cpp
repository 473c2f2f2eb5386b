// The daily bonus on a small room of its own (fixtures/scenes/DailyBonusRoom.json): the
// evaluation script and the popup with its six highlights, message line and claim
// control, on a set clock. Each "visit" loads the room again, as a return to the menu
// creates the script again. The room sits among the game's own templates and settings,
// which the toast of a claim needs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "engine/platform/clock.h"
#include "engine/prefs/pref_store.h"
#include "engine/services/standard_services.h"
#include "engine/ui/ui.h"
#include "game/menu/daily_bonus.h"
#include "game/state/static_variables.h"

namespace vantage::testing {
namespace {

using game::DailyBonusScript;
using game::DailyBonusUIHandler;
using game::StaticVariables;

LocalDateTime At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  return LocalDateTime{year, month, day, hour, minute, second};
}

namespace fs = std::filesystem;

// An asset folder of links: the fixture's scenes, everything else the game's.
class BonusRoomAssets {
 public:
  BonusRoomAssets() : dir_(fs::temp_directory_path() / ("vantage_bonus_room_" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& entry : fs::directory_iterator(VANTAGE_TEST_ASSET_DIR))
      if (entry.path().filename() != "scenes") fs::create_directory_symlink(entry.path(), dir_ / entry.path().filename());
    fs::create_directory_symlink(fs::path(VANTAGE_TEST_FIXTURE_DIR) / "scenes", dir_ / "scenes");
  }
  ~BonusRoomAssets() { fs::remove_all(dir_); }
  std::string dir() const { return dir_.string(); }

 private:
  fs::path dir_;
};

const BonusRoomAssets& RoomAssets() {
  static const BonusRoomAssets assets;
  return assets;
}

class DailyBonusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllComponents(registry_);
    EngineConfig config;
    config.asset_dir = RoomAssets().dir();
    engine_ = std::make_unique<Engine>(config, registry_);
    StandardServices services;
    auto clock = std::make_unique<SetClock>(At(2026, 12, 23));
    clock_ = clock.get();
    services.clock = std::move(clock);
    InstallStandardServices(*engine_, std::move(services));
    DailyBonusScript::isDailyBonusAvaliable = false;
  }
  void TearDown() override {
    log::SetSink({});
    engine_.reset();
  }

  PrefStore& save() { return engine_->prefs(); }
  int streak_day() { return save().GetInt(DailyBonusScript::_dailyBonusDaysCount, -99); }

  // The menu scene created again at `now`: the script judges the day.
  void Visit(LocalDateTime now) {
    clock_->Set(now);
    if (!loaded_) {
      ASSERT_TRUE(engine_->LoadFirstScene("DailyBonusRoom")) << engine_->content_error();
      loaded_ = true;
    } else {
      engine_->LoadScene("DailyBonusRoom");
    }
    engine_->Step(1.0f / 60);
    ASSERT_EQ(engine_->content_error(), "");
  }
  // The popup shown, as the menu shows it, and one frame stepped.
  DailyBonusUIHandler& OpenPopup() {
    Entity* popup = engine_->FindEntity("obj_DailyBonus");
    popup->SetActive(true);
    engine_->Step(1.0f / 60);
    return *popup->Get<DailyBonusUIHandler>();
  }
  std::string Line() { return engine_->FindEntity("_ClaimBonusTimer")->Get<UIText>()->text; }
  // Which of the six highlights are shown, as "100000".
  std::string Highlights() {
    std::string out;
    for (int i = 1; i <= 6; ++i)
      out += engine_->FindEntity("_TodayButton_" + std::to_string(i))->active_self() ? '1' : '0';
    return out;
  }
  void Claim() {
    OpenPopup().OnClaimClick();
    engine_->Step(1.0f / 60);
  }

  Registry registry_;
  std::unique_ptr<Engine> engine_;
  SetClock* clock_ = nullptr;
  bool loaded_ = false;
};

TEST_F(DailyBonusTest, FirstLaunchOffersDayOneWithTheFirstHighlightAndACountdownToMidnight) {
  Visit(At(2026, 12, 23, 16, 54, 51));
  EXPECT_TRUE(DailyBonusScript::isDailyBonusAvaliable);
  EXPECT_EQ(DailyBonusScript::i_DailyBonusClaimedState(), 0);
  EXPECT_EQ(streak_day(), 1);
  EXPECT_EQ(save().GetString(DailyBonusScript::_dailyBonusStrin), "2026-12-23 00:00:00");

  OpenPopup();
  EXPECT_EQ(Highlights(), "100000");
  EXPECT_EQ(Line(), "Bonus Ends in\n07:05:09");
  // It counts down live with the clock.
  clock_->Advance(10);
  engine_->Step(1.0f / 60);
  EXPECT_EQ(Line(), "Bonus Ends in\n07:04:59");

  EXPECT_EQ(StaticVariables::iTotalCoins(), 0);
  engine_->FindEntity("obj_DailyBonus")->Get<DailyBonusUIHandler>()->OnClaimClick();
  EXPECT_EQ(StaticVariables::iTotalCoins(), 500);
  EXPECT_EQ(DailyBonusScript::i_DailyBonusClaimedState(), 1);
  // From the next frame on the line is empty and the claim control takes no presses.
  engine_->Step(1.0f / 60);
  EXPECT_EQ(Line(), "");
  EXPECT_FALSE(engine_->FindEntity("btn_Claim")->Get<UIButton>()->interactable);
}

// What the popup offers for each streak day: the highlight and the reward in its message.
TEST_F(DailyBonusTest, EachStreakDayShowsItsHighlightAndReward) {
  struct Case {
    int day;
    const char* highlights;
    int reward;
  };
  const Case cases[] = {{1, "100000", 500},  {2, "010000", 1000}, {3, "001000", 1500}, {4, "000100", 3000},
                        {5, "000010", 5000}, {6, "000001", 7500}, {7, "000001", 7500}, {40, "000001", 7500},
                        // A damaged count pays and shows as the first day.
                        {0, "100000", 500},  {-3, "100000", 500}};
  Visit(At(2026, 12, 23));
  DailyBonusUIHandler& popup = OpenPopup();
  for (const Case& c : cases) {
    save().SetInt(DailyBonusScript::_dailyBonusDaysCount, c.day);
    popup.setDataBasedOnSelected();
    EXPECT_EQ(Highlights(), c.highlights) << "day " << c.day;
    EXPECT_EQ(Line(), "Congratulations! You got " + std::to_string(c.reward) + " coins for free today.")
        << "day " << c.day;
    const int before = StaticVariables::iTotalCoins();
    popup.CheckDailyBonus();
    EXPECT_EQ(StaticVariables::iTotalCoins() - before, c.reward) << "day " << c.day;
  }
}

// A run of visits: the clock at each, whether the player claims, and what the evaluation
// must find (offer open, streak day) before any claim of that visit.
struct VisitStep {
  LocalDateTime now;
  bool claim;
  bool available;
  int day;
};
struct Journey {
  const char* name;
  std::vector<VisitStep> visits;
  int coins;  // in total at the end
};

class DailyBonusJourney : public DailyBonusTest, public ::testing::WithParamInterface<Journey> {};

TEST_P(DailyBonusJourney, StreakFollowsTheCalendar) {
  const Journey& j = GetParam();
  int step = 0;
  for (const VisitStep& v : j.visits) {
    Visit(v.now);
    SCOPED_TRACE("visit " + std::to_string(step++) + " at " + v.now.ToText());
    EXPECT_EQ(DailyBonusScript::isDailyBonusAvaliable, v.available);
    EXPECT_EQ(streak_day(), v.day);
    EXPECT_EQ(save().GetString(DailyBonusScript::_dailyBonusStrin), v.now.Date().ToText());
    if (v.claim) Claim();
  }
  EXPECT_EQ(StaticVariables::iTotalCoins(), j.coins);
}

INSTANTIATE_TEST_SUITE_P(
    Days, DailyBonusJourney,
    ::testing::Values(
        Journey{"ClaimThenNextDayIsDayTwo",
                {{At(2026, 12, 23, 22), true, true, 1}, {At(2026, 12, 24, 8), true, true, 2}},
                500 + 1000},
        // Across a month, a year and a leap day; the sixth and later days pay 7500.
        Journey{"EightDaysInARow",
                {{At(2027, 12, 26), true, true, 1},
                 {At(2027, 12, 27), true, true, 2},
                 {At(2027, 12, 28), true, true, 3},
                 {At(2027, 12, 29, 0, 0, 0), true, true, 4},
                 {At(2027, 12, 30, 23, 59, 59), true, true, 5},
                 {At(2027, 12, 31), true, true, 6},
                 {At(2028, 1, 1), true, true, 7},
                 {At(2028, 1, 2), true, true, 8}},
                500 + 1000 + 1500 + 3000 + 5000 + 7500 * 3},
        Journey{"LeapDayCounts",
                {{At(2028, 2, 28), true, true, 1}, {At(2028, 2, 29), true, true, 2}, {At(2028, 3, 1), true, true, 3}},
                500 + 1000 + 1500},
        Journey{"ClaimThenSkipADayStartsAgain",
                {{At(2026, 12, 23), true, true, 1}, {At(2026, 12, 24), true, true, 2}, {At(2026, 12, 26), true, true, 1}},
                500 + 1000 + 500},
        Journey{"NoClaimThenNextDayStartsAgain",
                {{At(2026, 12, 23), true, true, 1},
                 {At(2026, 12, 24), true, true, 2},
                 {At(2026, 12, 25), false, true, 3},
                 {At(2026, 12, 26), true, true, 1}},
                500 + 1000 + 500},
        Journey{"ReopenOnTheDayOfAClaimOffersNothing",
                {{At(2026, 12, 23, 9), true, true, 1}, {At(2026, 12, 23, 23, 59, 59), false, false, 1}},
                500},
        Journey{"ReopenWithoutAClaimStillOffers",
                {{At(2026, 12, 23, 9), false, true, 1}, {At(2026, 12, 23, 21), true, true, 1}},
                500},
        Journey{"ClockSetBackAfterAClaimKeepsItClaimed",
                {{At(2026, 12, 23), true, true, 1}, {At(2026, 12, 24), true, true, 2}, {At(2026, 12, 20), false, false, 2}},
                500 + 1000},
        Journey{"ClockSetBackWithoutAClaimKeepsItOpen",
                {{At(2026, 12, 23), true, true, 1}, {At(2026, 12, 24), false, true, 2}, {At(2025, 6, 1), true, true, 2}},
                500 + 1000}),
    [](const ::testing::TestParamInfo<Journey>& p) { return std::string(p.param.name); });

TEST_F(DailyBonusTest, ReopeningAfterAClaimShowsAnEmptyLine) {
  Visit(At(2026, 12, 23, 10));
  Claim();
  Visit(At(2026, 12, 23, 11));
  ASSERT_FALSE(DailyBonusScript::isDailyBonusAvaliable);
  OpenPopup();
  EXPECT_EQ(Line(), "");
  EXPECT_FALSE(engine_->FindEntity("btn_Claim")->Get<UIButton>()->interactable);
}

// The popup left open over midnight keeps counting to the midnight it started with, into
// negative components.
TEST_F(DailyBonusTest, CountdownGoesNegativePastMidnight) {
  Visit(At(2026, 12, 23, 23, 59, 58));
  OpenPopup();
  EXPECT_EQ(Line(), "Bonus Ends in\n00:00:02");
  const std::pair<int, const char*> later[] = {
      {2, "Bonus Ends in\n00:00:00"}, {1, "Bonus Ends in\n00:00:-01"}, {64, "Bonus Ends in\n00:-01:-05"},
      {3600 + 58, "Bonus Ends in\n-01:-02:-03"}};
  for (const auto& [seconds, text] : later) {
    clock_->Advance(seconds);
    engine_->Step(1.0f / 60);
    EXPECT_EQ(Line(), text) << clock_->Now().ToText();
  }
}

TEST(DailyBonusCountdown, ComponentsOfTheTimeLeft) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "00:00:00"},          {9, "00:00:09"},          {7 * 3600 + 5 * 60 + 9, "07:05:09"},
      {86399, "23:59:59"},      {86400, "00:00:00"},      {-59, "00:00:-59"},
      {-60, "00:-01:00"},       {-(10 * 3600 + 61), "-10:-01:-01"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(DailyBonusUIHandler::CountdownText(seconds), std::string("Bonus Ends in\n") + text) << seconds;
}

// A saved date the game cannot read is a first run: open, day 1, unclaimed, today's date
// written back, and a warning that names the key. Never a streak bonus.
TEST_F(DailyBonusTest, UnreadableSavedDateStartsAgainAsAFirstRun) {
  const char* texts[] = {"garbage", "", "12/22/2026 00:00:00", "2026-12-22", "2026-02-30 00:00:00",
                         "2026-12-22 00:00:00 ", "+026-12-22 00:00:00"};
  std::vector<std::string> warnings;
  log::SetSink([&](LogLevel level, std::string_view line) {
    if (level == LogLevel::Warning) warnings.emplace_back(line);
  });
  for (const char* text : texts) {
    SCOPED_TRACE(std::string("saved date \"") + text + "\"");
    warnings.clear();
    save().SetString(DailyBonusScript::_dailyBonusStrin, text);
    save().SetInt(DailyBonusScript::_dailyBonusDaysCount, 4);
    save().SetInt(DailyBonusScript::_dailyBonusClaimed, 1);
    Visit(At(2026, 12, 23));
    EXPECT_TRUE(DailyBonusScript::isDailyBonusAvaliable);
    EXPECT_EQ(streak_day(), 1);
    EXPECT_EQ(DailyBonusScript::i_DailyBonusClaimedState(), 0);
    EXPECT_EQ(save().GetString(DailyBonusScript::_dailyBonusStrin), "2026-12-23 00:00:00");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("CheckDailyBonus"), std::string::npos) << warnings[0];
  }
}

}  // namespace
}  // namespace vantage::testing
