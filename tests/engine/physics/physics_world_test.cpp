#include "engine/physics/physics_world.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace vantage::physics {
namespace {

// Collects error lines so tests can check that bad input is reported, not swallowed.
class LogCapture {
 public:
  LogCapture() {
    log::SetSink([this](LogLevel level, std::string_view text) {
      if (level >= LogLevel::Warning) lines.emplace_back(text);
    });
  }
  ~LogCapture() { log::SetSink({}); }
  std::vector<std::string> lines;
};

ColliderDesc Box(Vec3 position, Vec3 size, Vec3 scale = Vec3(1)) {
  ColliderDesc d;
  d.shape = BoxShape{size};
  d.pose.position = position;
  d.pose.scale = scale;
  return d;
}

ColliderDesc Sphere(Vec3 position, float radius) {
  ColliderDesc d;
  d.shape = SphereShape{radius};
  d.pose.position = position;
  return d;
}

// --- ray casts -------------------------------------------------------------------------

struct RayCase {
  const char* name;
  Vec3 origin;
  Vec3 direction;
  float max_distance;
  bool hits;
  float distance;
  Vec3 normal;
};
void PrintTo(const RayCase& c, std::ostream* os) { *os << c.name; }

class RayAgainstBox : public ::testing::TestWithParam<RayCase> {};

// The box spans x -1..1, y 0..2 (the 2 x 2 x 2 box at (0, 1, 0)), z -1..1.
TEST_P(RayAgainstBox, ReportsDistanceNormalAndPoint) {
  PhysicsWorld world;
  const ColliderId box = world.AddCollider(Box({0, 1, 0}, {2, 2, 2}));
  ASSERT_TRUE(box);
  const RayCase& c = GetParam();
  const auto hit = world.Raycast(c.origin, c.direction, c.max_distance);
  ASSERT_EQ(hit.has_value(), c.hits);
  if (!c.hits) return;
  EXPECT_EQ(hit->collider, box);
  EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
  EXPECT_NEAR(hit->normal.x, c.normal.x, 1e-3f);
  EXPECT_NEAR(hit->normal.y, c.normal.y, 1e-3f);
  EXPECT_NEAR(hit->normal.z, c.normal.z, 1e-3f);
  const Vec3 expected_point = c.origin + glm::normalize(c.direction) * c.distance;
  EXPECT_NEAR(glm::length(hit->point - expected_point), 0.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RayAgainstBox,
    ::testing::Values(
        RayCase{"FromAbove", {0, 10, 0}, {0, -1, 0}, 100, true, 8, {0, 1, 0}},
        RayCase{"FromTheSide", {-5, 1, 0}, {1, 0, 0}, 100, true, 4, {-1, 0, 0}},
        // The direction is a direction only: its length must not scale the distance.
        RayCase{"LongDirection", {0, 1, -7}, {0, 0, 25}, 100, true, 6, {0, 0, -1}},
        RayCase{"TinyDirection", {0, 1, 7}, {0, 0, -1e-3f}, 100, true, 6, {0, 0, 1}},
        RayCase{"Diagonal", {-3, 1, -2}, {1, 0, 1}, 100, true, 2.828427f, {-1, 0, 0}},
        RayCase{"JustShort", {0, 10, 0}, {0, -1, 0}, 7.99f, false, 0, {}},
        RayCase{"JustLongEnough", {0, 10, 0}, {0, -1, 0}, 8.01f, true, 8, {0, 1, 0}},
        RayCase{"PointingAway", {0, 10, 0}, {0, 1, 0}, 100, false, 0, {}},
        RayCase{"Passing", {5, 10, 0}, {0, -1, 0}, 100, false, 0, {}},
        RayCase{"StartsInside", {0, 1, 0}, {1, 0, 0}, 100, false, 0, {}}),
    [](const ::testing::TestParamInfo<RayCase>& p) { return std::string(p.param.name); });

TEST(Raycast, EmptyWorldAndEmptySpaceGiveNoHit) {
  PhysicsWorld world;
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 1000));
  world.AddCollider(Box({0, -1, 0}, {100, 1, 100}));
  // Starts in empty space and meets nothing: upward from above the ground.
  EXPECT_FALSE(world.Raycast({0, 5, 0}, {0.1f, 1, 0.2f}, 1000));
  EXPECT_TRUE(world.Raycast({0, 5, 0}, {0.1f, -1, 0.2f}, 1000));
}

