// The first four levels played headless on their real city scenes: the bot wins them
// through the input path, and each way these levels can be lost shows its text and pays
// the fail reward.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/game_app.h"
#include "engine/nav/nav_components.h"
#include "engine/nav/nav_mesh.h"
#include "engine/physics/physics_components.h"
#include "engine/prefs/pref_store.h"
#include "game/characters/ai_handler.h"
#include "game/characters/police_controller.h"
#include "game/ingame_ui/ui_handler.h"
#include "game/weapon/bullet_camera.h"
#include "game/state/static_variables.h"

namespace vantage::testing {
namespace {

using game::eGameState;
using game::StaticVariables;

constexpr int kMaxFrames = 7200;  // two minutes of play

std::unique_ptr<GameApp> StartLevel(int level, std::uint64_t seed, bool autoplay) {
  AppOptions o;
  o.memory_save = true;
  o.level = level;
  o.seed = seed;
  o.autoplay = autoplay;
  o.headless = true;
  o.bot_lines = false;
  auto app = std::make_unique<GameApp>(o);
  std::string error;
  EXPECT_TRUE(app->Start(error)) << error;
  return app;
}

// Steps until `done` or the frame budget runs out; false when it ran out.
bool RunUntil(GameApp& app, const std::function<bool()>& done, int max_frames = kMaxFrames) {
  for (int i = 0; i < max_frames; ++i) {
    if (done()) return true;
    app.Step();
    EXPECT_EQ(app.failure(), "");
  }
  return done();
}

bool Finished() {
  return StaticVariables::mGameState == eGameState::LevelWin || StaticVariables::mGameState == eGameState::LevelFail;
}

TEST(LevelsByTheBot, WinsEachOfTheFirstFourLevelsNineTimesInTen) {
  for (int level = 1; level <= 4; ++level) {
    int wins = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
      auto app = StartLevel(level, seed, true);
      ASSERT_TRUE(RunUntil(*app, Finished)) << "level " << level << " seed " << seed << " never ended";
      // A kill that also breaks a rule ends in the fail page a few seconds later.
      for (int i = 0; i < 400; ++i) app->Step();
      if (StaticVariables::mGameState != eGameState::LevelWin || !StaticVariables::str_DeathReason.empty()) continue;
      ++wins;
      // A fresh save holds exactly the level's payout: its reward and the headshot bonus.
      ASSERT_NE(game::UIHandler::Instance, nullptr);
      EXPECT_EQ(StaticVariables::iTotalCoins(), game::UIHandler::Instance->total_score());
      EXPECT_EQ(game::UIHandler::Instance->total_score(),
                game::UIHandler::LevelReward(level) + 500 * game::UIHandler::Instance->headshot_count());
      // Level 1 is the highest open level of a fresh save; the others were started above it.
      EXPECT_EQ(StaticVariables::iUnlockLevels(), level == 1 ? 2 : 1);
    }
    EXPECT_GE(wins, 9) << "level " << level;
  }
}

// Through input only, the bot turns the view onto the walking courier, zooms, fires; the
// last target's kill is followed by the bullet camera and lands when the bullet arrives.
TEST(LevelsByTheBot, TheLastTargetsKillLandsWhenTheFollowedBulletArrives) {
  auto app = StartLevel(1, 1, true);
  game::AIHandler* target = nullptr;
  bool followed_while_alive = false;
  bool died_while_followed = false;
  ASSERT_TRUE(RunUntil(*app, [&] {
    if (!target)
      for (auto* ai : app->engine().FindComponents<game::AIHandler>())
        if (ai->is_target()) target = ai;
    const bool following = game::CameraSmoothFollow::_instance && game::CameraSmoothFollow::_instance->is_following();
    if (target && following && !target->is_dead()) followed_while_alive = true;
    if (target && following && target->is_dead()) died_while_followed = true;
    return Finished();
  }));
  EXPECT_EQ(StaticVariables::mGameState, eGameState::LevelWin);
  EXPECT_TRUE(followed_while_alive) << "the killing shot was not followed by the bullet camera";
  EXPECT_TRUE(died_while_followed) << "the kill did not land during the flight's end";
  EXPECT_GE(game::UIHandler::Instance->headshot_count(), 1) << "the bot aims for the head";
}

// A play of `level` started by hand: free bullets claimed, the mission popup closed.
class LevelFailTest : public ::testing::Test {
 protected:
  void Play(int level) {
    app_ = StartLevel(level, 1, false);
    ASSERT_TRUE(RunUntil(*app_, [&] { return Visible("ClaimBullets"); }));
    Click("ClaimBullets");
    // The claim plays the house video over the page; skipping it gives the page back.
    ASSERT_TRUE(Visible("btn_AdSkip"));
    Click("btn_AdSkip");
    ASSERT_TRUE(RunUntil(*app_, [&] { return Visible("MissionStart"); }));
    Click("MissionStart");
    ASSERT_EQ(StaticVariables::mGameState, eGameState::GamePlay);
    coins_at_start_ = StaticVariables::iTotalCoins();
  }
  bool Visible(const char* name) {
    Entity* e = app_->engine().FindEntity(name);
    return e && e->active_in_hierarchy();
  }
  void Click(const char* name) {
    ScriptedEvent e;
    e.type = ScriptedEvent::Type::Click;
    e.frame = app_->engine().time().frame + 1;
    e.key = name;
    app_->scripted_input().Add(e);
    for (int i = 0; i < 3; ++i) app_->Step();
  }
  game::AIHandler* Person(bool target) {
    for (auto* ai : app_->engine().FindComponents<game::AIHandler>())
      if (ai->is_target() == target && !ai->is_dead()) return ai;
    return nullptr;
  }
  // A real ray at one of `body`'s parts, as the rifle's shot resolution casts it.
  RaycastHit HitOn(Entity& body, const char* part) {
    Entity* p = body.FindDescendant(part);
    EXPECT_NE(p, nullptr) << part;
    const Vec3 at = p ? p->position() : body.position();
    const Vec3 from = at + Vec3(0, 0.3f, -2.0f);
    auto hit = app_->engine().Service<PhysicsSystem>().Raycast(from, at - from, 5.0f);
    EXPECT_TRUE(hit.has_value());
    EXPECT_TRUE(hit && hit->entity() && hit->entity()->IsDescendantOf(body));
    return hit ? *hit : RaycastHit{};
  }
  // Waits for the fail page to finish and checks the reason and the payout.
  void ExpectFail(const std::string& reason, int level, int max_frames = kMaxFrames) {
    ASSERT_TRUE(RunUntil(*app_, [] { return StaticVariables::mGameState == eGameState::LevelFail; }, max_frames))
        << "expected \"" << reason << "\"";
    EXPECT_EQ(StaticVariables::str_DeathReason, reason);
    EXPECT_GE(StaticVariables::iTotalCoins() - coins_at_start_, std::min(level * 100, 1000));
  }

