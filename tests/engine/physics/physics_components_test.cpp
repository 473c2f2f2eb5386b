/*
 * Tests the physics components through whole entities: colliders, rigid bodies and character
 * controllers are added to an engine with a PhysicsSystem installed, then observed through rays,
 * trigger logs and positions. Data flows both ways. Entity transforms set by hand must reach the
 * colliders, for rays even before the next step, and simulated bodies must move their entities and
 * the children below them. Tests that depend on simulation call Step, which turns scaled frame
 * time into fixed 0.02 s physics steps.
 */
#include "engine/physics/physics_components.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace vantage {
namespace {

// Writes down every trigger contact its entity is told about.
class ContactRecorder : public Component {
 public:
  std::vector<std::string> touched;
  void OnTriggerContact(Entity& other) override { touched.push_back(other.name()); }
};

class PhysicsOnEntities : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so registry_ must stay above engine_: the engine
  // is built from the filled registry. The physics system needs the finished engine and is
  // therefore installed in the body.
  PhysicsOnEntities() : registry_(MakeRegistry()), engine_(EngineConfig{VANTAGE_TEST_ASSET_DIR}, registry_) {
    engine_.Install(std::make_unique<PhysicsSystem>(engine_));
  }

  // Static because it runs in the initialiser list, before the fixture's members exist.
  static Registry MakeRegistry() {
    Registry r;
    RegisterPhysicsComponents(r);
    r.Add<ContactRecorder>("ContactRecorder");
    return r;
  }

  Entity& BoxEntity(const char* name, Vec3 position, Vec3 size, Entity* parent = nullptr) {
    Entity& e = engine_.CreateEntity(name, parent);
    e.set_position(position);
    e.Add<BoxCollider>()->SetSize(size);
    return e;
  }

  PhysicsSystem& physics() { return engine_.Service<PhysicsSystem>(); }

  Registry registry_;
  Engine engine_;
};

TEST_F(PhysicsOnEntities, HitNamesTheColliderEntityWithItsTag) {
  Entity& wall = BoxEntity("wall_carbody", {0, 1, 10}, {4, 2, 1});
  wall.set_tag("target");
  // The direction has length 3, yet the distance must come out in metres: the wall's near face is
  // at 10 - 0.5 = 9.5.
  const auto hit = physics().Raycast({0, 1, 0}, {0, 0, 3}, 100);
  ASSERT_TRUE(hit);
  ASSERT_NE(hit->entity(), nullptr);
  EXPECT_EQ(hit->entity()->name(), "wall_carbody");
  EXPECT_TRUE(hit->entity()->CompareTag("target"));
  EXPECT_EQ(hit->collider.get(), wall.Get<BoxCollider>());
  EXPECT_NEAR(hit->distance, 9.5f, 1e-3f);
  EXPECT_NEAR(hit->normal.z, -1, 1e-3f);

  // A kept hit reads as empty once its entity is gone.
  engine_.Destroy(wall);
  engine_.Step(1.0f / 60);
  // The hit was copied out before the wall was destroyed, so it must notice the loss itself and
  // return null, not a dangling pointer.
  EXPECT_EQ(hit->entity(), nullptr);
  EXPECT_FALSE(physics().Raycast({0, 1, 0}, {0, 0, 1}, 100));
}

TEST_F(PhysicsOnEntities, SwitchedOffOrInactiveCollidersAreNotHit) {
  Entity& near_box = BoxEntity("near", {0, 0, 5}, {1, 1, 1});
  Entity& far_box = BoxEntity("far", {0, 0, 10}, {1, 1, 1});
  near_box.Get<BoxCollider>()->set_enabled(false);
  // No step runs in this test: switching a collider or its entity has to count for the very next
  // ray.
  EXPECT_EQ(physics().Raycast({0, 0, 0}, {0, 0, 1}, 100)->entity(), &far_box);
  far_box.SetActive(false);
  EXPECT_FALSE(physics().Raycast({0, 0, 0}, {0, 0, 1}, 100));
  near_box.Get<BoxCollider>()->set_enabled(true);
  EXPECT_EQ(physics().Raycast({0, 0, 0}, {0, 0, 1}, 100)->entity(), &near_box);
}