TEST(Raycast, ClosestOfSeveralIsReported) {
  PhysicsWorld world;
  const ColliderId near_box = world.AddCollider(Box({0, 0, 5}, {1, 1, 1}));
  world.AddCollider(Box({0, 0, 10}, {1, 1, 1}));
  world.AddCollider(Sphere({0, 0, 20}, 1));
  const auto hit = world.Raycast({0, 0, 0}, {0, 0, 1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, near_box);
  EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
}

TEST(Raycast, DisabledColliderIsNotHitUntilEnabledAgain) {
  PhysicsWorld world;
  const ColliderId front = world.AddCollider(Box({0, 0, 5}, {1, 1, 1}));
  const ColliderId back = world.AddCollider(Box({0, 0, 10}, {1, 1, 1}));
  world.SetColliderEnabled(front, false);
  auto hit = world.Raycast({0, 0, 0}, {0, 0, 1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, back);

  world.SetColliderEnabled(back, false);
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 100));

  world.SetColliderEnabled(front, true);
  hit = world.Raycast({0, 0, 0}, {0, 0, 1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, front);

  // Created disabled: out of the world from the start.
  ColliderDesc off = Box({0, 0, 2}, {1, 1, 1});
  off.enabled = false;
  world.AddCollider(off);
  EXPECT_EQ(world.Raycast({0, 0, 0}, {0, 0, 1}, 100)->collider, front);
}

TEST(Raycast, LayerMaskAndTriggersFilterHits) {
  PhysicsWorld world;
  ColliderDesc on_layer_9 = Box({0, 0, 5}, {1, 1, 1});
  on_layer_9.layer = 9;
  const ColliderId layered = world.AddCollider(on_layer_9);
  ColliderDesc volume = Box({0, 0, 3}, {1, 1, 1});
  volume.trigger = true;
  const ColliderId trigger = world.AddCollider(volume);
  const ColliderId plain = world.AddCollider(Box({0, 0, 8}, {1, 1, 1}));

  EXPECT_EQ(world.Raycast({0, 0, 0}, {0, 0, 1}, 100)->collider, layered);
  EXPECT_EQ(world.Raycast({0, 0, 0}, {0, 0, 1}, 100, {.layers = ~(1u << 9)})->collider, plain);
  EXPECT_EQ(world.Raycast({0, 0, 0}, {0, 0, 1}, 100, {.hit_triggers = true})->collider, trigger);
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 100, {.layers = 1u << 4}));
}

TEST(Raycast, FollowsMovedRotatedAndScaledColliders) {
  PhysicsWorld world;
  ColliderDesc d = Box({0, 0, 10}, {1, 1, 1});
  d.motion = ColliderMotion::Kinematic;
  d.center = {0, 0, -1};  // the shape sits one unit (scaled) in front of its owner
  const ColliderId box = world.AddCollider(d);
  EXPECT_NEAR(world.Raycast({0, 0, 0}, {0, 0, 1}, 100)->distance, 8.5f, 1e-3f);

  // Scaled 4x on z: the centre moves to z = 10 - 4 and the half depth grows to 2.
  world.SetColliderPose(box, Pose{{0, 0, 10}, QuatIdentity(), {1, 1, 4}});
  EXPECT_NEAR(world.Raycast({0, 0, 0}, {0, 0, 1}, 100)->distance, 4.0f, 1e-3f);

  // Yawed 90 degrees: the offset now points along -x and the ray along z misses.
  world.SetColliderPose(box, Pose{{0, 0, 10}, EulerToQuat({0, 90, 0}), {1, 1, 1}});
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 100));
  EXPECT_NEAR(world.Raycast({-1, 0, 0}, {0, 0, 1}, 100)->distance, 9.5f, 1e-3f);
}

