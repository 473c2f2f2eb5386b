/*
 * Tests the crowd simulation directly on a baked mesh, without engine or entities. Each test
 * builds its own crowd, adds agents by position and parameters, gives them destinations, steps
 * time by hand and reads the state back through agent ids. The mesh is baked once per test suite
 * and shared, as no test changes it. A destination is only pending at first; the steps that follow
 * find the path and walk it.
 */
#include "engine/nav/nav_crowd.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/nav/nav_mesh.h"
#include "tests/engine/nav/nav_fixture.h"

namespace vantage {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

class NavCrowdTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once per suite, and the parameterised suite inherits it, so each of the
  // two bakes its own mesh. Ownership passes to the raw static pointer, and TearDownTestSuite
  // deletes it.
  static void SetUpTestSuite() {
    NavMeshResult r = BakeNavMesh(test::BlockFixture(), NavBakeSettings{});
    ASSERT_TRUE(r) << r.error;
    mesh_ = r.mesh.release();
  }
  static void TearDownTestSuite() {
    delete mesh_;
    mesh_ = nullptr;
  }
  // Steps until the agent arrives or `limit` seconds pass; returns the time taken.
  static float RunUntilArrived(NavCrowd& crowd, NavAgentId id, float limit, bool* touched_building = nullptr) {
    // A result of `limit` or more can mean that time ran out, so callers check HasArrived as well.
    // An agent that has already arrived gives 0 without a step. The touched flag is only ever set
    // to true; the caller must start it at false.
    float t = 0;
    while (t < limit && !crowd.HasArrived(id)) {
      crowd.Step(kFrame);
      t += kFrame;
      if (touched_building && test::InsideBuilding(crowd.Position(id), 0.05f)) *touched_building = true;
    }
    return t;
  }
  static NavMesh* mesh_;
};
NavMesh* NavCrowdTest::mesh_ = nullptr;

// Speed in metres per second, distance in metres.
struct ArrivalCase {
  float speed;
  float stopping_distance;
};
class NavCrowdArrival : public NavCrowdTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(NavCrowdArrival, WalksRoundTheBuildingAtItsSpeedAndStopsAtTheStoppingDistance) {
  const ArrivalCase c = GetParam();
  NavCrowd crowd(*mesh_);
  NavAgentParams params;
  params.speed = c.speed;
  params.stopping_distance = c.stopping_distance;
  const Vec3 start(-12, 0, 0), goal(12, 0, 0);
  const NavAgentId id = crowd.Add(start, params);
  ASSERT_TRUE(id.Valid());
  ASSERT_TRUE(crowd.SetDestination(id, goal));
  // While the path is pending the agent must not count as arrived, or the loop below would end at
  // time 0.
  EXPECT_TRUE(crowd.PathPending(id));

  bool touched = false;
  const float t = RunUntilArrived(crowd, id, 60.0f, &touched);
  ASSERT_TRUE(crowd.HasArrived(id)) << "still " << crowd.RemainingDistance(id) << " m to go";
  EXPECT_FALSE(touched) << "walked through the building";

  // The distance really walked: the path round the building without the part the stopping distance
  // leaves over.
  const float path = *mesh_->PathLength(start, goal) - c.stopping_distance;
  const float ideal = path / c.speed;
  // Speeding up and braking cost a little; more than 10 % means the speed is not honoured.
  EXPECT_GT(t, ideal);
  EXPECT_LT(t, ideal * 1.1f + 0.5f) << "ideal " << ideal;

  EXPECT_LE(crowd.RemainingDistance(id), c.stopping_distance + 1e-4f);
  // It may overshoot the mark by one step's travel at most. For 3.5 m/s and a 1 m stop the
  // remaining distance lies between about 0.932 and 1.0001.
  EXPECT_GT(crowd.RemainingDistance(id), c.stopping_distance - c.speed * kFrame - 0.01f);
  // The straight distance can stand in for the path's because the last stretch to the goal is
  // unobstructed.
  EXPECT_NEAR(glm::length(crowd.Position(id) - goal), c.stopping_distance, c.speed * kFrame + 0.05f);
  // Arriving keeps the path and brings the velocity to exactly zero.
  EXPECT_TRUE(crowd.HasPath(id));
  EXPECT_FALSE(crowd.PathPending(id));
  EXPECT_EQ(crowd.Velocity(id), Vec3(0));

