/*
 * Drives cars along a short L-shaped road inside a real engine and checks position, heading and
 * the message sent at a chosen waypoint. MakePath builds the road from child entities, MakeCar
 * puts a mover and a message counter on a new entity, and Run advances the engine in 1/60 s
 * frames. A mover stays put until StartMove is called. The counter is reached by method name, so
 * the tests cover the binding as well as the motion.
 */
#include "engine/nav/waypoint_mover.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/nav/nav_components.h"

namespace vantage {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Stands in for the vehicle's own component: counts the escape message.
class EscapeCounter : public Component {
 public:
  // The bound name has to match the text MakeCar puts in message, letter for letter, or the count
  // would stay at zero.
  static void Bind(ClassBuilder<EscapeCounter>& c) { c.Method("VehicleReachedendPoint", &EscapeCounter::Reached); }
  void Reached() {
    ++count;
    at = entity().position();
  }
  int count = 0;
  Vec3 at{0};
};

class WaypointTest : public ::testing::Test {
 protected:
  WaypointTest() {
    RegisterNavComponents(registry_);
    registry_.Add<EscapeCounter>("EscapeCounter");
    engine_ = std::make_unique<Engine>(EngineConfig{}, registry_);
  }
  // An L-shaped road: 10 m along +x, then 10 m along +z.
  WaypointPath& MakePath() {
    Entity& road = engine_->CreateEntity("Road");
    road.set_position(Vec3(0, 0, 0));
    const Vec3 points[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
    // Points are numbered in the order they are created: 0 is the start, 1 the corner and 2 the
    // end, 20 m along the road.
    for (const Vec3& p : points) engine_->CreateEntity("Point", &road).set_position(p);
    return *road.Add<WaypointPath>();
  }
  WaypointMover& MakeCar(WaypointPath& path, float speed, int message_point) {
    Entity& car = engine_->CreateEntity("Car");
    // Parked well away from the road, so a jump to the first point, or its absence, shows up in
    // the position.
    car.set_position(Vec3(50, 0, 50));
    // Points at the newest car's counter only; a test with several cars must read it before making
    // the next one.
    counter_ = car.Add<EscapeCounter>();
    WaypointMover& m = *car.Add<WaypointMover>();
    m.SetPath(&path);
    m.speed = speed;
    m.message_point = message_point;
    m.message = "VehicleReachedendPoint";
    return m;
  }
  void Run(float seconds) {
    // Adding 0.5 rounds to the nearest frame, so a product just below a whole number does not lose
    // one.
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) engine_->Step(kFrame);
  }
  // Declared before engine_ and so destroyed after it, since the engine is built on this registry.
  Registry registry_;
  std::unique_ptr<Engine> engine_;
  EscapeCounter* counter_ = nullptr;
};

TEST_F(WaypointTest, DrivesThePathAtItsSpeedAndSendsTheMessageOnceAtItsPoint) {
  WaypointMover& car = MakeCar(MakePath(), 5, 1);
  car.StartMove();
  EXPECT_EQ(car.entity().position(), Vec3(0, 0, 0)) << "starts on the first point";
  Run(1.0f);
  EXPECT_NEAR(car.entity().position().x, 5, 1e-3f);
  EXPECT_NEAR(glm::dot(car.entity().forward(), Vec3(1, 0, 0)), 1, 1e-4f);
  EXPECT_EQ(counter_->count, 0);
  // 2.1 s at 5 m/s is 10.5 m, half a metre past the corner, so the message is out and the car
  // already faces +z.
  Run(1.1f);
  EXPECT_EQ(counter_->count, 1);
  EXPECT_LT(glm::length(counter_->at - Vec3(10, 0, 0)), 1e-3f) << "sent on arrival at point 1";
  EXPECT_NEAR(glm::dot(car.entity().forward(), Vec3(0, 0, 1)), 1, 1e-4f) << "turned onto the second leg";
  // By now 25.5 m would have been covered on a 20 m road; the car must stop exactly on the last
  // point.
  Run(3.0f);
  EXPECT_FALSE(car.moving());
  EXPECT_EQ(car.entity().position(), Vec3(10, 0, 10));
  EXPECT_EQ(counter_->count, 1);
}

TEST_F(WaypointTest, MessagePointsAreNeverSkipped) {
  struct Case {
    const char* name;
    float speed;
    int point;
  };
  // Fast enough to pass every point within one frame; the first and the last points.
  const Case cases[] = {{"past all in a frame", 5000, 1}, {"first point", 10, 0}, {"last point", 20, 2}};
  // At 5000 m/s one frame covers about 83 m, four times the road, so the mover has to handle the
  // points in between and not just where it ends up. Each round makes a new car, so its count
  // starts at zero.
  for (const Case& c : cases) {
    WaypointMover& car = MakeCar(MakePath(), c.speed, c.point);
    car.StartMove();
    Run(3.0f);
    EXPECT_EQ(counter_->count, 1) << c.name;
    EXPECT_EQ(car.entity().position(), Vec3(10, 0, 10)) << c.name;
  }
}

TEST_F(WaypointTest, StopAllHaltsEveryMoverAndResumeDrivesOn) {
  WaypointPath& road = MakePath();
  WaypointMover& a = MakeCar(road, 5, -1);
  WaypointMover& b = MakeCar(road, 8, -1);
  a.StartMove();
  b.StartMove();
  Run(0.5f);
  StopAllWaypointMovers(*engine_);
  const Vec3 pa = a.entity().position(), pb = b.entity().position();
  Run(1.0f);
  EXPECT_EQ(a.entity().position(), pa);
  EXPECT_EQ(b.entity().position(), pb);
  EXPECT_FALSE(a.moving());
  a.Resume();
  Run(0.5f);
  // 0.5 s at 5 m/s adds 2.5 m to the place where it stopped: Resume does not go back to the first
  // point, and it wakes this mover only.
  EXPECT_NEAR(a.entity().position().x, pa.x + 2.5f, 1e-3f);
  EXPECT_EQ(b.entity().position(), pb);
}

TEST_F(WaypointTest, GameTimeDrivesItAndADisabledMoverWaits) {
  WaypointMover& car = MakeCar(MakePath(), 5, -1);
  // Called by name, which also proves that StartMove is bound for scripts and messages.
  ASSERT_TRUE(car.CallMethod("StartMove"));
  engine_->set_time_scale(0);
  Run(1.0f);
  EXPECT_EQ(car.entity().position(), Vec3(0, 0, 0));
  engine_->set_time_scale(2);
  // Half a second at double time is one game second, hence 5 m.
  Run(0.5f);
  EXPECT_NEAR(car.entity().position().x, 5, 1e-3f);
  car.set_enabled(false);
  Run(0.5f);
  EXPECT_NEAR(car.entity().position().x, 5, 1e-3f);
}

TEST_F(WaypointTest, APathWithoutTwoPointsMovesNothing) {
  Entity& lone = engine_->CreateEntity("Lone");
  engine_->CreateEntity("Only", &lone).set_position(Vec3(3, 0, 3));
  WaypointMover& car = MakeCar(*lone.Add<WaypointPath>(), 5, 0);
  car.StartMove();
  EXPECT_FALSE(car.moving());
  car.SetPath(nullptr);
  car.StartMove();
  EXPECT_FALSE(car.moving());
  Run(0.5f);
  // Neither failed start may even place the car on the single point, or send the message for point
  // 0.
  EXPECT_EQ(car.entity().position(), Vec3(50, 0, 50));
  EXPECT_EQ(counter_->count, 0);
}

}  // namespace
}  // namespace vantage
