// Page and popup transitions and the button and title effects, on a small scene of their
// own, timed frame by frame at 1/60 s.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/tween/tween.h"
#include "game/widgets/button_effects.h"
#include "game/widgets/page_transitions.h"
#include "menu_fixture.h"

namespace vantage::testing {
namespace {

using game::eGameState;
using game::StaticVariables;

constexpr double kFrame = 1.0 / 60.0;

class WidgetsTest : public MenuFixture {
 protected:
  void SetUp() override {
    AppOptions o;
    o.asset_dir = VANTAGE_TEST_FIXTURE_DIR;
    StartGame(o);
    Frames(1);
    StaticVariables::mGameState = eGameState::None;
  }
  Entity& E(const char* name) {
    Entity* e = engine().FindEntity(name);
    EXPECT_NE(e, nullptr) << name;
    return *e;
  }
  static float ScaleX(Entity& e) { return e.local_scale().x; }

  // Steps frame by frame for `seconds`, noting when each watched condition first held,
  // in seconds from now.
  struct Watch {
    std::function<bool()> holds;
    std::optional<double> first;
  };
  void Observe(std::vector<Watch*> watches, double seconds) {
    const double start = Now();
    while (Now() - start < seconds) {
      app_->Step();
      for (Watch* w : watches)
        if (!w->first && w->holds()) w->first = Now() - start;
    }
  }
};

// Within one frame of the time asked for.
void ExpectAt(const std::optional<double>& seen, double expected, const char* what) {
  ASSERT_TRUE(seen.has_value()) << what << " never happened";
  EXPECT_NEAR(*seen, expected, kFrame + 1e-6) << what;
}

TEST_F(WidgetsTest, PageEntryPopsInTurnThenThePlayButtonThenSetsTheState) {
  Entity& page = E("Page");
  Entity& title = E("Title");
  Entity *a = &E("A"), *b = &E("B"), *c = &E("C"), *play = &E("Play");
  auto* anim = page.Get<game::MenuAnimationHandler>();
  anim->StartSequence(anim->StartEntry(eGameState::Menu, 0.3f));
  // At once: the elements shrunk, the title up at 500; the play button left as it was.
  EXPECT_EQ(ScaleX(*a), 0.0f);
  EXPECT_EQ(ScaleX(*c), 0.0f);
  EXPECT_EQ(title.Get<UIRect>()->anchored_position.y, 500.0f);

  Watch pop_a{[&] { return ScaleX(*a) > 0; }}, pop_b{[&] { return ScaleX(*b) > 0; }},
      pop_c{[&] { return ScaleX(*c) > 0; }}, pop_play{[&] { return ScaleX(*play) > 0; }},
      state{[] { return StaticVariables::mGameState == eGameState::Menu; }},
      title_moves{[&] { return title.Get<UIRect>()->anchored_position.y < 500; }};
  Observe({&pop_a, &pop_b, &pop_c, &pop_play, &state, &title_moves}, 1.0);
  ExpectAt(title_moves.first, 0.3, "title slide");
  ExpectAt(pop_a.first, 0.3, "first pop");
  ExpectAt(pop_b.first, 0.45, "second pop");
  ExpectAt(pop_c.first, 0.6, "third pop");
  ExpectAt(pop_play.first, 0.75, "play button");
  ExpectAt(state.first, 0.9, "state");
  // The title is still sliding when the page turns usable, and rests at 120 after 1.3 s.
  EXPECT_LT(title.Get<UIRect>()->anchored_position.y, 125.0f);
  EXPECT_GT(title.Get<UIRect>()->anchored_position.y, 120.0f);
  RunFor(0.35);
  EXPECT_FLOAT_EQ(title.Get<UIRect>()->anchored_position.y, 120.0f);
  for (Entity* e : {a, b, c, play}) EXPECT_FLOAT_EQ(ScaleX(*e), 1.0f) << e->name();

  // A second entry does not pop a play button already at full size.
  anim->StartSequence(anim->StartEntry(eGameState::None, 0));
  Watch play_changes{[&] { return ScaleX(*play) != 1.0f; }};
  Observe({&play_changes}, 1.0);
  EXPECT_FALSE(play_changes.first.has_value());
}

TEST_F(WidgetsTest, PopupEntryFadesItsBackdropThenPopsItsElements) {
  auto* anim = E("Popup").Get<game::PopUpAnimationHandler>();
  auto* backdrop = E("Backdrop").Get<UIOpacityGroup>();
  Entity *p1 = &E("P1"), *p2 = &E("P2");
  anim->StartSequence(anim->EntryAnimation(eGameState::Settings, 0));
  Watch pop1{[&] { return ScaleX(*p1) > 0; }}, pop2{[&] { return ScaleX(*p2) > 0; }},
      half{[&] { return backdrop->alpha >= 0.5f; }}, full{[&] { return backdrop->alpha >= 1.0f; }},
      state{[] { return StaticVariables::mGameState == eGameState::Settings; }};
  Observe({&pop1, &pop2, &half, &full, &state}, 0.8);
  ExpectAt(half.first, 0.25, "backdrop half way");
  ExpectAt(full.first, 0.5, "backdrop opaque");
  ExpectAt(pop1.first, 0.4, "first pop");
  ExpectAt(pop2.first, 0.55, "second pop");
  ExpectAt(state.first, 0.7, "state");
}

TEST_F(WidgetsTest, AnEntryForNoStateLeavesItAndABarePopupSetsItsStateAfterTheDelay) {
  auto* bare = E("BarePopup").Get<game::PopUpAnimationHandler>();
  StaticVariables::mGameState = eGameState::LevelWin;
  bare->StartSequence(bare->EntryAnimation(eGameState::None, 0));
  auto* page = E("Page").Get<game::MenuAnimationHandler>();
  page->StartSequence(page->StartEntry(eGameState::None, 0));
  RunFor(1.5);
  EXPECT_EQ(StaticVariables::mGameState, eGameState::LevelWin);

  bare->StartSequence(bare->EntryAnimation(eGameState::Menu, 0.2f));
  Watch state{[] { return StaticVariables::mGameState == eGameState::Menu; }};
  Observe({&state}, 0.5);
  ExpectAt(state.first, 0.2, "state without backdrop or elements");
}

TEST_F(WidgetsTest, ExitsSwitchTheirEntityOffHalfASecondLater) {
  Entity& page = E("Page");
  Entity& popup = E("Popup");
  auto* backdrop = E("Backdrop").Get<UIOpacityGroup>();
  backdrop->alpha = 1;
  // An entry still running does not hold the exit back.
  auto* page_anim = page.Get<game::MenuAnimationHandler>();
  page_anim->StartSequence(page_anim->StartEntry(eGameState::Menu, 0));
  page_anim->StartSequence(page_anim->ExitAnimation());
  auto* popup_anim = popup.Get<game::PopUpAnimationHandler>();
  popup_anim->StartSequence(popup_anim->ExitAnimation());
  Watch page_off{[&] { return !page.active_self(); }}, popup_off{[&] { return !popup.active_self(); }},
      half{[&] { return backdrop->alpha <= 0.5f; }};
  Observe({&page_off, &popup_off, &half}, 0.8);
  ExpectAt(page_off.first, 0.5, "page off");
  ExpectAt(popup_off.first, 0.5, "popup off");
  ExpectAt(half.first, 0.25, "backdrop half faded");
  EXPECT_NE(StaticVariables::mGameState, eGameState::Menu) << "the stopped entry set its state";
}

// ------------------------------------------------------------------ effects

TEST_F(WidgetsTest, AHighlightDisabledBeforeItsDelayNeverPulses) {
  Entity& button = E("Pulse");
  button.SetActive(true);
  RunFor(0.2);
  button.SetActive(false);
  button.SetActive(true);
  button.SetActive(false);
  RunFor(1.0);
  EXPECT_FALSE(engine().Service<TweenSystem>().HasTweens(button));
  EXPECT_EQ(button.local_scale(), Vec3(1));
}

TEST_F(WidgetsTest, AHighlightGrowsToOnePointOneAndBackEachSecondFromAQuarterSecondOn) {
  Entity& button = E("Pulse");
  button.SetActive(true);
  Watch starts{[&] { return ScaleX(button) > 1.0f; }};
  Observe({&starts}, 0.3);
  ExpectAt(starts.first, 0.25, "pulse start");
  float peak = 0, low = 2;
  const double start = Now();
  while (Now() - start < 2.0) {
    app_->Step();
    peak = std::max(peak, ScaleX(button));
    if (Now() - start > 0.6) low = std::min(low, ScaleX(button));
  }
  EXPECT_NEAR(peak, 1.1f, 0.005f);
  EXPECT_NEAR(low, 1.0f, 0.005f);

  // Switched off mid-pulse, the button gets its size back and pulses afresh next time.
  button.SetActive(false);
  EXPECT_EQ(button.local_scale(), Vec3(1));
  EXPECT_FALSE(engine().Service<TweenSystem>().HasTweens(button));
  button.SetActive(true);
  RunFor(0.8);
  EXPECT_TRUE(button.Get<game::ButtonHighLightScript>()->pulsing());
}

TEST_F(WidgetsTest, APunchHighlightShakesAndSettlesEachTime) {
  Entity& button = E("Punch");
  button.SetActive(true);
  // 0.25 s before it starts, 0.2 s of the tween's own delay, then a 0.5 s punch.
  RunFor(0.42);
  EXPECT_EQ(button.local_scale(), Vec3(1));
  float furthest = 0;
  for (int i = 0; i < 30; ++i) {
    app_->Step();
    furthest = std::max(furthest, std::fabs(ScaleX(button) - 1));
  }
  EXPECT_GT(furthest, 0.03f);
  EXPECT_LE(furthest, 0.1f + 1e-4f);
  EXPECT_TRUE(engine().Service<TweenSystem>().HasTweens(button)) << "the punch repeats";
}

TEST_F(WidgetsTest, APressEndsThePulseAndPunchesFromFullSizeEveryTime) {
  Entity& button = E("Pulse");
  button.SetActive(true);
  RunFor(0.5);
  ASSERT_GT(ScaleX(button), 1.02f);
  Click("Pulse");
  // The press lands on the first of the two frames: full size, then the punch after 0.06 s.
  float furthest = 0;
  for (int i = 0; i < 40; ++i) {
    app_->Step();
    furthest = std::max(furthest, std::fabs(ScaleX(button) - 1));
  }
  EXPECT_GT(furthest, 0.05f);
  EXPECT_FALSE(engine().Service<TweenSystem>().HasTweens(button)) << "the pulse came back without an enable";
  EXPECT_NEAR(ScaleX(button), 1.0f, 1e-4f);

  // Pressed twice quickly: the second press starts again from full size.
  Click("Pulse");
  RunFor(0.1);
  ASSERT_NE(ScaleX(button), 1.0f);
  ScriptedEvent down;
  down.type = ScriptedEvent::Type::PointerDown;
  down.frame = engine().time().frame + 1;
  down.position = button.Get<UIRect>()->ScreenRect().center();
  app_->scripted_input().Add(down);
  Frames(1);
  EXPECT_EQ(button.local_scale(), Vec3(1));
}

TEST_F(WidgetsTest, TheTitleBreathesBetweenFullAndATenthWithoutEnd) {
  Entity& eye = E("Eye");
  eye.SetActive(true);
  UIImage* img = eye.Get<UIImage>();
  const float tenth = 0.1f + 1e-4f;
  bool was_dim = false;
  Watch dims{[&] { return img->color.a < 1.0f; }},
      dimmest{[&] { return was_dim = was_dim || img->color.a <= tenth; }},
      brightens{[&] { return was_dim && img->color.a > tenth; }},
      bright{[&] { return was_dim && img->color.a >= 1.0f - 1e-4f; }};
  Observe({&dims, &dimmest, &brightens, &bright}, 7.2);
  // The first fade in starts from 1 and changes nothing; the fade out comes 2.4 s in.
  ExpectAt(dims.first, 2.4, "fade out");
  ExpectAt(dimmest.first, 2.4 + 2.25, "dimmest");
  ExpectAt(brightens.first, 2.4 + 2.27, "fade in");
  ExpectAt(bright.first, 2.4 + 2.27 + 2.25, "full again");
  EXPECT_FLOAT_EQ(img->color.r, 1.0f);
  EXPECT_FLOAT_EQ(img->color.g, 0.5f) << "only the alpha changes";
}

TEST_F(WidgetsTest, PingPongScalesItsWidthAndHeightAndBack) {
  Entity& e = E("Pulsing");
  e.SetActive(true);
  Frames(1);
  RunFor(0.15 - kFrame);
  // In-quad: a quarter of the way at half the time.
  EXPECT_NEAR(ScaleX(e), 1.075f, 0.01f);
  RunFor(0.15);
  EXPECT_NEAR(e.local_scale().x, 1.3f, 0.01f);
  EXPECT_NEAR(e.local_scale().y, 1.3f, 0.01f);
  EXPECT_FLOAT_EQ(e.local_scale().z, 1.0f);
  RunFor(0.3);
  EXPECT_NEAR(ScaleX(e), 1.0f, 0.01f);
}

TEST_F(WidgetsTest, RotateObjectSpinsBySensitivityAndAZeroSensitivityStaysStill) {
  Entity& spin = E("Spin");
  Entity& still = E("Still");
  const float before = spin.local_euler().y;
  RunFor(0.5);
  // 90 degrees a second, twice as fast: 90 degrees of yaw in half a second.
  EXPECT_NEAR(spin.local_euler().y - before, 90.0f, 1e-3f);
  EXPECT_EQ(still.local_rotation(), Quat(1, 0, 0, 0));
}

}  // namespace
}  // namespace vantage::testing
