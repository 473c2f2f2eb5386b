// The first four levels played headless on their real city scenes: the bot wins them
// through the input path, and each way these levels can be lost shows its text and pays
// the fail reward.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>

#include "app/game_app.h"
#include "tests/game/headless_game.h"
#include "engine/nav/nav_components.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/waypoint_mover.h"
#include "engine/physics/physics_components.h"
#include "engine/render/render_components.h"
#include "engine/prefs/pref_store.h"
#include "engine/ui/ui.h"
#include "game/characters/ai_handler.h"
#include "game/characters/police_controller.h"
#include "game/ingame_ui/play_feedback.h"
#include "game/ingame_ui/ui_handler.h"
#include "game/state/game_manager.h"
#include "game/weapon/bullet_camera.h"
#include "game/weapon/generic_shooter.h"
#include "game/weapon/raycastfire.h"
#include "game/weapon/scope_camera.h"
#include "game/state/static_variables.h"

namespace vantage::testing {
namespace {

using game::eGameState;
using game::StaticVariables;

constexpr int kMaxFrames = 7200;  // two minutes of play

std::unique_ptr<GameApp> StartLevel(int level, std::uint64_t seed, bool autoplay) {
  AppOptions o;
  o.level = level;
  o.seed = seed;
  o.autoplay = autoplay;
  return StartHeadlessApp(o);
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
// last target's kill is followed by the bullet camera and lands when the bullet arrives on
// the target's body, no sooner than the flight over that distance takes.
TEST(LevelsByTheBot, TheLastTargetsKillLandsWhenTheFollowedBulletArrives) {
  auto app = StartLevel(1, 1, true);
  game::AIHandler* target = nullptr;
  double launched_at = -1, landed_at = -1;
  float distance = 0;
  Entity* watched = nullptr;
  ASSERT_TRUE(RunUntil(*app, [&] {
    if (!target)
      for (auto* ai : app->engine().FindComponents<game::AIHandler>())
        if (ai->is_target()) target = ai;
    const bool following = game::CameraSmoothFollow::_instance && game::CameraSmoothFollow::_instance->is_following();
    if (target && following && !target->is_dead() && launched_at < 0) {
      launched_at = app->engine().time().time;
      Entity* bullet = game::genericShooter::myScript->bullet_to_follow();
      if (bullet) distance = glm::distance(bullet->position(), bullet->Get<game::BulletControl>()->_posToMove);
    }
    if (target && following && target->is_dead() && landed_at < 0) {
      landed_at = app->engine().time().time;
      watched = game::CameraSmoothFollow::_instance->target.get();
    }
    return Finished();
  }));
  EXPECT_EQ(StaticVariables::mGameState, eGameState::LevelWin);
  ASSERT_GE(launched_at, 0) << "the killing shot was not followed by the bullet camera";
  ASSERT_GE(landed_at, 0) << "the kill did not land during the flight's end";
  EXPECT_GT(distance, 30.0f);
  // A second of creeping, then no faster than 35 m/s.
  EXPECT_GE(landed_at - launched_at, 1.0 + (distance - 1.2) / 35.0) << distance << " m";
  ASSERT_NE(watched, nullptr);
  EXPECT_TRUE(watched->IsDescendantOf(target->entity())) << "the flight ended on " << watched->path();
  EXPECT_GE(game::UIHandler::Instance->headshot_count(), 1) << "the bot aims for the head";
  // The result page shows the balance before and after the payout, and the stars of a win
  // with every shot on the target and the kill a headshot.
  const int total = game::UIHandler::Instance->total_score();
  EXPECT_EQ(app->engine().FindEntity("LCCoins")->Get<UIText>()->text,
            "Coins 0  \u2192  " + std::to_string(total));
  auto* stars = app->engine().FindEntity("LCStars")->Get<game::ResultStars>();
  const int shots = game::genericShooter::myScript->shots_fired();
  EXPECT_EQ(stars->stars(), shots == 1 ? 3 : 2) << shots << " shots";
  EXPECT_EQ(app->engine().FindEntity("LCStar3")->Get<UIImage>()->color, stars->litColor);
  EXPECT_NE(app->engine().FindEntity("LCStarsLine")->Get<UIText>()->text.find("Every kill a headshot"), std::string::npos);
}

TEST(ResultStars, SayHowTheWinWentWithoutTouchingThePayout) {
  struct Row { int shots, target_hits, headshots, targets, stars; };
  for (const Row& r : {Row{1, 1, 1, 1, 3}, Row{3, 1, 1, 1, 2}, Row{2, 2, 1, 2, 2}, Row{4, 2, 0, 2, 1},
                       Row{2, 2, 2, 2, 3}, Row{0, 0, 0, 1, 1}})
    EXPECT_EQ(game::ResultStars::StarsFor(r.shots, r.target_hits, r.headshots, r.targets), r.stars)
        << r.shots << " shots, " << r.target_hits << " on targets, " << r.headshots << " of " << r.targets;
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
    app_->scripted_input().Add(ScriptedEvent::ClickOn(name, app_->engine().time().frame + 1));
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
  // Waits for the fail page to finish and checks the reason and everything the play paid:
  // the fail reward alone, unless the same play was also won (`also_won`).
  void ExpectFail(const std::string& reason, int level, int max_frames = kMaxFrames, bool also_won = false) {
    ASSERT_TRUE(RunUntil(*app_, [] { return StaticVariables::mGameState == eGameState::LevelFail; }, max_frames))
        << "expected \"" << reason << "\"";
    EXPECT_EQ(StaticVariables::str_DeathReason, reason);
    const int paid = std::min(level * 100, 1000) + (also_won ? game::UIHandler::LevelReward(level) : 0);
    EXPECT_EQ(StaticVariables::iTotalCoins() - coins_at_start_, paid);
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

// Nobody who looks like a person is scenery to a shot: every body part with a collider is
// tagged as a target or a civilian, so no shot leaves a bullet hole on a body; the people
// posing in the square are civilians of the level, and shooting one fails it.
TEST_F(LevelFailTest, EveryoneWhoLooksLikeAPersonIsAPersonToAShot) {
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    Play(level);
    int bodies = 0;
    for (Animator* animator : app_->engine().FindComponents<Animator>()) {
      Entity* body = &animator->entity();
      if (!body->FindDescendant("Head")) continue;
      ++bodies;
      std::vector<Collider*> colliders;
      body->GetAllInChildren(colliders, true);
      for (Collider* c : colliders)
        EXPECT_TRUE(c->entity().CompareTag("target") || c->entity().CompareTag("civilians")) << c->entity().path();
    }
    EXPECT_GE(bodies, 6);
    int posing = 0;
    for (auto* ai : app_->engine().FindComponents<game::AIHandler>())
      if (ai->creator() && ai->creator()->entity().name().starts_with("Bystander")) ++posing;
    EXPECT_EQ(posing, 3);
    app_.reset();
  }
}

// A target's body is drawn at random when it spawns, so a mission text may name only what
// the level fixes: no "he" or "she", and any accessory it names is worn by the target for
// its whole route.
TEST_F(LevelFailTest, EachMissionTextStatesOnlyWhatItsLevelFixes) {
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    Play(level);
    ASSERT_NE(game::LevelData::Instance, nullptr);
    std::string text = " " + game::LevelData::Instance->_targetText + " ";
    for (char& ch : text) ch = std::isalpha(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(ch)) : ' ';
    for (const char* word : {" he ", " his ", " him ", " she ", " her ", " man ", " woman "})
      EXPECT_EQ(text.find(word), std::string::npos) << "\"" << word << "\" in " << game::LevelData::Instance->_targetText;
    game::AIHandler* target = Person(true);
    ASSERT_NE(target, nullptr);
    const game::AICreator& spawn = *target->creator();
    bool toggles_suitcase = false;
    for (const auto& step : spawn._AiMovementProperties) toggles_suitcase |= step.isSuitcaseToggle;
    const game::Wearables& worn = spawn._Wearbles;
    struct Accessory { const char* word; bool worn; };
    for (const Accessory& a : {Accessory{" suitcase ", worn.Suitcase && !toggles_suitcase}, Accessory{" bag ", worn.Bag},
                               Accessory{" hat ", worn.Hat}, Accessory{" armed ", worn.Gun},
                               Accessory{" phone ", worn.Phone}, Accessory{" headphones ", worn.Headphone}})
      if (text.find(a.word) != std::string::npos) {
        EXPECT_TRUE(a.worn) << "the text names a" << a.word << "the target does not always wear";
      }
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
  EXPECT_EQ(app_->engine().FindEntity("LFCoins")->Get<UIText>()->text, "Coins 0  \u2192  100");
}

// With the scope up, the play screen's controls stay in the corners the scope circle leaves
// free, apart from each other and on the screen, at every window shape a player may use.
TEST_F(LevelFailTest, ThePlayScreenKeepsClearOfTheScopeAtEveryWindowShape) {
  Play(1);
  auto* slider = game::ZoomSlider::myScript->MySlider->Get<UISlider>();
  slider->SetValue(slider->max_value);  // the knob at the top, where it once covered the health bar
  for (int i = 0; i < 120; ++i) app_->Step();
  game::genericShooter& rifle = *game::genericShooter::myScript;
  ASSERT_TRUE(rifle.Scope->active_self());
  const float scope_share = rifle.Scope->Get<ScopeOverlay>()->radius;
  const char* controls[] = {"TopBar", "HealthBar", "PauseButton", "ZoomSlider", "ZoomHandle", "FireButton", "AmmoCount"};
  for (const Vec2 screen : {Vec2(1280, 720), Vec2(960, 720), Vec2(1680, 720), Vec2(600, 680), Vec2(720, 1280)}) {
    SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
    app_->engine().set_screen_size(screen);
    for (int i = 0; i < 2; ++i) app_->Step();
    const Vec2 centre = screen * 0.5f;
    const float radius = scope_share * std::min(screen.x, screen.y);
    std::vector<Rect> placed;
    for (const char* name : controls) {
      const Rect r = app_->engine().FindEntity(name)->Get<UIRect>()->ScreenRect();
      EXPECT_GE(r.x, 0) << name;
      EXPECT_GE(r.y, 0) << name;
      EXPECT_LE(r.x + r.w, screen.x + 0.5f) << name;
      EXPECT_LE(r.y + r.h, screen.y + 0.5f) << name;
      const Vec2 nearest = glm::clamp(centre, Vec2(r.x, r.y), Vec2(r.x + r.w, r.y + r.h));
      EXPECT_GE(glm::distance(nearest, centre), radius) << name << " reaches into the scope";
      placed.push_back(r);
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
      for (std::size_t j = i + 1; j < placed.size(); ++j) {
        if (std::string(controls[i]) == "ZoomSlider" && std::string(controls[j]) == "ZoomHandle") continue;
        const Rect& a = placed[i];
        const Rect& b = placed[j];
        const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
        EXPECT_TRUE(apart) << controls[i] << " overlaps " << controls[j];
      }
  }
}

TEST_F(LevelFailTest, ABodyHitInTheHeadshotOnlyLevelFailsIt) {
  Play(2);
  game::AIHandler* target = Person(true);
  ASSERT_NE(target, nullptr);
  // Rifle 1's body hit (20) kills the forger (20): the play is won and failed at once, and
  // both results pay: 3000 for the win, then 200 when the fail page follows.
  target->OnBulletHit(HitOn(target->entity(), "Spine"), false);
  ASSERT_TRUE(target->is_dead());
  ASSERT_TRUE(RunUntil(*app_, [&] { return Visible("LevelCompletePage"); }, 600)) << "the kill also completes the level";
  EXPECT_EQ(StaticVariables::iTotalCoins() - coins_at_start_, 3000);
  ExpectFail("Shoot Enemy With Only Headshots..!!", 2, kMaxFrames, /*also_won=*/true);
  EXPECT_EQ(StaticVariables::iTotalCoins() - coins_at_start_, 3200);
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

// From each level's own vantage point, turned as far down as the view allows, the followed
// shot flies all the way to what the ray hit: past the player's body, the rifle and its
// mount, taking the time its distance needs at the projectile's speed.
TEST_F(LevelFailTest, TheSteepestFollowedShotFromEveryVantagePointFliesToItsPoint) {
  constexpr float kChaseSpeed = 35, kCreepSeconds = 1, kCreepSpeed = 1.2f;
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    Play(level);
    Engine& engine = app_->engine();
    game::genericShooter& rifle = *game::genericShooter::myScript;
    auto* view = rifle.entity().parent()->Get<game::CameraController>();
    ASSERT_NE(view, nullptr);
    view->rotationX = 0;
    view->rotationY = view->_minYAngle;
    auto* slider = game::ZoomSlider::myScript->MySlider->Get<UISlider>();
    slider->SetValue(slider->max_value);
    for (int i = 0; i < 240; ++i) app_->Step();
    ASSERT_TRUE(rifle.isCameraZoomed);
    ASSERT_FALSE(rifle.Get<ClipPlayer>()->IsPlaying());
    Entity& ray = *rifle.rayfirer;
    auto& resolver = *ray.Get<game::raycastfire>();
    resolver.inaccuracy = 0;
    const auto seen = engine.Service<PhysicsSystem>().Raycast(ray.position(), ray.forward(), resolver.range);
    ASSERT_TRUE(seen.has_value());
    // The last target of the level, a car, where the ray meets the city.
    Entity& car = engine.CreateEntity("TargetVan");
    car.set_position(seen->point);
    car.Add<WaypointMover>();
    Entity& shell = engine.CreateEntity("CarTargetShell", &car);
    shell.set_tag("target");
    shell.set_local_scale(Vec3(0.6f));
    shell.Add<BoxCollider>();
    game::GameManager::_instance->mi_totalTargetToHit = 1;
    app_->Step();
    const float pitch = -std::asin(ray.forward().y) * kRadToDeg;
    EXPECT_GT(pitch, 30.0f);
    game::GameManager::_instance->CheckFire(true);
    app_->Step();
    Entity* projectile = rifle.bullet_to_follow();
    ASSERT_NE(projectile, nullptr) << "the shot was not followed";
    auto* bullet = projectile->Get<game::BulletControl>();
    const Vec3 point = bullet->_posToMove;
    const float distance = glm::distance(projectile->position(), point);
    EXPECT_GT(distance, 10.0f) << "the ray met something next to the player";
    const double shot = engine.time().time;
    ASSERT_TRUE(RunUntil(*app_, [&] { return bullet->arrived(); }, 1200));
    const double flight = engine.time().time - shot;
    EXPECT_EQ(game::CameraSmoothFollow::_instance->target.get(), &shell) << "pitch " << pitch;
    EXPECT_LT(glm::distance(projectile->position(), point), game::BulletControl::kArrivalDistance);
    // No faster than the chase speed after the creep, and lagging it by at most a second.
    EXPECT_GE(flight, kCreepSeconds + (distance - kCreepSpeed) / kChaseSpeed) << distance << " m";
    EXPECT_LE(flight, kCreepSeconds + distance / kChaseSpeed + 1.1) << distance << " m";
    EXPECT_NE(car.Get<Rigidbody>(), nullptr) << "the hit lands on arrival";
    app_.reset();
  }
}

}  // namespace
}  // namespace vantage::testing
