#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_components.h"
#include "engine/ui/ui.h"
#include "game/scene_flow/scene_flow.h"
#include "game/state/game_manager.h"
#include "tests/game/game_fixture.h"

namespace vantage::testing {
namespace {

using game::CommonUIHandler;
using game::StaticVariables;

class SceneFlowTest : public GameFixture {};

TEST_F(SceneFlowTest, SplashThenStartupThenMenuOnTime) {
  StartGame();
  EXPECT_EQ(engine().scene_name(), "Splash");
  // The splash starts in frame 1 and waits 3 s (180 frames); the load it asks for in
  // frame 181 takes effect at the start of frame 182.
  Frames(181);
  EXPECT_EQ(engine().scene_name(), "Splash");
  Frames(1);
  EXPECT_EQ(engine().scene_name(), "Startup");
  ASSERT_NE(CommonUIHandler::Instance, nullptr);
  EXPECT_EQ(CommonUIHandler::Instance->_gunDetails.size(), 20u);
  EXPECT_EQ(CommonUIHandler::Instance->_levelDetails.size(), 25u);
  // 0.25 s after the controller started, the menu.
  Frames(15);
  EXPECT_EQ(engine().scene_name(), "Startup");
  Frames(1);
  EXPECT_EQ(engine().scene_name(), "MenuScene");
  // The controller survived the load and stays the registered one.
  ASSERT_NE(CommonUIHandler::Instance, nullptr);
  EXPECT_TRUE(CommonUIHandler::Instance->entity().kept_across_loads());
}

TEST_F(SceneFlowTest, TheTablesGiveASensibleProgression) {
  StartGame();
  ASSERT_TRUE(RunUntilScene("Startup"));
  const auto& levels = CommonUIHandler::Instance->_levelDetails;
  const auto& guns = CommonUIHandler::Instance->_gunDetails;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const int health = static_cast<int>(i + 1) * 5 + 10;
    // A level asks for a rifle that kills its targets with one body hit, and no more.
    EXPECT_GE(levels[i]._ReqFireRate, health) << "level " << i + 1;
    EXPECT_FALSE(levels[i]._Title.empty());
    if (i > 0) {
      EXPECT_GE(levels[i]._ReqFireRate, levels[i - 1]._ReqFireRate);
    }
  }
  EXPECT_EQ(levels[0]._ReqFireRate, StaticVariables::_bullethitValues[0]);
  for (std::size_t i = 1; i < guns.size(); ++i) {
    EXPECT_GE(guns[i]._iAccuracy, guns[i - 1]._iAccuracy);
    EXPECT_LE(guns[i]._iBulletCount, 23);
    EXPECT_LE(guns[i]._iZoom, 475);
  }
}

TEST_F(SceneFlowTest, FadeRunsLinearlyOverAQuarterSecond) {
  StartGame();
  ASSERT_TRUE(RunUntilScene("Startup"));
  Frames(1);
  CommonUIHandler& ui = *CommonUIHandler::Instance;
  ui.CancelScheduled("LoadNextScene");  // the menu would fade the cover itself
  EXPECT_FLOAT_EQ(ui.alpha(), 1.0f);
  ui.FadeOut();
  Frames(8);  // 8/15 of the fade
  EXPECT_NEAR(ui.alpha(), 1.0f - 8.0f / 15.0f, 1e-3f);
  EXPECT_NEAR(ui._img->color.a, ui.alpha(), 1e-6f);
  Frames(8);
  EXPECT_FLOAT_EQ(ui.alpha(), 0.0f);
}

// The loading screen, reached the way the level page reaches it.
class LoadingScreenTest : public GameFixture {
 protected:
  void StartLevel(int level) {
    AppOptions o;
    o.level = level;

    StartGame(o);
    ASSERT_TRUE(RunUntilScene("LoadingScene"));
  }
  std::string Percent() { return engine().FindEntity("LoadingPercentage")->Get<UIText>()->text; }
  std::string Caption() { return engine().FindEntity("LoadingCaption")->Get<UIText>()->text; }
};

// The real assets plus a scene of many small top-level entities, which an asynchronous
// load builds over many frames, as a city builds on a slow device. Removed at exit.
struct SlowLoadAssets {
  std::string path;
  SlowLoadAssets() {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vantage_slow_load_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "scenes");
    for (const auto& entry : fs::directory_iterator(VANTAGE_TEST_ASSET_DIR))
      if (entry.path().filename() != "scenes") fs::create_directory_symlink(entry.path(), root / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(fs::path(VANTAGE_TEST_ASSET_DIR) / "scenes"))
      fs::create_symlink(entry.path(), root / "scenes" / entry.path().filename());
    nlohmann::json scene;
    for (int i = 0; i < 9000; ++i) scene["entities"].push_back({{"name", "Crate" + std::to_string(i)}});
    std::ofstream(root / "scenes" / "SlowToLoad.json") << scene.dump();
    path = root.string();
  }
  ~SlowLoadAssets() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

TEST_F(LoadingScreenTest, WaitsTwoSecondsThenLoadsWithProgressAndCaptions) {
  static const SlowLoadAssets assets;
  AppOptions o;
  o.level = 7;
  o.asset_dir = assets.path;
  StartGame(o);
  ASSERT_TRUE(RunUntilScene("LoadingScene"));
  StaticVariables::str_SceneToLoad = "SlowToLoad";
  EXPECT_FLOAT_EQ(MasterVolume(engine()), 0.0f);  // silent until a play turns sound on
  Frames(1);
  EXPECT_EQ(Percent(), "0 %");
  // The caption does not move during the wait.
  Frames(118);
  EXPECT_EQ(Percent(), "0 %");
  EXPECT_EQ(Caption(), "Loading");
  Frames(1);  // 2 s after the screen started: the load begins and shows at least 10 %
  const int first = std::stoi(Percent());
  EXPECT_GE(first, 10);
  // Captions every 0.1 s from the start of the load.
  const char* cycle[] = {"Loading.", "Loading..", "Loading...", "Loading", "Loading."};
  int last = first;
  for (int step = 0; step < 5; ++step) {
    Frames(6);
    ASSERT_EQ(engine().scene_name(), "LoadingScene") << "the load ended before caption " << step + 1;
    EXPECT_EQ(Caption(), cycle[step]) << "after " << (step + 1) * 0.1 << " s";
    const int pct = std::stoi(Percent());
    EXPECT_GE(pct, last);
    EXPECT_LE(pct, 100);
    last = pct;
  }
  ASSERT_TRUE(RunUntilScene("SlowToLoad", 600));
}

TEST_F(LoadingScreenTest, LoadsTheChosenLevelsCityWithItsContent) {
  StartLevel(7);
  ASSERT_TRUE(RunUntilScene("City03_Final", 600));
  EXPECT_EQ(game::GameManager::_instance->ActiveLevelContentIndex(), 1);
}

TEST_F(LoadingScreenTest, AnEmptySceneNameLoadsNothing) {
  StartLevel(1);
  StaticVariables::str_SceneToLoad = "";
  Frames(400);
  EXPECT_EQ(engine().scene_name(), "LoadingScene");
  EXPECT_EQ(Percent(), "0 %");
}

TEST_F(LoadingScreenTest, WithoutAChosenLevelItLoadsTheMenu) {
  StartGame();
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  EXPECT_EQ(StaticVariables::str_SceneToLoad, "MenuSceneNew");
  engine().LoadScene("LoadingScene");
  ASSERT_TRUE(RunUntilScene("LoadingScene"));
  ASSERT_TRUE(RunUntilScene("MenuScene", 400));
}

TEST_F(SceneFlowTest, StartingALevelFromTheMenuPlaysItsCityThroughTheLoadingScreen) {
  StartGame();
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  // Not in any city's list: nothing changes.
  EXPECT_FALSE(game::StartLevel(engine(), 26));
  EXPECT_FALSE(game::StartLevel(engine(), 0));
  Frames(1);
  EXPECT_EQ(engine().scene_name(), "MenuScene");
  EXPECT_EQ(StaticVariables::str_SceneToLoad, "MenuSceneNew");
  EXPECT_EQ(StaticVariables::iCurrentLevel(), 1);

  ASSERT_TRUE(game::StartLevel(engine(), 9));
  EXPECT_EQ(StaticVariables::iCurrentLevel(), 9);
  EXPECT_EQ(StaticVariables::str_SceneToLoad, "City02_Final");
  Frames(1);
  EXPECT_EQ(engine().scene_name(), "LoadingScene");
  ASSERT_TRUE(RunUntilScene("City02_Final", 600));
  EXPECT_EQ(game::GameManager::_instance->ActiveLevelContentIndex(), 2);
}

}  // namespace
}  // namespace vantage::testing