TEST(Raycast, HitsStaticMeshAndCapsule) {
  PhysicsWorld world;
  ColliderDesc ground;
  ground.shape = MeshShape{{{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 1, 2, 0, 2, 3}};
  const ColliderId mesh = world.AddCollider(ground);
  ASSERT_TRUE(mesh);
  auto hit = world.Raycast({1, 5, 1}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, mesh);
  EXPECT_NEAR(hit->distance, 5, 1e-3f);
  EXPECT_NEAR(hit->normal.y, 1, 1e-3f);
  // From below, the normal still faces the ray.
  hit = world.Raycast({1, -5, 1}, {0, 1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->normal.y, -1, 1e-3f);

  ColliderDesc person;
  person.shape = CapsuleShape{0.5f, 2.0f};
  person.pose.position = {0, 1, 5};
  const ColliderId capsule = world.AddCollider(person);
  hit = world.Raycast({0, 10, 5}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, capsule);
  EXPECT_NEAR(hit->distance, 8, 1e-3f);  // top of the capsule at y = 2
  // Fired from inside the capsule (a shooter's own body): it passes on to the ground.
  hit = world.Raycast({0, 1.5f, 5}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, mesh);
  EXPECT_NEAR(hit->distance, 1.5f, 1e-3f);
}

// Slanted shots from a rooftop onto the street, as the rifle fires them.
int ShootAtSlab(PhysicsWorld& world, ColliderId road) {
  int misses = 0;
  for (int i = 0; i < 400; ++i) {
    const Vec3 target{float(i % 20) * 0.6f - 6, 0, float(i) * 0.5f};  // the road ends at z = 230
    const auto hit = world.Raycast({0, 35, -30}, target - Vec3(0, 35, -30), 400);
    if (!hit || hit->collider != road) {
      ++misses;
      continue;
    }
    EXPECT_NEAR(hit->point.y, 0.0f, 0.01f);  // Bullet's cast: within a centimetre at 200 m
    EXPECT_GT(hit->normal.y, 0.99f);
  }
  return misses;
}

// Bullet's convex ray test sometimes reports the far face's normal; a filter built on the
// normal's side once let those shots pass through the street.
TEST(Raycast, SlantedShotsOntoAThinSlabHitItsTopFace) {
  PhysicsWorld world;
  const ColliderId road = world.AddCollider(Box({0, -0.5f, 100}, {14, 1, 260}));
  EXPECT_LT(ShootAtSlab(world, road), 400 / 20);
}

// Known fault: Bullet's GJK ray cast misses a few of these long grazing shots (7 of 400).
// Kept off until primitives get an exact ray test of our own.
TEST(Raycast, DISABLED_SlantedShotsOntoAThinSlabNeverMiss) {
  PhysicsWorld world;
  const ColliderId road = world.AddCollider(Box({0, -0.5f, 100}, {14, 1, 260}));
  EXPECT_EQ(ShootAtSlab(world, road), 0);
}

TEST(Raycast, BadInputIsRefusedWithAMessage) {
  PhysicsWorld world;
  world.AddCollider(Box({0, 0, 5}, {1, 1, 1}));
  LogCapture capture;
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 0}, 100));
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, std::nanf(""), 1}, 100));
  ASSERT_EQ(capture.lines.size(), 2u);
  EXPECT_NE(capture.lines[0].find("direction is zero"), std::string::npos);
  // A zero or negative length is simply a ray that reaches nothing.
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 0));
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, -3));
  EXPECT_EQ(capture.lines.size(), 2u);
}

TEST(Colliders, BadShapesAreRefusedWithAMessage) {
  PhysicsWorld world;
  LogCapture capture;
  const std::vector<ColliderDesc> bad = [] {
    std::vector<ColliderDesc> v;
    v.push_back(Box({0, 0, 0}, {1, 0, 1}));
    v.push_back(Sphere({0, 0, 0}, -1));
    ColliderDesc capsule;
    capsule.shape = CapsuleShape{0, 2};
    v.push_back(capsule);
    ColliderDesc mesh;
    mesh.shape = MeshShape{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3}};
    v.push_back(mesh);
    ColliderDesc layer = Box({0, 0, 0}, {1, 1, 1});
    layer.layer = 32;
    v.push_back(layer);
    return v;
  }();
  for (const ColliderDesc& d : bad) EXPECT_FALSE(world.AddCollider(d));
  EXPECT_EQ(capture.lines.size(), bad.size());
  EXPECT_EQ(world.collider_count(), 0u);
}

TEST(Colliders, RemovedIdsGoStaleAndAreNeverHit) {
  PhysicsWorld world;
  const ColliderId a = world.AddCollider(Box({0, 0, 5}, {1, 1, 1}));
  world.RemoveCollider(a);
  EXPECT_FALSE(world.IsValid(a));
  EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}, 100));
  const ColliderId b = world.AddCollider(Box({0, 0, 5}, {1, 1, 1}));
  EXPECT_EQ(b.index, a.index);  // the slot is reused...
  EXPECT_FALSE(world.IsValid(a));  // ...but the old id does not come back to life
  world.SetColliderEnabled(a, false);
  EXPECT_TRUE(world.ColliderEnabled(b));
}

