// The rifle page of the game's menu, over test tables of rifles, reached from the main
// menu: opening at the stored rifle, stepping, prices, buying, videos, sharing, the
// ratings, the turntable, and saves no player could make.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "engine/prefs/pref_store.h"
#include "engine/render/render_components.h"
#include "engine/tween/tween.h"
#include "game/menu/upgrades_handler.h"
#include "game/platform/platform_overlay.h"
#include "game/weapon/generic_shooter.h"
#include "menu_pages_fixture.h"

namespace vantage::testing {
namespace {

using game::StaticVariables;
using game::UpgradesHandler;

class RiflePageTest : public MenuPagesFixture {
 protected:
  // The menu with this save, then on to the rifle page by the main menu's play button.
  UpgradesHandler& Open(int selected, const std::string& owned = StaticVariables::kDefaultUnlockedGuns, int coins = 0) {
    StartFixture();
    StaticVariables::iSelectedGun(selected);
    StaticVariables::strUnlockedGun(owned);
    StaticVariables::iTotalCoins(coins);
    OpenRiflePage();
    return page();
  }
  // Steps with the page's arrows until rifle `gun` shows.
  void StepTo(int gun) {
    for (int i = 0; i < 20 && page().shown_gun() != gun; ++i) Click(page().shown_gun() < gun ? "obj_Next" : "Obj_Prev");
    ASSERT_EQ(page().shown_gun(), gun);
  }
  UpgradesHandler& page() { return Get<UpgradesHandler>("obj_Upgrades"); }
  Entity& model(int gun) { return *page()._Guns[static_cast<std::size_t>(gun - 1)].get(); }
  // Which of the three panels shows.
  std::string Offer() {
    std::string s;
    if (Active("obj_Play")) s += "play";
    if (Active("obj_Buy")) s += "buy";
    if (Active("obj_WatchVideo")) s += "+videos";
    return s;
  }
  int VideoLedger(int gun) { return StaticVariables::Store().GetInt(UpgradesHandler::VideoKey(gun), 0); }
};

TEST_F(RiflePageTest, OpensAtTheStoredRifleAndOnlyOwnedRiflesBecomeSelected) {
  Open(5, "11001000000000000000");
  EXPECT_EQ(page().shown_gun(), 5);
  EXPECT_TRUE(model(5).active_self());
  EXPECT_EQ(Offer(), "play");
  EXPECT_EQ(Text("txt_Name"), "Fixture R5");

  Click("obj_Next");
  EXPECT_EQ(page().shown_gun(), 6);
  EXPECT_FALSE(model(5).active_self());
  EXPECT_TRUE(model(6).active_self());
  EXPECT_EQ(Offer(), "buy");
  EXPECT_EQ(Text("txt_Cost"), "9000");
  EXPECT_EQ(StaticVariables::iSelectedGun(), 5) << "an unowned rifle is shown, not selected";

  for (int i = 0; i < 4; ++i) Click("Obj_Prev");
  EXPECT_EQ(page().shown_gun(), 2);
  EXPECT_EQ(Offer(), "play");
  EXPECT_EQ(StaticVariables::iSelectedGun(), 2) << "an owned rifle is selected as soon as it is shown";

  // Back to the main menu and in again: the page starts over at the stored rifle, with
  // the model shown last put away.
  Click("btn_Back");
  StaticVariables::iSelectedGun(5);
  OpenRiflePage();
  EXPECT_EQ(page().shown_gun(), 5);
  EXPECT_FALSE(model(2).active_self());
}

TEST_F(RiflePageTest, PricesGoByRange) {
  const int prices[21] = {0,     0,     3000,  4500,  6000,  7500,   9000,   17500,  20000,  22500, 25000,
                          55000, 60000, 65000, 70000, 75000, 160000, 170000, 180000, 190000, 200000};
  for (int gun = 1; gun <= 20; ++gun) EXPECT_EQ(UpgradesHandler::PriceOf(gun), prices[gun]) << "rifle " << gun;
  // Shown one after the other, each unowned rifle's label reads its price.
  Open(1);
  for (int gun = 2; gun <= 20; ++gun) {
    Click("obj_Next");
    EXPECT_EQ(Text("txt_Cost"), std::to_string(prices[gun])) << "rifle " << gun;
  }
}

TEST_F(RiflePageTest, BuyingNeedsTheWholePrice) {
  Open(1, "10000000000000000000", 17499);
  CaptureLog();
  StepTo(7);
  Click("btn_Buy");
  EXPECT_EQ(Logged("STORE"), 1);
  EXPECT_EQ(StaticVariables::iTotalCoins(), 17499);
  EXPECT_FALSE(StaticVariables::IsGunUnlocked(7));
  EXPECT_EQ(StaticVariables::iSelectedGun(), 1);
  EXPECT_EQ(Offer(), "buy");

  StaticVariables::iTotalCoins(17500);
  Click("btn_Buy");
  EXPECT_EQ(StaticVariables::iTotalCoins(), 0);
  EXPECT_TRUE(StaticVariables::IsGunUnlocked(7));
  EXPECT_EQ(StaticVariables::strUnlockedGun(), "10000010000000000000");
  EXPECT_EQ(StaticVariables::iSelectedGun(), 7);
  EXPECT_EQ(Offer(), "play");
}

TEST_F(RiflePageTest, FiveVideosUnlockRifleThreeAndNoOtherRifle) {
  Open(1);
  StepTo(3);
  for (const char* left : {"4", "3", "2", "1"}) {
    Click("btn_WatchVideo");
    EXPECT_EQ(Offer(), "buy+videos");
    EXPECT_EQ(Text("txt_VideoCount"), left);
  }
  EXPECT_FALSE(StaticVariables::IsGunUnlocked(3));
  Click("btn_WatchVideo");
  EXPECT_TRUE(StaticVariables::IsGunUnlocked(3));
  EXPECT_EQ(StaticVariables::iSelectedGun(), 3);
  EXPECT_EQ(Offer(), "play");
  EXPECT_EQ(VideoLedger(3), 5);

  Click("obj_Next");
  for (int i = 0; i < 6; ++i) Click("btn_WatchVideo");
  EXPECT_EQ(Text("txt_VideoCount"), "-1");
  EXPECT_EQ(VideoLedger(4), 6);
  EXPECT_FALSE(StaticVariables::IsGunUnlocked(4));
  EXPECT_EQ(StaticVariables::iSelectedGun(), 3);
}

TEST_F(RiflePageTest, AShareUnlocksTheRifleShownASecondLater) {
  Open(1);
  StepTo(20);
  ASSERT_EQ(Offer(), "buy");
  Click("btn_Share");
  RunFor(0.9f);
  EXPECT_FALSE(StaticVariables::IsGunUnlocked(20));
  RunFor(0.15f);
  EXPECT_TRUE(StaticVariables::IsGunUnlocked(20));
  EXPECT_EQ(StaticVariables::iSelectedGun(), 20);
  EXPECT_EQ(Offer(), "play");
  EXPECT_EQ(StaticVariables::iTotalCoins(), 0);
}

TEST_F(RiflePageTest, ThePreviousAndNextButtonsStopAtTheEnds) {
  Open(1);
  EXPECT_FALSE(Active("Obj_Prev"));
  EXPECT_TRUE(Active("obj_Next"));
  for (int gun = 2; gun <= 20; ++gun) {
    Click("obj_Next");
    EXPECT_TRUE(Active("Obj_Prev")) << gun;
  }
  EXPECT_EQ(page().shown_gun(), 20);
  EXPECT_FALSE(Active("obj_Next"));
  // Called past the ends (a binding, a quick double tap), the page stays in range.
  page().OnButtonClick("Next");
  EXPECT_EQ(page().shown_gun(), 20);
  Click("Obj_Prev");
  EXPECT_TRUE(Active("obj_Next"));
}

TEST_F(RiflePageTest, RatingsComeFromTheRifleTable) {
  Open(1);
  EXPECT_EQ(Text("txt_Accuracy"), "41%");
  EXPECT_EQ(Text("txt_BulletCount"), "4%");
  EXPECT_EQ(Text("txt_Zoom"), "4.75");
  EXPECT_FLOAT_EQ(Get<UIImage>("_Zoom").fill_amount, 1.0f);
  EXPECT_FLOAT_EQ(Get<UIImage>("_Accuracy").fill_amount, 0.41f);
  EXPECT_FLOAT_EQ(Get<UIImage>("_BulletCount").fill_amount, 4.0f / 23.0f);
  Click("obj_Next");
  EXPECT_EQ(Text("txt_Zoom"), "3.5");
  EXPECT_FLOAT_EQ(Get<UIImage>("_Zoom").fill_amount, 350.0f / 475.0f);
  EXPECT_FLOAT_EQ(Get<UIImage>("_FireRate").fill_amount, 0.32f);

  struct Row { int hundredths; const char* text; };
  for (const Row& r : {Row{350, "3.5"}, Row{300, "3"}, Row{475, "4.75"}, Row{270, "2.7"}, Row{5, "0.05"}, Row{0, "0"}})
    EXPECT_EQ(UpgradesHandler::ZoomText(r.hundredths), r.text) << r.hundredths;
}

TEST_F(RiflePageTest, ARifleShowsWithAPopAndTheTurntableSpinsUnderTheFinger) {
  Open(1);
  Entity& shown = model(1);
  EXPECT_LT(shown.local_scale().x, 16.85f);
  RunFor(0.55f);
  EXPECT_NEAR(shown.local_scale().x, 16.85f, 1e-3f);

  Entity& turntable = *page()._GunsParent.get();
  UIOpacityGroup& panel = *page()._baseGroup.get();
  const Vec2 at = ScreenCentre("ModelArea");
  Drag(at, at + Vec2(40, 0));
  Frames(2);  // pressed: the turntable leans, the panel starts to fade
  EXPECT_NEAR(WrapAngle180(turntable.euler().z), -10, 0.01f);
  Frames(3);  // moved 40 pixels to the right: turned half a degree a pixel to the left
  EXPECT_LT(panel.alpha, 0.5f);
  EXPECT_NEAR(WrapAngle180(turntable.euler().y), -20, 0.01f);
  Frames(1);  // released: back to rest and the panel back
  RunFor(0.6f);
  EXPECT_NEAR(WrapAngle180(turntable.euler().y), 0, 0.01f);
  EXPECT_NEAR(WrapAngle180(turntable.euler().z), 0, 0.01f);
  EXPECT_FLOAT_EQ(panel.alpha, 1.0f);
  EXPECT_EQ(page().shown_gun(), 1) << "a drag on the model is not a tap on anything";
}

// Every display model is the rifle of the same number that the player holds in play: its
// body without the hands and effects, and no part of the rifle's controller.
TEST_F(RiflePageTest, TheDisplayModelsAreTheRiflesOfPlay) {
  Open(1, std::string(20, '1'));
  std::set<std::vector<float>> looks;
  for (int gun = 1; gun <= 20; ++gun) {
    if (gun > 1) Click("obj_Next");
    Entity& m = model(gun);
    ASSERT_TRUE(m.active_in_hierarchy());
    std::vector<MeshRenderer*> parts;
    m.GetAllInChildren(parts);
    ASSERT_GE(parts.size(), 6u) << "rifle " << gun;
    EXPECT_EQ(m.FindDescendant("Hands"), nullptr);
    EXPECT_EQ(m.FindDescendant("Muzzle"), nullptr);
    EXPECT_EQ(m.GetInChildren<game::genericShooter>(true), nullptr);
    std::vector<float> look;
    for (MeshRenderer* p : parts) {
      const Vec3 s = p->entity().local_scale();
      const Vec3 at = p->entity().local_position();
      look.insert(look.end(), {s.x, s.y, s.z, at.z, p->color.r, p->color.g, p->color.b});
    }
    looks.insert(look);
  }
  EXPECT_EQ(looks.size(), 20u) << "no two rifles look alike";
  EXPECT_EQ(game::genericShooter::myScript, nullptr);
}

TEST_F(RiflePageTest, SavesNoPlayerCouldMakeShowAValidPage) {
  // A selected rifle that is not owned: the best owned rifle is shown and selected.
  Open(5, "11100000000000000000");
  EXPECT_EQ(page().shown_gun(), 3);
  EXPECT_EQ(StaticVariables::iSelectedGun(), 3);
  EXPECT_EQ(Offer(), "play");

  struct Row { int stored; const char* owned; int opens; };
  for (const Row& r : {Row{0, "10000000000000000000", 1}, Row{99, "10000000001000000000", 11},
                       Row{-3, "01000000000000000000", 2}, Row{4, "", 1}, Row{4, "0000", 1}})
    EXPECT_EQ(UpgradesHandler::OpeningGun(r.stored, r.owned), r.opens) << r.stored << " " << r.owned;
}

TEST_F(RiflePageTest, VideoLedgersThatNoPlayerCouldHaveCountFromZero) {
  Open(1);
  StepTo(3);
  for (int ledger : {-7, INT_MAX, UpgradesHandler::kMostVideosCounted + 1}) {
    StaticVariables::Store().SetInt(UpgradesHandler::VideoKey(3), ledger);
    Click("btn_WatchVideo");
    EXPECT_EQ(Text("txt_VideoCount"), "4") << ledger;
    EXPECT_EQ(VideoLedger(3), 1) << ledger;
    EXPECT_FALSE(StaticVariables::IsGunUnlocked(3)) << ledger;
  }
  // A ledger within reach counts on from where it is.
  StaticVariables::Store().SetInt(UpgradesHandler::VideoKey(3), 4);
  Click("btn_WatchVideo");
  EXPECT_TRUE(StaticVariables::IsGunUnlocked(3));
}

}  // namespace
}  // namespace vantage::testing

namespace vantage::testing {
namespace {

// In the game as it runs, with its advert manager and platform services.
TEST_F(RiflePageTest, AVideoFollowsTheCountAndAShareGoesThroughThePlatform) {
  StartGame();
  OpenRiflePage();
  StepTo(3);
  Click("btn_WatchVideo");
  EXPECT_EQ(VideoLedger(3), 1) << "the press counts, before any video";
  EXPECT_EQ(Text("txt_VideoCount"), "4");
  ASSERT_TRUE(Active("btn_AdSkip")) << "the rewarded video is asked for";
  Click("btn_AdSkip");
  EXPECT_FALSE(Active("btn_AdSkip"));
  EXPECT_EQ(VideoLedger(3), 1) << "a skipped video takes nothing back";

  const std::size_t toasts = game::PlatformOverlay::Instance->toasts_shown().size();
  Click("btn_Share");
  EXPECT_EQ(game::PlatformOverlay::Instance->toasts_shown().size(), toasts + 1) << "the share tells how it went";
  RunFor(1.05f);
  EXPECT_TRUE(StaticVariables::IsGunUnlocked(3));
  EXPECT_EQ(StaticVariables::iSelectedGun(), 3);
}

}  // namespace
}  // namespace vantage::testing
