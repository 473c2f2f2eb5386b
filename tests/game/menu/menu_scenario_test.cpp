// The menu a player meets, on the real scenes from a fresh save: every page reached by
// clicks on its buttons, presses while pages move, the sound switch, the rules every menu
// start applies, and the ways back from a level.
#include <gtest/gtest.h>

#include "engine/audio/audio_components.h"
#include "engine/prefs/pref_store.h"
#include "engine/render/render_components.h"
#include "game/ingame_ui/ui_handler.h"
#include "game/menu/menu_handler.h"
#include "game/scene_flow/scene_flow.h"
#include "game/sound/sounds_handler.h"
#include "game/weapon/scope_camera.h"
#include "menu_fixture.h"

namespace vantage::testing {
namespace {

using game::eGameState;
using game::MenuHandler;
using game::StaticVariables;

class MenuTest : public MenuFixture {
 protected:
  // From the splash to a usable main menu; returns the seconds the menu scene took.
  double OpenMenu(AppOptions options = {}) {
    StartGame(options);
    EXPECT_TRUE(RunUntilScene("MenuScene"));
    const double loaded = Now();
    EXPECT_TRUE(RunUntilState(eGameState::Menu));
    return Now() - loaded;
  }
  std::string Pref(const std::string& key) { return StaticVariables::Store().GetString(key, "(absent)"); }
  bool PageActive(const EntityRef& page) { return page && page->active_in_hierarchy(); }
  MenuHandler& Menu() { return *MenuHandler::Instance; }
  int ButtonSounds() {
    return game::SoundsHandler::Instance ? game::SoundsHandler::Instance->effects_source()->ActiveOneShots() : -1;
  }
};

TEST_F(MenuTest, AFreshSaveReachesAUsableMenuWithinTwoSecondsWithTheStartRulesApplied) {
  const double seconds = OpenMenu();
  EXPECT_LT(seconds, 2.0);
  ASSERT_NE(MenuHandler::Instance, nullptr);
  EXPECT_TRUE(PageActive(Menu().obj_Menu));
  for (const EntityRef* page : {&Menu().obj_Settings, &Menu().obj_Upgrades, &Menu().obj_LevelSelection,
                                &Menu().obj_LevelSelection_PopUp, &Menu().obj_DailyBonus})
    EXPECT_FALSE(PageActive(*page)) << (*page)->name();
  EXPECT_EQ(Pref("ReloadVideo"), "false");
  EXPECT_EQ(Pref("Gun5unlocked"), "false");
  EXPECT_EQ(StaticVariables::iSoundStatus(), 1);
  EXPECT_EQ(MenuHandler::status, "Easy");
  // The cover has lifted off the page, and the menu music plays.
  ASSERT_NE(game::CommonUIHandler::Instance, nullptr);
  EXPECT_FLOAT_EQ(game::CommonUIHandler::Instance->alpha(), 0.0f);
  EXPECT_EQ(game::SoundsHandler::Instance->state(), game::eBGSoundSource::Menu);
  // The counters show the save.
  EXPECT_EQ(FindUiElement(engine(), "obj_Menu/txt_Coins")->Get<UIText>()->text, "0");
  StaticVariables::iTotalCoins(1250);
  StaticVariables::iTotalDiamond(7);
  Frames(1);
  EXPECT_EQ(FindUiElement(engine(), "obj_Menu/txt_Coins")->Get<UIText>()->text, "1250");
  EXPECT_EQ(FindUiElement(engine(), "obj_Menu/txt_Diamonds")->Get<UIText>()->text, "7");
}

TEST_F(MenuTest, TheStateDumpListsTheScreensElementsAndTheSave) {
  OpenMenu();
  const nlohmann::json dump = app_->DumpState();
  const nlohmann::json* play = nullptr;
  for (const auto& el : dump["ui"])
    if (el["path"] == "obj_Menu/btn_Play") play = &el;
  ASSERT_NE(play, nullptr) << dump["ui"].dump();
  EXPECT_EQ(*play, (nlohmann::json{{"path", "obj_Menu/btn_Play"}, {"name", "btn_Play"}, {"text", "PLAY"}, {"clickable", true}}));
  for (const auto& el : dump["ui"]) {
    EXPECT_EQ(el["path"].get<std::string>().rfind("obj_Menu/", 0), 0u) << "only the page on screen: " << el.dump();
    if (el["name"] == "TitleText") {
      EXPECT_FALSE(el["clickable"].get<bool>());
    }
  }
  EXPECT_EQ(dump["prefs"]["ReloadVideo"], "false");
  EXPECT_EQ(dump["prefs"]["QV_Sound"], 1);
  // The more-games badge shows the number the platform gives it.
  const std::string badge = FindUiElement(engine(), "txt_MoreGamesCount")->Get<UIText>()->text;
  EXPECT_TRUE(badge >= "1" && badge <= "4" && badge.size() == 1) << badge;
}

TEST_F(MenuTest, PlayReachesTheRiflePageAndBackReturnsToTheMainMenu) {
  OpenMenu();
  Click("btn_Play");
  EXPECT_EQ(StaticVariables::mGameState, eGameState::None);
  ASSERT_TRUE(RunUntilState(eGameState::Upgrades));
  EXPECT_TRUE(PageActive(Menu().obj_Upgrades));
  EXPECT_FALSE(PageActive(Menu().obj_Menu));
  // The rifle page looks wider: the backdrop camera's view doubles.
  auto* fov = engine().FindComponent<game::CameraAspectRatioModifier>();
  ASSERT_NE(fov, nullptr);
  EXPECT_NEAR(fov->Get<Camera>()->field_of_view, 2 * fov->original_field_of_view(), 1e-4f);

  Click("obj_Upgrades/btn_Back");
  ASSERT_TRUE(RunUntilState(eGameState::Menu));
  EXPECT_TRUE(PageActive(Menu().obj_Menu));
  EXPECT_FALSE(PageActive(Menu().obj_Upgrades));
  EXPECT_NEAR(fov->Get<Camera>()->field_of_view, fov->original_field_of_view(), 1e-4f);

  // On from the rifle page to the level page, and back.
  Click("btn_Play");
  ASSERT_TRUE(RunUntilState(eGameState::Upgrades));
  Click("obj_Upgrades/btn_Play");
  ASSERT_TRUE(RunUntilState(eGameState::LevelSelection));
  EXPECT_TRUE(PageActive(Menu().obj_LevelSelection));
  EXPECT_FALSE(PageActive(Menu().obj_Upgrades));
  Click("obj_LevelSelection/btn_Back");
  ASSERT_TRUE(RunUntilState(eGameState::Upgrades));
  EXPECT_FALSE(PageActive(Menu().obj_LevelSelection));
}

TEST_F(MenuTest, SettingsOpensOverTheMenuAndBackReturns) {
  OpenMenu();
  Click("btn_Settings");
  ASSERT_TRUE(RunUntilState(eGameState::Settings));
  EXPECT_TRUE(PageActive(Menu().obj_Settings));
  EXPECT_FALSE(PageActive(Menu().obj_Menu)) << "the main menu leaves while the settings come in";
  // The platform reports the player signed in, so the button keeps its signed-in look.
  EXPECT_FALSE(PageActive(Menu().spr_SignIn));
  EXPECT_TRUE(PageActive(Menu().spr_SignOut));
  Click("obj_Settings/btn_Back");
  ASSERT_TRUE(RunUntilState(eGameState::Menu));
  EXPECT_TRUE(PageActive(Menu().obj_Menu));
  EXPECT_FALSE(PageActive(Menu().obj_Settings));
}

TEST_F(MenuTest, APressWhilePagesMoveOnlyPlaysTheButtonSound) {
  OpenMenu();
  Click("btn_Play");
  // The main menu is still on screen for half a second while it leaves.
  ASSERT_EQ(StaticVariables::mGameState, eGameState::None);
  for (const char* element : {"btn_Settings", "obj_Menu/btn_FreeGift"}) {
    Frames(6);  // the last click's sound has ended
    const int sounds = ButtonSounds();
    Click(element);
    EXPECT_EQ(ButtonSounds(), sounds + 1) << element;
    EXPECT_EQ(StaticVariables::mGameState, eGameState::None) << element;
  }
  ASSERT_TRUE(RunUntilState(eGameState::Upgrades));
  RunFor(1.5);
  EXPECT_EQ(StaticVariables::mGameState, eGameState::Upgrades);
  EXPECT_FALSE(PageActive(Menu().obj_Settings));
  EXPECT_FALSE(PageActive(Menu().obj_LevelSelection));
}

TEST_F(MenuTest, TheSoundButtonSwitchesSoundOffAndTheNextMenuSwitchesItOn) {
  OpenMenu();
  Click("btn_Settings");
  ASSERT_TRUE(RunUntilState(eGameState::Settings));
  const UIText* caption = Menu().Sound_text.get();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->text, "Sound Off");
  Click("btn_Sounds");
  RunFor(0.1);
  EXPECT_EQ(caption->text, "Sound On");
  EXPECT_EQ(StaticVariables::Store().GetInt("QV_Sound", -1), 0);
  EXPECT_FLOAT_EQ(MasterVolume(engine()), 0.0f);

