// A player's round trip through the real game: the menu, the rifle page, the level page, a
// level in its city, its result, and back to the menu by the result's Next and Home.
#include <gtest/gtest.h>

#include "game/ingame_ui/ui_handler.h"
#include "game/menu/menu_handler.h"
#include "menu_pages_fixture.h"

namespace vantage::testing {
namespace {

using game::eGameState;
using game::StaticVariables;
using game::UIHandler;

class RoundTripTest : public MenuPagesFixture {
 protected:
  // From the main menu to the start of the chosen level, by the pages' play buttons.
  void PlayFromMainMenu(const std::string& city) {
    OpenRiflePage();
    PlayFromRiflePage(city);
  }
  void PlayFromRiflePage(const std::string& city) {
    Click("btn_Play");
    ASSERT_TRUE(RunUntilState(eGameState::LevelSelection));
    RunFor(0.2f);
    Click("btn_Play");
    ASSERT_TRUE(RunUntilScene("LoadingScene", 60));
    ASSERT_TRUE(RunUntilScene(city, 600));
    ASSERT_TRUE(RunUntil([] { return UIHandler::Instance != nullptr; }));
  }
  // The play's start: the free-bullets offer closed, the mission popup read and closed.
  void StartThePlay() {
    ASSERT_TRUE(RunUntil([&] { return Active("CloseBullets"); }, 600));
    Click("CloseBullets");
    ASSERT_TRUE(Active("MissionPopup"));
    mission_difficulty_ = Text("MissionDifficulty");
    Click("MissionStart");
    ASSERT_EQ(StaticVariables::mGameState, eGameState::GamePlay);
  }
  // The advert card that leaving a result page brings, closed as a player closes it.
  void CloseAdvert() {
    ASSERT_TRUE(RunUntil([&] { return Active("btn_AdClose"); }, 30)) << "an advert card after the result";
    Click("btn_AdClose");
  }
  std::string mission_difficulty_;
};

TEST_F(RoundTripTest, MenuToALevelAndBackByNextAndByHome) {
  StartGame();
  // Level 6 open and rifle 1 selected: the level asks for 60, the rifle hits for 20.
  StaticVariables::iUnlockLevels(6);
  ASSERT_NO_FATAL_FAILURE(PlayFromMainMenu("City01_Baking"));
  EXPECT_EQ(StaticVariables::iCurrentLevel(), 6);
  ASSERT_NO_FATAL_FAILURE(StartThePlay());
  EXPECT_EQ(mission_difficulty_, "Difficulty : Difficult") << "the level page's word reaches the play";

  // Won: the result's Next leads back to the rifle page.
  UIHandler::Instance->ShowLevelComplete();
  ASSERT_TRUE(RunUntilState(eGameState::LevelWin));
  Click("LCNext");
  ASSERT_NO_FATAL_FAILURE(CloseAdvert());
  ASSERT_TRUE(RunUntilScene("MenuScene", 60));
  ASSERT_TRUE(RunUntilState(eGameState::Upgrades));
  EXPECT_TRUE(Active("obj_Upgrades"));
  EXPECT_FALSE(Active("obj_Menu"));

  // On to the level the win opened, lost this time: Home leads to the main menu.
  ASSERT_NO_FATAL_FAILURE(PlayFromRiflePage("City03_Final"));
  EXPECT_EQ(StaticVariables::iCurrentLevel(), 7);
  ASSERT_NO_FATAL_FAILURE(StartThePlay());
  StaticVariables::str_DeathReason = "Enemy Escaped..!!";
  UIHandler::Instance->ShowLevelFail();
  ASSERT_TRUE(RunUntilState(eGameState::LevelFail, 2400));
  Click("LFHome");
  ASSERT_NO_FATAL_FAILURE(CloseAdvert());
  ASSERT_TRUE(RunUntilScene("MenuScene", 60));
  ASSERT_TRUE(RunUntilState(eGameState::Menu));
  EXPECT_TRUE(Active("obj_Menu"));
  // And the way back in still works.
  ASSERT_NO_FATAL_FAILURE(OpenRiflePage());
  Click("btn_Back");
  ASSERT_TRUE(RunUntilState(eGameState::Menu));
}

}  // namespace
}  // namespace vantage::testing