// --- trigger contacts ------------------------------------------------------------------

TEST(Triggers, OneContactReportsOneEnterUntilItEndsAndBeginsAgain) {
  PhysicsWorld world;
  const ColliderId wall = world.AddCollider(Box({0, 0, 5}, {4, 4, 1}));
  ColliderDesc probe = Sphere({0, 0, 0}, 0.25f);
  probe.trigger = true;
  probe.motion = ColliderMotion::Kinematic;
  const ColliderId trigger = world.AddCollider(probe);
  std::vector<TriggerContact> seen;
  world.SetContactHandler([&](const TriggerContact& c) { seen.push_back(c); });

  // Approach, touch and stay inside for several steps.
  for (float z : {1.0f, 2.0f, 3.0f, 4.0f, 4.6f, 4.8f, 5.0f, 5.0f, 5.0f}) {
    world.SetColliderPose(trigger, Pose{{0, 0, z}});
    world.Step();
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].trigger, trigger);
  EXPECT_EQ(seen[0].other, wall);

  // Leave, then touch again: a new contact.
  world.SetColliderPose(trigger, Pose{{0, 0, 0}});
  world.Step();
  world.SetColliderPose(trigger, Pose{{0, 0, 5}});
  world.Step();
  world.Step();
  EXPECT_EQ(seen.size(), 2u);
}

TEST(Triggers, FallingTriggerBodyTouchesStaticGroundOnceAndPassesThrough) {
  PhysicsWorld world;
  const ColliderId ground = world.AddCollider(Box({0, -0.5f, 0}, {20, 1, 20}));
  ColliderDesc shell = Sphere({0, 0, 0}, 0.1f);
  shell.trigger = true;
  const ColliderId trigger = world.AddCollider(shell);
  const BodyId body = world.AddBody(BodyDesc{.mass = 0.1f, .pose = {{0, 1, 0}}});
  ASSERT_TRUE(world.AttachCollider(trigger, body, {0, 0, 0}, QuatIdentity()));
  int enters = 0;
  world.SetContactHandler([&](const TriggerContact& c) {
    EXPECT_EQ(c.trigger, trigger);
    EXPECT_EQ(c.other, ground);
    ++enters;
  });
  for (int i = 0; i < 40; ++i) world.Step();
  EXPECT_EQ(enters, 1);
  // A trigger never blocks: the body fell into the ground and on.
  EXPECT_LT(world.BodyPose(body).position.y, -0.5f);
}

TEST(Triggers, HandlerMayRemoveWhatItTouches) {
  PhysicsWorld world;
  std::vector<ColliderId> walls;
  for (int i = 0; i < 3; ++i) walls.push_back(world.AddCollider(Box({float(i) * 0.2f, 0, 0}, {0.5f, 1, 1})));
  ColliderDesc probe = Sphere({0.2f, 0, 0}, 0.5f);
  probe.trigger = true;
  world.AddCollider(probe);
  int calls = 0;
  world.SetContactHandler([&](const TriggerContact&) {
    ++calls;
    for (ColliderId w : walls) world.RemoveCollider(w);  // the others' contacts go stale
  });
  world.Step();
  EXPECT_EQ(world.last_contacts().size(), 3u);
  EXPECT_EQ(calls, 1);
  world.Step();
  EXPECT_EQ(calls, 1);
}

// --- rigid bodies ----------------------------------------------------------------------

TEST(Bodies, ThrownCarRisesAndMovesForwardInOneStep) {
  PhysicsWorld world;
  world.AddCollider(Box({0, -0.5f, 0}, {50, 1, 50}));
  const ColliderId car = world.AddCollider(Box({0, 0.75f, 0}, {2, 1.5f, 4}));
  const Quat yaw = EulerToQuat({0, 30, 0});
  const BodyId body = world.AddBody(BodyDesc{.mass = 10, .pose = {{0, 0.76f, 0}, yaw}});
  ASSERT_TRUE(world.AttachCollider(car, body, {0, 0, 0}, QuatIdentity()));
  const Vec3 start = world.BodyPose(body).position;
  const Vec3 up = Up(yaw), forward = Forward(yaw);
  world.AddForceAtPosition(body, up * 5000.0f, start);
  world.AddForceAtPosition(body, forward * 10000.0f, start);
  world.Step();
  const Vec3 moved = world.BodyPose(body).position - start;
  const float dt = PhysicsWorld::kFixedStep;
  // One semi-implicit Euler step: v = (F / m + g) dt, x = v dt.
  EXPECT_NEAR(world.BodyVelocity(body).y, (500.0f - 9.81f) * dt, 1e-3f);
  EXPECT_NEAR(glm::dot(world.BodyVelocity(body), forward), 1000.0f * dt, 1e-2f);
  EXPECT_GT(moved.y, 0.15f);
  EXPECT_GT(glm::dot(moved, forward), 0.3f);

  // Continuous forces act for one step only: afterwards gravity alone slows the rise.
  const float vy = world.BodyVelocity(body).y;
  world.Step();
  EXPECT_NEAR(world.BodyVelocity(body).y, vy - 9.81f * dt, 1e-3f);
  // The collider rides with the body.
  EXPECT_NEAR(world.ColliderPose(car).position.y, world.BodyPose(body).position.y, 1e-5f);
}