  // Leaving the menu and coming back switches the sound on again.
  engine().LoadScene("MenuScene");
  ASSERT_TRUE(RunUntilState(eGameState::Menu));
  EXPECT_EQ(StaticVariables::Store().GetInt("QV_Sound", -1), 1);
  EXPECT_FLOAT_EQ(MasterVolume(engine()), 1.0f);
}

TEST_F(MenuTest, PlayPressedTheMomentTheMenuComesAliveEndsOnTheRiflePage) {
  OpenMenu();
  // Pressed in the very frame the page turns usable, before the daily-bonus check.
  Click("btn_Play");
  ASSERT_TRUE(RunUntilState(eGameState::Upgrades));
  RunFor(2.0);
  EXPECT_EQ(StaticVariables::mGameState, eGameState::Upgrades);
  EXPECT_TRUE(PageActive(Menu().obj_Upgrades));
  EXPECT_FALSE(PageActive(Menu().obj_DailyBonus));
  Click("obj_Upgrades/btn_Play");
  EXPECT_TRUE(RunUntilState(eGameState::LevelSelection)) << "the rifle page's buttons went dead";
}

TEST_F(MenuTest, EveryMenuStartResetsTheFreeBulletsFlagSoLevelOneOffersItsCloseButton) {
  OpenMenu();
  StaticVariables::Store().SetString("ReloadVideo", "true");
  engine().LoadScene("MenuScene");
  Frames(1);
  ASSERT_TRUE(RunUntilState(eGameState::Menu));
  EXPECT_EQ(Pref("ReloadVideo"), "false");
  EXPECT_EQ(Pref("Gun5unlocked"), "false");

  // Into level 1 the way a player goes: Play, the rifle page's Play, the level page's Play.
  Click("btn_Play");
  ASSERT_TRUE(RunUntilState(eGameState::Upgrades));
  Click("obj_Upgrades/btn_Play");
  ASSERT_TRUE(RunUntilState(eGameState::LevelSelection));
  Click("obj_LevelSelection/btn_Play");
  ASSERT_TRUE(RunUntilScene("City01_Baking", 900));
  EXPECT_EQ(StaticVariables::iCurrentLevel(), 1);
  ASSERT_TRUE(RunUntil([&] { return Shown("CloseBullets"); }, 600)) << "the free-bullets offer kept its close button hidden";
}

TEST_F(MenuTest, AGiftRifleClaimKeepsItsFlagOnTheNextMenuStart) {
  OpenMenu();
  StaticVariables::Store().SetString("Gun5unlocked", "true");
  engine().LoadScene("MenuScene");
  Frames(1);
  ASSERT_TRUE(RunUntilState(eGameState::Menu));
  EXPECT_EQ(Pref("Gun5unlocked"), "true");
}

TEST_F(MenuTest, TheBotStartedWithoutALevelPressesPlayAndGoesOnIntoTheLevel) {
  AppOptions o;
  o.autoplay = true;
  StartGame(o);
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  ASSERT_TRUE(RunUntilScene("City01_Baking", 900)) << "the bot stopped in the menu";
  EXPECT_EQ(StaticVariables::iCurrentLevel(), 1);
}

// ------------------------------------------------------------------ the ways back from a level

class WayBackTest : public MenuTest {
 protected:
  // The house advert that a claim or a result page's button brings up, closed at once.
  void DismissAdvert() {
    for (const char* button : {"btn_AdSkip", "btn_AdClose"})
      if (Shown(button)) Click(button);
  }
  // Level `level` started from the command line, its popups closed, ended at once.
  void FinishLevel(int level, bool won) {
    AppOptions o;
    o.level = level;
    StartGame(o);
    // As an earlier menu start leaves it: the gift rifle not yet claimed.
    StaticVariables::Store().SetString("Gun5unlocked", "false");
    ASSERT_TRUE(RunUntil([&] { return Shown("ClaimBullets"); }, 900));
    Click("ClaimBullets");
    DismissAdvert();
    ASSERT_TRUE(RunUntil([&] { return Shown("MissionStart"); }, 600));
    Click("MissionStart");
    ASSERT_NE(game::UIHandler::Instance, nullptr);
    if (won) {
      game::UIHandler::Instance->ShowLevelComplete();
      ASSERT_TRUE(RunUntilState(eGameState::LevelWin));
    } else {
      game::UIHandler::Instance->Levelfailpage();
      ASSERT_TRUE(RunUntilState(eGameState::LevelFail));
    }
  }
};

TEST_F(WayBackTest, HomeFromAFailedLevelLandsOnTheMainMenu) {
  FinishLevel(2, false);
  Click("LFHome");
  DismissAdvert();
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  ASSERT_TRUE(RunUntilState(eGameState::Menu));
  EXPECT_TRUE(PageActive(Menu().obj_Menu));
  EXPECT_FALSE(PageActive(Menu().obj_Upgrades));
}

TEST_F(WayBackTest, NextAndRetryLandOnTheRiflePageWithTheFlagCleared) {
  struct Row {
    int level;
    bool won;
    const char* button;
  };
  for (const Row& row : {Row{5, true, "LCNext"}, Row{2, false, "LFRetry"}}) {
    SCOPED_TRACE(row.button);
    FinishLevel(row.level, row.won);
    Click(row.button);
    ASSERT_TRUE(RunUntilScene("MenuScene"));
    DismissAdvert();
    Frames(1);
    EXPECT_FALSE(StaticVariables::isShowGuns);
    EXPECT_FALSE(PageActive(Menu().obj_Menu)) << "the main menu's entry ran";
    ASSERT_TRUE(RunUntilState(eGameState::Upgrades, 5));
    EXPECT_TRUE(PageActive(Menu().obj_Upgrades));
    RunFor(1.5);
    EXPECT_EQ(StaticVariables::mGameState, eGameState::Upgrades);
    EXPECT_FALSE(PageActive(Menu().obj_DailyBonus));
  }
}

TEST_F(WayBackTest, TheClaimedGiftRifleLandsOnTheRiflePageWithRifleFiveOwned) {
  FinishLevel(3, true);
  Click("LCNext");
  DismissAdvert();
  ASSERT_TRUE(RunUntil([&] { return Shown("GiftClaim"); }, 60));
  Click("GiftClaim");
  ASSERT_TRUE(RunUntilScene("MenuScene"));
  ASSERT_TRUE(RunUntilState(eGameState::Upgrades, 5));
  EXPECT_TRUE(StaticVariables::IsGunUnlocked(5));
  EXPECT_EQ(Pref("Gun5unlocked"), "true");
}

}  // namespace
}  // namespace vantage::testing
