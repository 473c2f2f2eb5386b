// Enemy fire at the player's body, the player's health, and police officers.
#include "tests/game/characters/people_fixture.h"

namespace vantage::testing {
namespace {

using game::playercontroller;
using game::PoliceController;

class PlayerAndPolice : public PeopleFixture {
 protected:
  void SetUp() override {
    PeopleFixture::SetUp();
    Load(6);
  }
  // Looks the player up afresh on each call, and needs a scene that holds a playercontroller.
  playercontroller& Player() { return *engine().FindComponent<playercontroller>(); }
  // A bullet flying from `from` at the player's body, as an attacking target fires it.
  Entity* FireAt(const Vec3& from, const Vec3& to) {
    Entity* b = engine().Instantiate(engine().LoadTemplate("people/enemy_bullet"), from, QuatIdentity());
    // Normalizing keeps the push at 100 whatever the distance, so the two points must differ. As
    // an impulse it acts once, and the speed gained is 100 divided by the bullet's mass.
    b->Get<Rigidbody>()->AddForce(glm::normalize(to - from) * 100.0f, ForceMode::Impulse);
    return b;
  }
  Vec3 PlayerChest() { return Player().entity().position() + Vec3(0, 1.2f, 0); }
};

TEST_F(PlayerAndPolice, AttackingTargetTurnsToThePlayerAndFiresEverySecondCue) {
  StaticVariables::iSelectedGun(1);
  AIHandler* p = Spawn(true, {Step(eANIMATIONSTATE::Idle, 0.2f), Step(eANIMATIONSTATE::Idle, 0.2f)}, true,
                       [](AICreator& c) { c.isAttackOnAlert = true; });
  ASSERT_NE(p, nullptr);
  // 0.15 is shorter than the first step's 0.2, so the hit lands while the target is still on that
  // step.
  Run(0.15f);
  const int step = p->current_point();
  p->OnBulletHit(HitOn(*p, "Spine"), false);
  ASSERT_TRUE(p->is_attacking());
  EXPECT_EQ(p->animation()->mAnimState, eANIMATIONSTATE::ShootPlayer);
  EXPECT_FALSE(p->agent()->enabled());
  const Vec3 camera = engine().FindEntity("MainCamera")->position();
  // A dot product above 0.999 allows about 2.6 degrees. The direction to the camera keeps its
  // height difference, so the body must pitch as well as turn.
  EXPECT_GT(glm::dot(p->entity().forward(), glm::normalize(camera - p->entity().position())), 0.999f);

  p->Get<Animator>()->set_enabled(false);  // cue by hand, not by the clip
  for (int cue = 1; cue <= 4; ++cue) {
    p->ShootPlayer();
    // Integer division gives 0, 1, 1, 2 for cues 1 to 4: the odd cues fire nothing. No frame runs
    // between cues, so bullets already fired are still there to be counted.
    EXPECT_EQ(CountNamed("EnemyBullet"), cue / 2) << "cue " << cue;
  }
  // One second is longer than both 0.2 steps together, so an unchanged step number shows that the
  // route has stopped.
  Run(1.0f);
  EXPECT_EQ(p->current_point(), step) << "an attacker takes no more route steps";
}

TEST_F(PlayerAndPolice, ShootingClipKillsThePlayerAtTheFifthBullet) {
  AIHandler* p = Spawn(true, {Step(eANIMATIONSTATE::Idle, 30)}, true, [](AICreator& c) { c.isAttackOnAlert = true; });
  ASSERT_NE(p, nullptr);
  p->OnBulletHit(HitOn(*p, "Spine"), false);
  // Stops at the first fail call, or after 14 seconds of frames if none comes.
  for (int i = 0; i < 60 * 14 && Count("ShowLevelFail") == 0; ++i) Run(1.0f / 60);
  std::vector<int> bar;
  for (const UiCall& c : calls_)
    if (c.method == "PlayerGetHit") bar.push_back(c.arg);
  // Each bullet takes 20 from 100. The fifth brings the health to zero and is reported as
  // ShowLevelFail, with no PlayerGetHit of 0 before it.
  EXPECT_EQ(bar, (std::vector<int>{80, 60, 40, 20}));
  EXPECT_EQ(Count("ShowLevelFail"), 1);
  EXPECT_EQ(StaticVariables::str_DeathReason, "You are Dead..!!");
  EXPECT_LE(Player().hitpoints, 0.0f);
}

TEST_F(PlayerAndPolice, BulletOutsidePlayFliesThroughAndDuringPlayStopsAtAWall) {
  StaticVariables::mGameState = eGameState::LevelFail;
  Entity* late = FireAt(PlayerChest() + Vec3(0, 0, 8), PlayerChest());
  // A handle can be asked whether its entity still exists; the pointer could not be used for that
  // once a bullet is destroyed.
  const EntityHandle late_handle = late->handle();
  Run(1.0f);
  EXPECT_TRUE(engine().Alive(late_handle)) << "outside play a contact is ignored";
  EXPECT_EQ(Player().hitpoints, 100.0f);

  StaticVariables::mGameState = eGameState::GamePlay;
  Entity* kiosk = engine().FindEntity("Kiosk");
  const EntityHandle wall_handle = FireAt(kiosk->position() + Vec3(0, 0, -8), kiosk->position())->handle();
  Run(1.0f);
  EXPECT_FALSE(engine().Alive(wall_handle));
  EXPECT_EQ(Player().hitpoints, 100.0f);
  EXPECT_EQ(Count("PlayerGetHit"), 0);
}

TEST_F(PlayerAndPolice, PlayerBodySettlesOnTheRoofAndStaysThere) {
  Run(2.0f);
  const Vec3 settled = Player().entity().position();
  EXPECT_NEAR(settled.y, 6.0f, 0.1f);
  Run(2.0f);
  // The wider 0.1 tolerance above is for where the body lands; this one catches slow sinking or
  // sliding afterwards.
  EXPECT_LT(glm::distance(Player().entity().position(), settled), 0.01f);
  Player().isenabled = false;
  // The flag is carried over to the CharacterController while frames run, so the check waits a
  // moment.
  Run(0.1f);
  EXPECT_FALSE(Player().Get<CharacterController>()->enabled());
}

TEST_F(PlayerAndPolice, OfficerHitTwiceDiesTwiceAndFailsTwice) {
  PoliceController* police = engine().FindComponent<PoliceController>();
  ASSERT_NE(police, nullptr);
  Animator& animator = *police->Get<Animator>();
  Run(0.5f);
  EXPECT_EQ(animator.CurrentState(), "stand") << "isStand starts the standing pose";
  // GetAllInChildren fills a vector handed to it, so a lambda called on the spot turns the result
  // into a range. That temporary vector lives until the loop ends.
  for (const Collider* c : [&] {
         std::vector<Collider*> out;
         police->entity().GetAllInChildren<Collider>(out);
         return out;
       }())
    EXPECT_EQ(c->entity().tag(), "civilians");
  police->OnShootByPlayer();
  EXPECT_TRUE(animator.GetTrigger("Dead"));
  Run(0.5f);
  // Cleared by hand, so that finding the trigger set below can only be the work of the second hit.
  animator.ResetTrigger("Dead");
  police->OnShootByPlayer();
  EXPECT_TRUE(animator.GetTrigger("Dead")) << "the second hit fires the death again";
  EXPECT_EQ(StaticVariables::str_DeathReason, "You Killed Police..!!");
  // Each hit brings its own fail call about one second later. The hits are 0.5 apart, so counting
  // from the first one there is no call at 0.95, one at 1.05 and two at 1.55.
  Run(0.45f);
  EXPECT_EQ(Count("ShowLevelFail"), 0);
  Run(0.1f);
  EXPECT_EQ(Count("ShowLevelFail"), 1);
  Run(0.5f);
  EXPECT_EQ(Count("ShowLevelFail"), 2);
  // Only the prefix is compared, so any of the death poses will do.
  EXPECT_TRUE(animator.CurrentState().starts_with("dead_"));
}

}  // namespace
}  // namespace vantage::testing