TEST_F(PhysicsOnEntities, CollidersOnChildrenFollowMovingParentsWithScale) {
  Entity& person = engine_.CreateEntity("person");
  Entity& head = BoxEntity("head", {0, 1.7f, 0}, {0.3f, 0.3f, 0.3f}, &person);
  person.set_position({5, 0, 20});
  person.set_local_scale({2, 2, 2});
  engine_.Step(0.02f);  // colliders read their entities in the physics step
  // The parent's scale doubles the head's offset as well as its size, so the ray goes at 1.7 * 2 =
  // 3.4.
  const auto hit = physics().Raycast({5, 3.4f, 0}, {0, 0, 1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->entity(), &head);
  EXPECT_NEAR(hit->distance, 20 - 0.3f, 1e-3f);  // half of 0.3 scaled by 2
  // The head's place before the parent moved must be empty.
  EXPECT_FALSE(physics().Raycast({0, 1.7f, 0}, {0, 0, 1}, 100));
}

TEST_F(PhysicsOnEntities, ARayMeetsCollidersWhereTheirEntitiesAreNowNotWhereTheLastStepLeftThem) {
  // A walker's head moves every frame, and the shot is cast in the frame the player fires,
  // before the next physics step: it must meet the head where it is drawn.
  Entity& walker = engine_.CreateEntity("walker");
  Entity& head = BoxEntity("head", {0, 1.7f, 0}, {0.3f, 0.3f, 0.3f}, &walker);
  Entity& crate = BoxEntity("crate", {0, 0.5f, 30}, {1, 1, 1});
  engine_.Step(0.02f);
  struct Case {
    const char* what;
    std::function<void()> move;
    Vec3 ray_from;
    Entity* hit;
  };
  // The rows build on each other and must keep their order. The second relies on the walker having
  // moved in the first; the third sends the head to z = 40, and the fourth puts the crate at z =
  // 20 in front of it, so the crate is hit first.
  const Case cases[] = {
      {"the parent walked sideways", [&] { walker.set_position({3, 0, 0}); }, {3, 1.7f, -10}, &head},
      {"the old place is empty", [] {}, {0, 1.7f, -10}, nullptr},
      {"the part turned away on its parent", [&] { head.set_local_position({0, 1.7f, 40}); }, {3, 1.7f, -10}, &head},
      {"scenery moved by hand", [&] { crate.set_position({3, 1.7f, 20}); }, {3, 1.7f, -10}, &crate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.move();
    const auto hit = physics().Raycast(c.ray_from, {0, 0, 1}, 100);
    EXPECT_EQ(hit ? hit->entity() : nullptr, c.hit);
  }
  // Moves between two rays of one frame count as well, and stepping afterwards keeps them.
  walker.set_position({-4, 0, 0});
  // The head still has its local z of 40 from the third row, so this ray meets it there, beside
  // the walker's new x.
  EXPECT_EQ(physics().Raycast({-4, 1.7f, 0}, {0, 0, 1}, 100)->entity(), &head);
  engine_.Step(0.02f);
  EXPECT_EQ(physics().Raycast({-4, 1.7f, 0}, {0, 0, 1}, 100)->entity(), &head);
  EXPECT_EQ(physics().Raycast({3, 1.7f, -10}, {0, 0, 1}, 100)->entity(), &crate);
}

TEST_F(PhysicsOnEntities, TriggerReportsOneEnterToBothSides) {
  Entity& wall = BoxEntity("wall", {0, 0, 3}, {4, 4, 0.5f});
  auto* wall_log = wall.Add<ContactRecorder>();
  Entity& bullet = engine_.CreateEntity("bullet");
  auto* ball = bullet.Add<SphereCollider>();
  ball->SetTrigger(true);
  ball->SetRadius(0.1f);
  auto* bullet_log = bullet.Add<ContactRecorder>();
  // The ball moves 0.25 m a step and first overlaps the wall at z = 2.75, in round 11; from round
  // 12 it rests at z = 3. The many steps of overlap must still log one entry on each side.
  for (int i = 0; i < 30; ++i) {
    bullet.set_position({0, 0, std::min(3.0f, 0.25f * float(i))});
    engine_.Step(0.02f);
  }
  EXPECT_EQ(bullet_log->touched, std::vector<std::string>{"wall"});
  EXPECT_EQ(wall_log->touched, std::vector<std::string>{"bullet"});
}

TEST_F(PhysicsOnEntities, ShotCarGetsABodyAndIsThrownUpAndForward) {
  BoxEntity("street", {0, -0.5f, 0}, {100, 1, 100});
  Entity& car = engine_.CreateEntity("car");
  car.set_position({0, 0.8f, 0});
  car.set_euler({0, 90, 0});  // its forward is world +x
  Entity& shell = BoxEntity("carbody", {0, 0.8f, 0}, {2, 1.5f, 4}, &car);
  // The shell is stepped once as a collider without a body, so the Rigidbody added next has to
  // take over a collider already in the world.
  engine_.Step(0.02f);

  auto* body = car.Add<Rigidbody>();
  ASSERT_NE(body, nullptr);
  body->SetMass(10);
  // Checked before any step: adding the body to the parent must claim the child's collider at
  // once.
  EXPECT_EQ(shell.Get<BoxCollider>()->attached_rigidbody(), body);
  const Vec3 start = car.position();
  const Vec3 point = start + Vec3(0, 0.5f, 0);
  // 5000 N on 10 kg over 0.02 s gives about 10 m/s, so roughly 0.2 m of rise in this step; the
  // forward push, twice as strong, gives about 0.4 m. The limits below leave room for gravity and
  // for the spin from pushing above the centre.
  body->AddForceAtPosition(car.up() * 5000.0f, point);
  body->AddForceAtPosition(car.forward() * 10000.0f, point);
  engine_.Step(0.02f);
  const Vec3 moved = car.position() - start;
  EXPECT_GT(moved.y, 0.15f);
  EXPECT_GT(moved.x, 0.3f);
  EXPECT_NEAR(moved.z, 0.0f, 1e-3f);
  // The collider entity rode along and rays find it, with the body, where it now is.
  const auto hit = physics().Raycast(shell.position() + Vec3(0, 10, 0), {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->entity(), &shell);
  EXPECT_EQ(hit->rigidbody.get(), body);
}

TEST_F(PhysicsOnEntities, NothingStepsWhileTimeScaleIsZero) {
  Entity& crate = BoxEntity("crate", {0, 10, 0}, {1, 1, 1});
  crate.Add<Rigidbody>();
  engine_.set_time_scale(0);
  // Steps taken so far are kept as a base, so the test does not depend on the counter starting at
  // zero.
  const std::uint64_t steps = physics().world().steps();
  for (int i = 0; i < 60; ++i) engine_.Step(1.0f / 60);
  EXPECT_EQ(physics().world().steps(), steps);
  // Exact equality is meant here: a body that was not stepped has no rounding error either.
  EXPECT_EQ(crate.position().y, 10.0f);

  engine_.set_time_scale(1);
  for (int i = 0; i < 60; ++i) engine_.Step(1.0f / 60);
  EXPECT_EQ(physics().world().steps(), steps + 50);  // one second of 0.02 s steps
  // Free fall for one second is about 4.9 m, which takes the crate from 10 to near 5.
  EXPECT_LT(crate.position().y, 6.0f);
}

TEST_F(PhysicsOnEntities, TeleportedBodyAndCharacterStartFromTheirNewPlace) {
  BoxEntity("floor", {0, -0.5f, 0}, {100, 1, 100});
  Entity& player = engine_.CreateEntity("Player");
  player.SetActive(false);  // fields set before the component is created, as a load does
  player.set_position({0, 3, 0});
  auto* controller = player.Add<CharacterController>();
  controller->center = {0, 1, 0};
  player.SetActive(true);
  // The moves ask for 6 m in total against a 3 m drop, so the floor must stop the character. No
  // engine step is needed; Move acts at once.
  for (int i = 0; i < 60; ++i) controller->Move({0, -0.1f, 0});
  EXPECT_TRUE(controller->is_grounded());
  EXPECT_NEAR(player.position().y, 0.0f, 0.05f);

  player.set_position({20, 0.5f, 0});  // by hand, e.g. placed at a level's vantage point
  // The move has to start from the hand-set place: 0.5 - 0.1 = 0.4, still in the air. A controller
  // that kept its own old position would pull the player back to x = 0.
  controller->Move({0, -0.1f, 0});
  EXPECT_NEAR(player.position().x, 20.0f, 1e-4f);
  EXPECT_NEAR(player.position().y, 0.4f, 1e-3f);

  controller->set_enabled(false);
  // While disabled, a move is ignored, and the controller must not go on reporting ground from
  // earlier.
  controller->Move({0, -1, 0});
  EXPECT_NEAR(player.position().y, 0.4f, 1e-3f);
  EXPECT_FALSE(controller->is_grounded());
}

}  // namespace
}  // namespace vantage
