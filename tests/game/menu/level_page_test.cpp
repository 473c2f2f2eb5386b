// The level page of the game's menu, reached the way a player reaches it: the buttons'
// looks, the scroll to the highest open level, the details and difficulty of a level, taps
// on locked and open levels, and the start of a level through the loading screen.
#include <gtest/gtest.h>

#include "game/menu/level_data_ui.h"
#include "game/menu/menu_handler.h"
#include "game/scene_flow/scene_flow.h"
#include "menu_pages_fixture.h"

namespace vantage::testing {
namespace {

using game::eGameState;
using game::LevelDataUI;
using game::MenuHandler;
using game::StaticVariables;

class LevelPageTest : public MenuPagesFixture {
 protected:
  // The real menu with this save, then on to the level page as a player goes: the main
  // menu's play, the rifle page's play.
  void Open(int unlocked, int gun = 1, bool fixture_tables = false) {
    fixture_tables ? StartFixture() : StartGame();
    StaticVariables::iUnlockLevels(unlocked);
    StaticVariables::iSelectedGun(gun);
    StaticVariables::strUnlockedGun(std::string(20, '1'));
    OpenLevelPage();
  }
  void OpenLevelPage() {
    OpenRiflePage();
    Click("btn_Play");
    ASSERT_TRUE(RunUntil([] { return StaticVariables::mGameState == eGameState::LevelSelection; })) << "the level page";
    RunFor(0.2f);  // the details follow the buttons' redraw
  }
  LevelDataUI& Button(int level) { return Get<LevelDataUI>("Level_" + std::to_string(level)); }
  // "locked", "open" or "selected", from what the button shows.
  std::string Look(int level) {
    LevelDataUI& b = Button(level);
    std::string s;
    if (b.LockImg->active_self()) s += "locked";
    if (b.UnlockImg->active_self()) s += "open";
    if (b.SelectedImg->active_self()) s += "selected";
    return s;
  }
  // A finger drags the row of buttons by `dx` pixels (positive: towards the first levels)
  // and rests before it lifts.
  void ScrollLevels(float dx) {
    const float y = ScreenCentre("LevelScroll").y;
    const Vec2 from{dx > 0 ? 60.0f : 1220.0f, y};
    Drag(from, from + Vec2(dx, 0), 20, true);
    Frames(60);
  }
  // Whether the whole button lies inside the scroll view's window.
  bool InView(int level) {
    const Rect view = Get<UIRect>("LevelScroll").ScreenRect();
    const Rect b = Button(level).Get<UIRect>()->ScreenRect();
    return b.x >= view.x - 0.5f && b.x + b.w <= view.x + view.w + 0.5f;
  }
};

TEST_F(LevelPageTest, OpensOnTheHighestOpenLevelScrolledIntoView) {
  struct Row { int saved; int opens; };
  for (const Row& r : {Row{1, 1}, Row{12, 12}, Row{25, 25}, Row{0, 1}, Row{99, 25}, Row{-4, 1}}) {
    SCOPED_TRACE("levels open in the save: " + std::to_string(r.saved));
    Open(r.saved);
    EXPECT_EQ(StaticVariables::iCurrentLevel(), r.opens);
    for (int level = 1; level <= 25; ++level) {
      const char* expected = level == r.opens ? "selected" : (level < r.opens ? "open" : "locked");
      EXPECT_EQ(Look(level), expected) << "level " << level;
    }
    EXPECT_TRUE(InView(r.opens));
    EXPECT_EQ(Text("txt_LevelTitle"), game::CommonUIHandler::Instance->_levelDetails[r.opens - 1]._Title);
    TearDown();
  }
}

TEST_F(LevelPageTest, ATapOnALockedLevelChangesNothing) {
  Open(3);
  ASSERT_TRUE(InView(5));
  const std::string title = Text("txt_LevelTitle");
  CaptureLog();
  Click("Level_5");
  EXPECT_EQ(Logged("BUTTON"), 1) << "the locked button takes the tap, and only clicks";
  RunFor(1);
  EXPECT_EQ(StaticVariables::iCurrentLevel(), 3);
  EXPECT_EQ(Text("txt_LevelTitle"), title);
  EXPECT_EQ(Look(3), "selected");
  EXPECT_EQ(Look(5), "locked");
  EXPECT_EQ(engine().scene_name(), "MenuScene");
  EXPECT_EQ(StaticVariables::mGameState, eGameState::LevelSelection);
}

TEST_F(LevelPageTest, ATapOnAnOpenLevelChoosesItAndStartsItHalfASecondLater) {
  Open(5);
  ScrollLevels(600);
  ASSERT_TRUE(InView(2));
  Click("Level_2");
  EXPECT_EQ(StaticVariables::iCurrentLevel(), 2);
  EXPECT_EQ(Look(2), "selected");
  EXPECT_EQ(Look(5), "open");
  EXPECT_EQ(Text("txt_LevelTitle"), game::CommonUIHandler::Instance->_levelDetails[1]._Title);
  EXPECT_EQ(Text("txt_RewardVal"), "1000");
  RunFor(0.4f);
  EXPECT_EQ(engine().scene_name(), "MenuScene");
  ASSERT_TRUE(RunUntilScene("LoadingScene", 30));
  EXPECT_EQ(StaticVariables::str_SceneToLoad, "City02_Final");
  ASSERT_TRUE(RunUntilScene("City02_Final", 600));
}

TEST_F(LevelPageTest, PlayStartsTheChosenLevelAfterTheFade) {
  Open(7);
  Click("btn_Play");
  EXPECT_EQ(StaticVariables::mGameState, eGameState::None);
  RunFor(0.2f);
  EXPECT_EQ(engine().scene_name(), "MenuScene");
  ASSERT_TRUE(RunUntilScene("LoadingScene", 30));
  EXPECT_EQ(StaticVariables::str_SceneToLoad, "City03_Final");
  EXPECT_EQ(StaticVariables::iCurrentLevel(), 7);
}

// A save changed under the open page to a level that does not exist: the loading screen
// opens all the same and, with no city chosen, leads back to the menu.
TEST_F(LevelPageTest, PlayWithALevelInNoCityKeepsTheSceneChosenBefore) {
  Open(7);
  StaticVariables::iCurrentLevel(40);
  Click("btn_Play");
  ASSERT_TRUE(RunUntilScene("LoadingScene", 30));
  EXPECT_EQ(StaticVariables::str_SceneToLoad, "MenuSceneNew");
  ASSERT_TRUE(RunUntilScene("MenuScene", 400));
}

TEST_F(LevelPageTest, RewardsGrowToTheirCeiling) {
  Open(10);
  EXPECT_EQ(Text("txt_RewardVal"), "5000");
  // The page scrolled back by a finger to the first levels; taps in quick succession fill
  // the details at once (the level chosen last starts afterwards).
  ScrollLevels(1150);
  ScrollLevels(1150);
  ASSERT_TRUE(InView(1));
  for (const auto& [level, reward] : {std::pair{3, "1500"}, {1, "500"}}) {
    Click("Level_" + std::to_string(level));
    EXPECT_EQ(Text("txt_RewardVal"), reward) << "level " << level;
  }
  struct Row { int level; int reward; };
  for (const Row& r : {Row{1, 500}, Row{3, 1500}, Row{9, 4500}, Row{10, 5000}, Row{25, 5000}})
    EXPECT_EQ(game::LevelPageReward(r.level), r.reward) << r.level;
}

// The difficulty on the game's own tables: level 7 asks for a hit value of 60.
TEST_F(LevelPageTest, DifficultyGoesByTheSelectedRiflesShortfall) {
  struct Row { int gun; const char* word; Color color; };
  for (const Row& r : {Row{3, "Easy", {0, 1, 0, 1}}, Row{2, "Medium", {1, 0.92157f, 0.01569f, 1}},
                       Row{1, "Difficult", {1, 0, 0, 1}}}) {
    SCOPED_TRACE(r.word);
    Open(7, r.gun);
    EXPECT_EQ(Text("txt_ReqBulletVal"), "60");
    EXPECT_EQ(Text("txt_Difficulty"), r.word);
    EXPECT_EQ(Get<UIText>("txt_Difficulty").color, r.color);
    EXPECT_EQ(MenuHandler::status, r.word);
    TearDown();
  }
}

// The boundaries, on test tables: levels 1 to 4 ask for 20, 21, 40 and 41, and rifle 1
// hits for 20.
TEST_F(LevelPageTest, DifficultyBoundariesOnATestTable) {
  Open(4, 1, true);
  struct Row { int level; int shortfall; const char* word; };
  for (const Row& r : {Row{1, 0, "Easy"}, Row{2, 1, "Medium"}, Row{3, 20, "Medium"}, Row{4, 21, "Difficult"}}) {
    StaticVariables::iCurrentLevel(r.level);
    MenuHandler::Instance->OnLevelClick();
    EXPECT_EQ(Text("txt_Difficulty"), r.word) << "shortfall " << r.shortfall;
    EXPECT_EQ(game::DifficultyForShortfall(r.shortfall).word, std::string(r.word));
  }
}

}  // namespace
}  // namespace vantage::testing
