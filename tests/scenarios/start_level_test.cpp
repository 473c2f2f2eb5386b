// Whole runs of the game, headless, as the program makes them: the save on disk, a level
// started the way the level page starts it, and a second run that reads what the first
// one wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/game_app.h"
#include "engine/prefs/pref_store.h"
#include "game/state/static_variables.h"

namespace vantage::testing {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  nlohmann::json state;
  std::string failure;
};

RunResult RunGame(AppOptions options, int frames) {
  GameApp app(options);
  std::string error;
  if (!app.Start(error)) return {{}, error};
  for (int i = 0; i < frames && app.failure().empty(); ++i) app.Step();
  return {app.DumpState(), app.failure()};
}

class StartLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantage_start_level_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  AppOptions Options(int level) {
    AppOptions o;
    o.data_dir = dir_.string();
    o.level = level;
    return o;
  }
  fs::path dir_;
};

TEST_F(StartLevelTest, TheMenuIsReachedAfterSplashAndStartup) {
  const RunResult r = RunGame(Options(0), 400);
  ASSERT_EQ(r.failure, "");
  EXPECT_EQ(r.state["scene"], "MenuScene");
  EXPECT_EQ(r.state["gameState"], "Menu");
  EXPECT_TRUE(r.state["levelContentIndex"].is_null());
  EXPECT_TRUE(r.state["rifleMount"].is_null());
}

TEST_F(StartLevelTest, LevelsOpenTheirCityContentAndRifle) {
  struct Row { int level; const char* scene; int content; int health; };
  for (const Row& row : {Row{7, "City03_Final", 1, 45}, Row{25, "City04_Final", 6, 135}, Row{1, "City01_Baking", 0, 15}}) {
    const RunResult r = RunGame(Options(row.level), 500);
    ASSERT_EQ(r.failure, "") << "level " << row.level;
    EXPECT_EQ(r.state["scene"], row.scene);
    EXPECT_EQ(r.state["levelContentIndex"], row.content);
    EXPECT_EQ(r.state["enemyHealth"], row.health);
    EXPECT_EQ(r.state["currentLevel"], row.level);
    ASSERT_TRUE(r.state["rifleMount"].is_object());
    EXPECT_NEAR(r.state["rifleMount"]["euler"][0].get<double>(), 0.0, 1e-3);
  }
}

// The counts leave the first frames of each scene out and reach into the slow tail.
TEST(FrameTimesTest, WarmUpIsLeftOutAndTheTailIsKept) {
  FrameTimes times;
  for (int i = 0; i < FrameTimes::kWarmUpFrames; ++i) times.Record(500.0);  // loading
  EXPECT_EQ(times.ToJson()["frames"], 0);
  EXPECT_EQ(times.ToJson()["maxMs"], 0.0);
  for (int i = 0; i < 197; ++i) times.Record(10.0);
  times.Record(40.0);
  times.Record(60.0);
  times.Record(90.0);
  const nlohmann::json j = times.ToJson();
  EXPECT_EQ(j["frames"], 200);
  EXPECT_NEAR(j["meanMs"].get<double>(), (197 * 10.0 + 40 + 60 + 90) / 200, 1e-9);
  EXPECT_EQ(j["p99Ms"], 40.0) << "3 slow frames in 200: 99 % of the frames stay within the third slowest";
  EXPECT_EQ(j["maxMs"], 90.0);

  times.SceneStarted();
  times.Record(1.0);
  EXPECT_EQ(times.ToJson()["frames"], 0) << "a new scene warms up again";
}

TEST_F(StartLevelTest, TheDumpCountsWallClockFramesOfTheLastScene) {
  GameApp app(Options(0));
  std::string error;
  ASSERT_TRUE(app.Start(error)) << error;
  for (int i = 0; i < 1000 && app.engine().scene_name() != "MenuScene"; ++i) app.Step();
  ASSERT_EQ(app.engine().scene_name(), "MenuScene");
  for (int i = 0; i < FrameTimes::kWarmUpFrames; ++i) app.Step();
  EXPECT_LE(app.DumpState()["frameTimes"]["frames"].get<std::int64_t>(), 1) << "the splash's frames are not counted";
  for (int i = 0; i < 80; ++i) app.Step();
  const std::int64_t before = app.DumpState()["frameTimes"]["frames"];
  ASSERT_GE(before, 79);
  for (int i = 0; i < 50; ++i) app.Step();
  const nlohmann::json times = app.DumpState()["frameTimes"];
  EXPECT_EQ(times["frames"].get<std::int64_t>(), before + 50);
  EXPECT_GT(times["meanMs"].get<double>(), 0.0);
  EXPECT_GE(times["p99Ms"].get<double>(), times["meanMs"].get<double>() * 0.5);
  EXPECT_GE(times["maxMs"].get<double>(), times["p99Ms"].get<double>());
}

TEST_F(StartLevelTest, ASecondRunReadsTheSaveOfTheFirst) {
  // Level 7 is open, so choosing it is progress the save keeps (a chosen level past the
  // open ones is taken back by the repair at start).
  fs::create_directories(dir_);
  OpenFilePrefStore((dir_ / "save.prefs").string())->SetInt("ZR_UnlockedLevel", 7);
  ASSERT_EQ(RunGame(Options(7), 10).failure, "");
  // The next run starts normally and finds level 7 chosen, from the file.
  const RunResult second = RunGame(Options(0), 1);
  ASSERT_EQ(second.failure, "");
  EXPECT_EQ(second.state["currentLevel"], 7);
  EXPECT_TRUE(fs::exists(dir_ / "save.prefs"));
}

TEST_F(StartLevelTest, ADamagedSaveStartsTheGameRepaired) {
  fs::create_directories(dir_);
  {
    std::ofstream(dir_ / "save.prefs") << "this is not a save file";
  }
  const RunResult r = RunGame(Options(0), 5);
  ASSERT_EQ(r.failure, "");
  EXPECT_EQ(r.state["unlockedGuns"], "10000000000000000000");
  EXPECT_EQ(r.state["coins"], 0);
}

}  // namespace
}  // namespace vantage::testing