TEST(Bodies, ForceModesRelativeForceAndTorque) {
  PhysicsWorld world;
  // Each body on its own, 5 m apart, so no two touch and each velocity is its force alone.
  float x = 0;
  auto make = [&](Quat rotation = QuatIdentity()) {
    const BodyId b = world.AddBody(BodyDesc{.mass = 2, .use_gravity = false, .pose = {{x, 0, 0}, rotation}});
    x += 5;
    world.AttachCollider(world.AddCollider(Sphere({}, 0.5f)), b, {}, QuatIdentity());
    return b;
  };
  const BodyId impulse = make();
  world.AddForce(impulse, {0, 0, 4}, ForceMode::Impulse);
  EXPECT_NEAR(world.BodyVelocity(impulse).z, 2.0f, 1e-5f);  // at once, before any step

  const BodyId change = make();
  world.AddForce(change, {3, 0, 0}, ForceMode::VelocityChange);
  EXPECT_NEAR(world.BodyVelocity(change).x, 3.0f, 1e-5f);

  const BodyId relative = make(EulerToQuat({0, 90, 0}));  // its forward is world +x
  world.AddRelativeForce(relative, {0, 0, 100});
  const BodyId spun = make();
  world.AddTorque(spun, {0, 5, 0});
  const BodyId off_centre = make();
  world.AddForceAtPosition(off_centre, {0, 0, 100}, world.BodyPose(off_centre).position + Vec3(1, 0, 0));
  world.Step();
  EXPECT_NEAR(world.BodyVelocity(relative).x, 100.0f / 2 * 0.02f, 1e-4f);
  EXPECT_NEAR(world.BodyVelocity(relative).z, 0.0f, 1e-4f);
  EXPECT_GT(world.BodyAngularVelocity(spun).y, 0.0f);
  EXPECT_GT(glm::length(world.BodyAngularVelocity(off_centre)), 0.0f);
  EXPECT_NEAR(world.BodyVelocity(off_centre).z, 1.0f, 1e-4f);
  // No gravity: nothing fell.
  EXPECT_NEAR(world.BodyPose(impulse).position.y, 0.0f, 1e-6f);
}

TEST(Bodies, FallsOntoGroundAndRestsThere) {
  PhysicsWorld world;
  world.AddCollider(Box({0, -0.5f, 0}, {50, 1, 50}));
  const BodyId body = world.AddBody(BodyDesc{.mass = 10, .pose = {{0, 3, 0}}});
  const ColliderId box = world.AddCollider(Box({}, {1, 1, 1}));
  world.AttachCollider(box, body, {}, QuatIdentity());
  for (int i = 0; i < 150; ++i) world.Step();
  EXPECT_NEAR(world.BodyPose(body).position.y, 0.5f, 0.05f);
  EXPECT_EQ(world.Raycast({0, 10, 0}, {0, -1, 0}, 100)->body, body);

  // Removing the body leaves its collider standing where it came to rest.
  world.RemoveBody(body);
  EXPECT_FALSE(world.ColliderBody(box));
  const auto hit = world.Raycast({0, 10, 0}, {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, box);
  EXPECT_NEAR(hit->distance, 9.0f, 0.06f);
}

TEST(Bodies, MoreRestingBodiesThanThePairPoolsHoldAllComeToRest) {
  // 300 boxes on the ground are 300 touching pairs, past the pools the world keeps
  // ready: the pairs beyond them must collide just the same.
  PhysicsWorld world;
  world.AddCollider(Box({0, -0.5f, 0}, {100, 1, 100}));
  std::vector<BodyId> bodies;
  for (int x = 0; x < 20; ++x) {
    for (int z = 0; z < 15; ++z) {
      const BodyId body = world.AddBody(BodyDesc{.mass = 1, .pose = {{x * 2.0f - 20, 1, z * 2.0f - 15}}});
      world.AttachCollider(world.AddCollider(Box({}, {1, 1, 1})), body, {}, QuatIdentity());
      bodies.push_back(body);
    }
  }
  for (int i = 0; i < 90; ++i) world.Step();
  int resting = 0;
  for (BodyId body : bodies) resting += std::abs(world.BodyPose(body).position.y - 0.5f) < 0.05f ? 1 : 0;
  EXPECT_EQ(resting, static_cast<int>(bodies.size()));
}

TEST(Bodies, BadMassAndMeshOnBodyAreRefused) {
  PhysicsWorld world;
  LogCapture capture;
  EXPECT_FALSE(world.AddBody(BodyDesc{.mass = 0}));
  EXPECT_FALSE(world.AddBody(BodyDesc{.mass = std::nanf("")}));
  const BodyId body = world.AddBody(BodyDesc{.mass = 1});
  ColliderDesc mesh;
  mesh.shape = MeshShape{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}};
  EXPECT_FALSE(world.AttachCollider(world.AddCollider(mesh), body, {}, QuatIdentity()));
  EXPECT_EQ(capture.lines.size(), 3u);
}