  // Standing at the end is stable.
  const Vec3 rest = crowd.Position(id);
  for (int i = 0; i < 30; ++i) crowd.Step(kFrame);
  EXPECT_LT(glm::length(crowd.Position(id) - rest), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, NavCrowdArrival,
                         ::testing::Values(ArrivalCase{2.5f, 0.0f}, ArrivalCase{7.0f, 0.0f}, ArrivalCase{3.5f, 1.0f}),
                         [](const auto& p) {
                           // Test names may hold only letters, digits and underscores, so tenths
                           // are written as whole numbers: 3.5 and 1.0 become "speed35_stop10".
                           return "speed" + std::to_string(static_cast<int>(p.param.speed * 10)) + "_stop" +
                                  std::to_string(static_cast<int>(p.param.stopping_distance * 10));
                         });

TEST_F(NavCrowdTest, StopFreezesAtOnceAndResumeContinuesThePath) {
  NavCrowd crowd(*mesh_);
  const NavAgentId id = crowd.Add(Vec3(-12, 0, -12), NavAgentParams{});
  ASSERT_TRUE(crowd.SetDestination(id, Vec3(12, 0, -12)));
  for (int i = 0; i < 60; ++i) crowd.Step(kFrame);
  const float remaining = crowd.RemainingDistance(id);
  // Makes sure the agent is really moving, or the freeze below would prove nothing.
  ASSERT_GT(glm::length(crowd.Velocity(id)), 1.0f);

  crowd.Stop(id);
  const Vec3 frozen = crowd.Position(id);
  for (int i = 0; i < 30; ++i) crowd.Step(kFrame);
  EXPECT_LT(glm::length(crowd.Position(id) - frozen), 1e-3f);
  EXPECT_EQ(crowd.Velocity(id), Vec3(0));
  EXPECT_TRUE(crowd.HasPath(id));
  // Standing still is not arriving: a stopped agent keeps its path and its remaining distance.
  EXPECT_FALSE(crowd.HasArrived(id));
  EXPECT_NEAR(crowd.RemainingDistance(id), remaining, 0.05f);

  crowd.Resume(id);
  RunUntilArrived(crowd, id, 30.0f);
  EXPECT_TRUE(crowd.HasArrived(id));
  EXPECT_LT(glm::length(crowd.Position(id) - Vec3(12, 0, -12)), 0.01f);
}

// Two people sent to one spot cannot both stand on it: the one that is held off as near as
// it can get has arrived too, or a route waiting for its arrival would wait for ever.
TEST_F(NavCrowdTest, AWalkerHeldOffItsPointByAnotherArrivesAsNearAsItCan) {
  NavCrowd crowd(*mesh_);
  const Vec3 spot(12, 0, -12);
  const NavAgentId first = crowd.Add(Vec3(-12, 0, -12), NavAgentParams{});
  const NavAgentId second = crowd.Add(Vec3(-12, 0, -14), NavAgentParams{});
  ASSERT_TRUE(crowd.SetDestination(first, spot));
  // The first walker has to be at rest on the spot before the second sets out, so it is clear
  // which one is held off.
  RunUntilArrived(crowd, first, 30.0f);
  ASSERT_TRUE(crowd.HasArrived(first));
  ASSERT_TRUE(crowd.SetDestination(second, spot));
  const float took = RunUntilArrived(crowd, second, 30.0f);
  EXPECT_TRUE(crowd.HasArrived(second)) << "held off at " << glm::distance(crowd.Position(second), spot) << " m";
  // Well under the 30 s limit, so the arrival is not a matter of the loop running out.
  EXPECT_LT(took, 20.0f);
  EXPECT_LT(glm::distance(crowd.Position(second), spot), 1.5f);
  EXPECT_EQ(crowd.Velocity(second), Vec3(0));
}

TEST_F(NavCrowdTest, ZeroTimeChangesNothing) {
  NavCrowd crowd(*mesh_);
  const NavAgentId id = crowd.Add(Vec3(-12, 0, 10), NavAgentParams{});
  ASSERT_TRUE(crowd.SetDestination(id, Vec3(12, 0, 10)));
  for (int i = 0; i < 20; ++i) crowd.Step(kFrame);
  const Vec3 p = crowd.Position(id), v = crowd.Velocity(id);
  // A step of zero length must not divide by the time or brake the agent: position and velocity
  // stay exactly equal, unlike after Stop, which zeroes the velocity.
  for (int i = 0; i < 20; ++i) crowd.Step(0);
  EXPECT_EQ(crowd.Position(id), p);
  EXPECT_EQ(crowd.Velocity(id), v);
}

TEST_F(NavCrowdTest, HeadingTurnsTowardsTheMotionAtTheAngularSpeed) {
  NavCrowd crowd(*mesh_);
  NavAgentParams params;
  params.angular_speed = 90;
  // Facing +z, sent along -x: the heading must swing to -90 at no more than 90 deg/s.
  const NavAgentId id = crowd.Add(Vec3(12, 0, 12), params, 0);
  ASSERT_TRUE(crowd.SetDestination(id, Vec3(-12, 0, 12)));
  float previous = crowd.Heading(id);
  // 90 steps are 1.5 s; a quarter turn at 90 degrees per second takes 1 s, which leaves half a
  // second to settle.
  for (int i = 0; i < 90; ++i) {
    crowd.Step(kFrame);
    // At most 1.5 degrees per step. The difference is wrapped so that a heading crossing from 180
    // to -180 doesn't read as a full turn.
    EXPECT_LE(std::abs(WrapAngle180(crowd.Heading(id) - previous)), 90 * kFrame + 1e-3f);
    previous = crowd.Heading(id);
  }
  EXPECT_NEAR(crowd.Heading(id), -90, 1.0f);
}

TEST_F(NavCrowdTest, IdsOfRemovedAgentsReadAsEmpty) {
  NavCrowd crowd(*mesh_);
  EXPECT_FALSE(crowd.Add(Vec3(0, 3, 0), NavAgentParams{}).Valid()) << "inside the building is off the mesh";
  const NavAgentId first = crowd.Add(Vec3(-12, 0, 0), NavAgentParams{});
  ASSERT_TRUE(first.Valid());
  EXPECT_FALSE(crowd.SetDestination(first, Vec3(100, 0, 100))) << "no mesh near the target";
  crowd.Remove(first);
  const NavAgentId second = crowd.Add(Vec3(12, 0, 0), NavAgentParams{});
  // The slot is used again, yet the old id must not reach the new agent, so an id has to hold more
  // than its slot. A stale id reads as position zero, not as the newcomer's (12, 0, 0).
  EXPECT_EQ(second.slot, first.slot);
  EXPECT_FALSE(crowd.Contains(first));
  EXPECT_FALSE(crowd.SetDestination(first, Vec3(12, 0, 12)));
  EXPECT_EQ(crowd.Position(first), Vec3(0));
  EXPECT_EQ(crowd.AgentCount(), 1);
}

TEST_F(NavCrowdTest, WarpDropsThePathAndPlacesTheAgentOnTheMesh) {
  NavCrowd crowd(*mesh_);
  const NavAgentId id = crowd.Add(Vec3(-12, 0, 0), NavAgentParams{});
  ASSERT_TRUE(crowd.SetDestination(id, Vec3(12, 0, 0)));
  crowd.Step(kFrame);
  // The point is 1 m above the ground; the check at the end expects the agent near height 0, so
  // Warp puts it on the surface.
  ASSERT_TRUE(crowd.Warp(id, Vec3(10, 1, 10)));
  EXPECT_NEAR(crowd.Position(id).x, 10, 1e-3f);
  EXPECT_FALSE(crowd.HasPath(id));
  // With the path gone, the agent must stay here and not set off for its old goal.
  for (int i = 0; i < 30; ++i) crowd.Step(kFrame);
  EXPECT_LT(glm::length(crowd.Position(id) - Vec3(10, 0, 10)), 0.05f);
}

}  // namespace
}  // namespace vantage