  std::unique_ptr<GameApp> app_;
  int coins_at_start_ = 0;
};

// A minute of each level: everybody walks the routes of their spawn points and nobody
// leaves the walkable area of the city's baked mesh.
TEST_F(LevelFailTest, PeopleWalkTheirRoutesOnTheStreetsForAMinute) {
  for (int level = 1; level <= 4; ++level) {
    Play(level);
    const NavMesh* mesh = app_->engine().Service<NavigationSystem>().mesh();
    ASSERT_NE(mesh, nullptr);
    std::map<const Entity*, Vec3> start;
    for (auto* ai : app_->engine().FindComponents<game::AIHandler>()) start[&ai->entity()] = ai->entity().position();
    ASSERT_GE(start.size(), 3u) << "level " << level;
    float farthest = 0;
    for (int frame = 0; frame < 3600 && StaticVariables::mGameState == eGameState::GamePlay; ++frame) {
      app_->Step();
      if (frame % 30 != 0) continue;
      for (auto* ai : app_->engine().FindComponents<game::AIHandler>()) {
        const Vec3 p = ai->entity().position();
        const auto on = mesh->NearestPoint(p, Vec3(0.4f, 0.6f, 0.4f));
        ASSERT_TRUE(on.has_value()) << "level " << level << ": " << ai->entity().name() << " left the walkable area at "
                                    << p.x << ", " << p.z;
        farthest = std::max(farthest, glm::distance(p, start[&ai->entity()]));
      }
    }
    EXPECT_GT(farthest, 10.0f) << "level " << level << ": nobody walked anywhere";
    app_.reset();
  }
}

TEST_F(LevelFailTest, ShootingACivilianFailsTheLevel) {
  Play(1);
  game::AIHandler* civilian = Person(false);
  ASSERT_NE(civilian, nullptr);
  civilian->OnBulletHit(HitOn(civilian->entity(), "Spine"), false);
  ExpectFail("You Killed Civilians..!!", 1);
  EXPECT_EQ(StaticVariables::iTotalCoins(), 100);
}

TEST_F(LevelFailTest, ABodyHitInTheHeadshotOnlyLevelFailsIt) {
  Play(2);
  game::AIHandler* target = Person(true);
  ASSERT_NE(target, nullptr);
  target->OnBulletHit(HitOn(target->entity(), "Spine"), false);
  ExpectFail("Shoot Enemy With Only Headshots..!!", 2);
}

TEST_F(LevelFailTest, TheRunnerEscapesWhenNobodyShoots) {
  Play(3);
  ExpectFail("Enemy Escaped..!!", 3);
  EXPECT_EQ(StaticVariables::iTotalCoins(), 300);
}

TEST_F(LevelFailTest, AWoundedInformantRaisesTheAlert) {
  Play(3);
  game::AIHandler* target = Person(true);
  ASSERT_NE(target, nullptr);
  target->OnBulletHit(HitOn(target->entity(), "Spine"), false);
  EXPECT_EQ(target->_AIHealth, 5);  // 25 less rifle 1's 20
  ExpectFail("Enemy got Alerted..!!", 3, 600);
}

TEST_F(LevelFailTest, TheWoundedBodyguardShootsThePlayerDead) {
  Play(4);
  game::AIHandler* target = Person(true);
  ASSERT_NE(target, nullptr);
  target->OnBulletHit(HitOn(target->entity(), "Spine"), false);
  EXPECT_TRUE(target->is_attacking());
  ExpectFail("You are Dead..!!", 4);
  EXPECT_EQ(StaticVariables::iTotalCoins(), 400);
}

TEST_F(LevelFailTest, ShootingThePoliceFailsTheLevel) {
  Play(4);
  auto officers = app_->engine().FindComponents<game::PoliceController>();
  ASSERT_FALSE(officers.empty());
  officers.front()->OnShootByPlayer();
  ExpectFail("You Killed Police..!!", 4);
}

}  // namespace
}  // namespace vantage::testing