// --- characters ------------------------------------------------------------------------

TEST(Character, SettlesOnTheGroundAndIsBlockedByWalls) {
  PhysicsWorld world;
  world.AddCollider(Box({0, -0.5f, 0}, {50, 1, 50}));
  world.AddCollider(Box({3, 1, 0}, {1, 4, 10}));  // a wall at x 2.5..3.5
  const CharacterId ch = world.AddCharacter(CharacterDesc{.radius = 0.4f, .height = 1.8f,
                                                          .center = {0, 0.9f, 0},
                                                          .position = {0, 2, 0}});
  ASSERT_TRUE(ch);
  EXPECT_FALSE(world.CharacterGrounded(ch));
  float vy = 0;
  for (int i = 0; i < 100; ++i) {
    if (!world.CharacterGrounded(ch)) vy -= 20.0f * 0.02f;
    world.MoveCharacter(ch, {0, vy * 0.02f, 0});
  }
  EXPECT_TRUE(world.CharacterGrounded(ch));
  EXPECT_NEAR(world.CharacterPosition(ch).y, 0.0f, 0.05f);

  // Walking into the wall stops a radius (and a skin) short of it.
  MoveFlags flags;
  for (int i = 0; i < 20; ++i) flags = world.MoveCharacter(ch, {0.5f, -0.01f, 0});
  EXPECT_TRUE(flags.sides);
  EXPECT_NEAR(world.CharacterPosition(ch).x, 2.5f - 0.4f, 0.05f);
  EXPECT_TRUE(world.CharacterGrounded(ch));

  // Rays see the capsule.
  const auto hit = world.Raycast(world.CharacterPosition(ch) + Vec3(0, 5, 0), {0, -1, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, world.CharacterCollider(ch));
  EXPECT_NEAR(hit->distance, 5 - 1.8f, 1e-3f);
}

TEST(Character, SwitchedOffItNeitherMovesNorCollides) {
  PhysicsWorld world;
  world.AddCollider(Box({0, -0.5f, 0}, {50, 1, 50}));
  const CharacterId ch = world.AddCharacter(CharacterDesc{.center = {0, 1, 0}, .position = {0, 0.05f, 0}});
  world.MoveCharacter(ch, {0, -0.1f, 0});
  ASSERT_TRUE(world.CharacterGrounded(ch));
  world.SetCharacterEnabled(ch, false);
  const Vec3 before = world.CharacterPosition(ch);
  const MoveFlags flags = world.MoveCharacter(ch, {1, -1, 0});
  EXPECT_FALSE(flags.below || flags.sides || flags.above);
  EXPECT_EQ(world.CharacterPosition(ch), before);
  EXPECT_FALSE(world.CharacterGrounded(ch));
  EXPECT_FALSE(world.Raycast({0, 5, 0}, {0, -1, 0}, 4));  // its capsule is out of the world
  world.SetCharacterEnabled(ch, true);
  EXPECT_TRUE(world.Raycast({0, 5, 0}, {0, -1, 0}, 4));
}

}  // namespace
}  // namespace vantage::physics
