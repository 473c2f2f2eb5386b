// Hits, wounds, deaths and the level outcomes people decide; the route order.
#include "tests/game/characters/people_fixture.h"

namespace vantage::testing {
namespace {

// Drives people through hits and routes and checks the outcomes they report to the play screen
// recorder. A test sets the level's health, rifle and target count, spawns a person with a route,
// then calls OnBulletHit or lets the route run. Health, death and injury are read at once, while
// level results arrive after a delay and are bracketed by two Run calls, one ending just before
// the due time and one just after. The level number, target count and death reason are shared
// state, so they are set before the action that depends on them.
constexpr int kRulesLevel = 6;  // plays the empty "Rules" content of the fixture street

class PeopleRules : public PeopleFixture {
 protected:
  void SetUp() override {
    PeopleFixture::SetUp();
    Load(kRulesLevel);
  }
  // The enemy health of `level`, as its city scene would set it.
  void UseEnemyHealthOf(int level) {
    // Only the number changes; the street loaded in SetUp stays. Call this before Spawn, because a
    // person's health is already expected to be in place right after spawning.
    StaticVariables::iCurrentLevel(level);
    game::GameManager::_instance->EnemyHealthCalculation();
  }
  static AIPointProperties Wait(float seconds) { return Step(eANIMATIONSTATE::Idle, seconds); }
};

// One series of hits on a fresh target and the state it must leave. Health may end below zero,
// since damage is not clamped.
struct HitCase {
  const char* name;
  int level;
  int rifle;
  std::vector<const char*> parts;  // the hits, in order
  int health_left;
  bool dead;
  bool headshot_counted;
  bool injured;
};
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class PeopleHits : public PeopleRules, public ::testing::WithParamInterface<HitCase> {};

// Starting health is level times 5 plus 10, so level 3 gives 25. The zone reaches OnBulletHit
// twice, as the collider hit and as the headshot flag, and the test keeps the two in agreement.
// The target count must be 1 beforehand so that this single death brings it to 0 and completes the
// level.
TEST_P(PeopleHits, DamageByRifleAndZone) {
  const HitCase& c = GetParam();
  UseEnemyHealthOf(c.level);
  StaticVariables::iSelectedGun(c.rifle);
  game::GameManager::_instance->mi_totalTargetToHit = 1;
  AIHandler* p = Spawn(true, {Wait(30)});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->_AIHealth, StaticVariables::iCurrentLevel() * 5 + 10);
  for (const char* part : c.parts) p->OnBulletHit(HitOn(*p, part), std::string(part) == "Head" || std::string(part) == "Neck");
  EXPECT_EQ(p->_AIHealth, c.health_left);
  EXPECT_EQ(p->is_dead(), c.dead);
  EXPECT_EQ(Count("OnHeadShot"), c.headshot_counted ? 1 : 0);
  EXPECT_EQ(p->animation()->is_injured(), c.injured);
  EXPECT_EQ(game::GameManager::_instance->mi_totalTargetToHit, c.dead ? 0 : 1);
  // Completion is due about four seconds after the death: not yet at 3.9 s, but reported by 4.1 s.
  // Survivors must still have reported nothing by then.
  Run(3.9f);
  EXPECT_EQ(Count("ShowLevelComplete"), 0);
  Run(0.2f);
  EXPECT_EQ(Count("ShowLevelComplete"), c.dead ? 1 : 0);
  EXPECT_EQ(Count("ShowLevelFail"), 0);
}

// Rifle 1 takes 20 for a body hit and 30 for the head or neck: 25 - 20 leaves 5, 25 - 30 leaves
// -5. Level 10 gives 60 health, which rifle 2's headshot brings to exactly 0, and that counts as
// dead. A first hit that kills leaves no injury, so only the cases with a survived wound expect
// one. In the last case the headshot on the dead body changes neither health nor the headshot
// count.
INSTANTIATE_TEST_SUITE_P(
    Targets, PeopleHits,
    ::testing::Values(HitCase{"level3_body_hit_leaves_5", 3, 1, {"Spine"}, 5, false, false, true},
                      HitCase{"level3_headshot_kills", 3, 1, {"Head"}, -5, true, true, false},
                      HitCase{"level3_neck_counts_as_head", 3, 1, {"Neck"}, -5, true, true, false},
                      HitCase{"level3_two_body_hits_kill", 3, 1, {"Spine", "LeftLeg"}, -15, true, false, true},
                      HitCase{"level1_body_hit_kills", 1, 1, {"Hips"}, -5, true, false, false},
                      HitCase{"exact_headshot_kill_counts", 10, 2, {"Head"}, 0, true, true, false},
                      HitCase{"dead_body_ignores_hits", 1, 1, {"Spine", "Head"}, -5, true, false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(PeopleRules, DeathDisablesEveryColliderAndFreezesNothingElse) {
  UseEnemyHealthOf(1);
  AIHandler* p = Spawn(true, {Wait(30)});
  ASSERT_NE(p, nullptr);
  std::vector<Collider*> colliders;
  p->entity().GetAllInChildren<Collider>(colliders, true);
  // A lower bound on the count keeps the loops below from passing on an empty or nearly empty
  // list. The pointers are gathered before the hit so that the same colliders are checked once
  // disabled.
  ASSERT_GE(colliders.size(), 11u);
  for (Collider* c : colliders) EXPECT_EQ(c->entity().tag(), "target") << c->entity().path();
  p->StopMovement(false);  // the bullet camera freezes the last target before the shot lands
  p->OnBulletHit(HitOn(*p, "Spine"), false);
  for (Collider* c : colliders) EXPECT_FALSE(c->enabled()) << c->entity().path();
  EXPECT_TRUE(p->Get<Animator>()->enabled()) << "the death must play after a freeze";
  EXPECT_FALSE(p->agent()->enabled());
  Run(1.5f);
  EXPECT_TRUE(p->Get<Animator>()->CurrentState().starts_with("dead_")) << p->Get<Animator>()->CurrentState();
}

// The order in which steps are taken, read from the position along the route after each.
std::vector<int> StepsTaken(const std::vector<std::pair<int, bool>>& after) {
  std::vector<int> steps;
  for (const auto& [point, forward] : after) {
    // The position names the step to take next, so the one just taken lies behind it. For three
    // steps, (1, forward), (2, forward), (3, forward), (1, backward), (0, backward), (0, forward)
    // reads as 0, 1, 2, 2, 1, 0.
    if (forward) steps.push_back(point == 0 ? 0 : point - 1);  // (0, forward) follows step 0 taken backwards
    else steps.push_back(point + 1);
  }
  return steps;
}

TEST_F(PeopleRules, LoopingRouteTakesEachEndStepTwice) {
  struct Route {
    std::vector<float> waits;
    std::vector<int> expected;
  };
  for (const Route& r : {Route{{0.3f, 0.5f, 0.7f}, {0, 1, 2, 2, 1, 0, 0, 1, 2, 2}},
                         Route{{0.4f}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}) {
    std::vector<AIPointProperties> route;
    for (std::size_t i = 0; i < r.waits.size(); ++i)
      route.push_back(Step(i == 1 ? eANIMATIONSTATE::KneeDown : eANIMATIONSTATE::Idle, r.waits[i]));
    AIHandler* p = Spawn(false, route);
    ASSERT_NE(p, nullptr);
    std::vector<std::pair<int, bool>> seen;
    std::vector<double> when;
    // The position before any step, so the first step shows up as a change even if it was taken in
    // the frame Spawn already ran.
    std::pair<int, bool> last{0, true};
    // Six seconds suffice for ten steps: the nine waits before the tenth add up to 4.5 s on the
    // first route and 3.6 s on the second.
    for (int frame = 0; frame < 60 * 6; ++frame) {
      Run(1.0f / 60);
      const std::pair<int, bool> now{p->current_point(), p->moving_forward()};
      if (now != last) {
        seen.push_back(now);
        when.push_back(engine().time().time);
        last = now;
      }
    }
    const std::vector<int> steps = StepsTaken(seen);
    // Fatal on purpose, because the comparisons below index ten entries. Each gap between changes
    // may differ from its wait by one and a half frames.
    ASSERT_GE(steps.size(), r.expected.size()) << r.waits.size() << " steps";
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 10), r.expected);
    // Each step lasts its own wait, the repeated end steps included.
    for (std::size_t i = 1; i < 10; ++i)
      EXPECT_NEAR(when[i] - when[i - 1], r.waits[static_cast<std::size_t>(steps[i - 1])], 1.5 / 60) << "step " << i;
    engine().Destroy(p->entity());
    Run(0.1f);
  }
  EXPECT_EQ(Count("ShowLevelFail"), 0);
}

TEST_F(PeopleRules, OneWayRouteUsedUpFailsAtOnceForTargetsAndCivilians) {
  for (bool target : {true, false}) {
    // The recorded calls and the death reason outlive a pass, so without clearing them the
    // civilian could pass on the target's result.
    calls_.clear();
    StaticVariables::str_DeathReason.clear();
    AIHandler* p = Spawn(target, {Wait(0.2f), Wait(0.2f)}, /*loop=*/false);
    ASSERT_NE(p, nullptr);
    // The two waits end near 0.4 s. With the spawn frame this stops at about 0.47 s, and the next
    // Run carries on to about 0.57 s.
    Run(0.45f);
    EXPECT_EQ(Count("ShowLevelFail"), 0) << "target " << target;
    Run(0.1f);
    EXPECT_EQ(Count("ShowLevelFail"), 1) << "target " << target;
    EXPECT_EQ(StaticVariables::str_DeathReason, "Enemy Escaped..!!");
    engine().Destroy(p->entity());
    Run(0.1f);
  }
}

// Play ends at about 0.17 s, inside the first 0.2 s wait. Neither the second step nor the escape
// that would follow it may then happen, though two more seconds pass.
TEST_F(PeopleRules, NoRouteStepsOnceTheLevelHasEnded) {
  AIHandler* p = Spawn(false, {Wait(0.2f), Wait(0.2f)}, false);
  ASSERT_NE(p, nullptr);
  Run(0.15f);
  StaticVariables::mGameState = eGameState::LevelWin;
  Run(2.0f);
  EXPECT_EQ(p->current_point(), 1) << "only the first step, taken during play";
  EXPECT_EQ(Count("ShowLevelFail"), 0);
}

TEST_F(PeopleRules, WoundedAlertTargetFailsAfterAQuarterSecondWithoutBlood) {
  // Level 3 gives 25 health, so the body hit wounds without killing and the alert rule decides the
  // outcome.
  UseEnemyHealthOf(3);
  AIHandler* p = Spawn(true, {Wait(0.5f), Wait(0.5f)}, true, [](AICreator& c) { c.isAlertLevelFail = true; });
  ASSERT_NE(p, nullptr);
  Run(0.2f);
  const int step = p->current_point();
  p->OnBulletHit(HitOn(*p, "Spine"), false);
  EXPECT_FALSE(p->is_dead());
  EXPECT_EQ(CountNamed("BloodBurst"), 0);
  EXPECT_FALSE(p->entity().FindDescendant("BloodDecal")->active_self());
  Run(0.2f);
  EXPECT_EQ(Count("ShowLevelFail"), 0);
  Run(0.1f);
  ASSERT_EQ(Count("ShowLevelFail"), 1);
  EXPECT_EQ(StaticVariables::str_DeathReason, "Enemy got Alerted..!!");
  // The next step was due 0.5 s after the first, well within this second, so an unchanged position
  // shows that it was dropped.
  Run(1.0f);
  EXPECT_EQ(p->current_point(), step) << "the pending route step was cancelled";
}

TEST_F(PeopleRules, HeadshotOnlyLevelFailsOnBodyHits) {
  UseEnemyHealthOf(3);
  game::LevelData::Instance->isOnlyHeadSot = true;
  // Two targets, so that the headshot kill does not complete the level before the body hit is
  // tried.
  game::GameManager::_instance->mi_totalTargetToHit = 2;
  AIHandler* headshot = Spawn(true, {Wait(30)});
  AIHandler* body = Spawn(true, {Wait(30)});
  ASSERT_TRUE(headshot && body);
  StaticVariables::iSelectedGun(1);
  headshot->OnBulletHit(HitOn(*headshot, "Head"), true);  // kills: one target left
  Run(0.5f);
  EXPECT_EQ(Count("ShowLevelFail"), 0);
  // A body hit that kills the last target fails the level and completes it as well.
  StaticVariables::iSelectedGun(2);
  body->OnBulletHit(HitOn(*body, "Spine"), false);
  EXPECT_TRUE(body->is_dead());
  EXPECT_EQ(CountNamed("BloodBurst"), 2);
  Run(0.2f);
  EXPECT_EQ(Count("ShowLevelFail"), 0);
  Run(0.1f);
  EXPECT_EQ(Count("ShowLevelFail"), 1);
  EXPECT_EQ(StaticVariables::str_DeathReason, "Shoot Enemy With Only Headshots..!!");
  // The failure does not cancel the completion, which still arrives about four seconds after the
  // last death, here by 4.1 s.
  Run(3.8f);
  EXPECT_EQ(Count("ShowLevelComplete"), 1);
}

// A shin hit from rifle 1 is the weak case: level 6 would give a target 40 health, more than the
// 20 a body hit takes, yet the civilian must die.
TEST_F(PeopleRules, CivilianDiesFromAnyHitAndFailsTheLevelAfterOneSecond) {
  StaticVariables::iSelectedGun(1);
  AIHandler* p = Spawn(false, {Wait(30)});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->entity().tag(), "civilians");
  const double shot_at = engine().time().time;
  p->OnBulletHit(HitOn(*p, "LeftShin"), false);
  EXPECT_TRUE(p->is_dead());
  EXPECT_EQ(CountNamed("BloodBurst"), 1);
  Entity* decal = p->entity().FindDescendant("BloodDecal");
  ASSERT_NE(decal, nullptr);
  EXPECT_TRUE(decal->active_self());
  EXPECT_EQ(decal->parent()->name(), "LeftShin");
  // A second hit must not schedule another failure; the count of 1 two seconds after the first
  // report confirms it.
  p->OnBulletHit(HitOn(*p, "Head"), true);  // impossible in play: its colliders are off
  Entity* pool = decal->FindChild("BloodPool");
  ASSERT_NE(pool, nullptr);
  Run(0.95f);
  // The decal lands on the ground under the hit and stays there while the body falls.
  ASSERT_TRUE(pool->active_in_hierarchy());
  // Kept for comparison after the fall. The pool hangs under the decal on the shin, so it would
  // travel with the leg unless its world position were held.
  const Vec3 landed = pool->position();
  EXPECT_LT(landed.y, 0.3f);
  EXPECT_LT(glm::distance(Vec2(landed.x, landed.z), Vec2(p->entity().position().x, p->entity().position().z)), 1.5f);
  EXPECT_EQ(Count("ShowLevelFail"), 0);
  Run(0.1f);
  ASSERT_EQ(Count("ShowLevelFail"), 1);
  EXPECT_NEAR(Last("ShowLevelFail")->time - shot_at, 1.0, 1.5 / 60);
  EXPECT_EQ(StaticVariables::str_DeathReason, "You Killed Civilians..!!");
  Run(2.0f);
  EXPECT_EQ(Count("ShowLevelFail"), 1);
  EXPECT_LT(glm::distance(pool->position(), landed), 1e-4f) << "the pool moved with the falling body";
  EXPECT_GT(pool->local_scale().x, 0.9f) << "the pool has spread";
  EXPECT_EQ(game::GameManager::_instance->mi_totalTargetToHit, 1) << "a civilian is not a target";
}

TEST_F(PeopleRules, WalkStepsMoveToThePointAndArrive) {
  Entity* r1 = engine().FindEntity("R1");
  ASSERT_NE(r1, nullptr);
  AIHandler* p = Spawn(false, {Step(eANIMATIONSTATE::Walk, 0, r1), Wait(30)});
  ASSERT_NE(p, nullptr);
  Run(0.2f);
  EXPECT_TRUE(p->is_moving());
  EXPECT_GE(p->agent()->speed, 2.6f);
  EXPECT_LE(p->agent()->speed, 2.8f);
  // The walk takes about 8.1 s, which leaves nearly four seconds for starting and turning.
  // Position 2 then means that the standing step has begun as well.
  Run(12.0f);  // 22 m at about 2.7 m/s
  EXPECT_FALSE(p->is_moving());
  EXPECT_EQ(p->current_point(), 2);
  EXPECT_LT(glm::distance(p->entity().position(), r1->position()), 0.6f);
  EXPECT_EQ(p->agent()->speed, 0.0f) << "a standing step stops the agent";
}

}  // namespace
}  // namespace vantage::testing
