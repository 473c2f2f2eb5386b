// Cars on the range: spawn points and their random picks, wheels, escape, and the game's
// real car templates shot as traffic, as a police car, as the last target and twice.
#include "tests/game/weapon/weapon_range.h"

#include <set>

#include "engine/nav/waypoint_mover.h"
#include "engine/physics/physics_components.h"
#include "game/characters/vehicle_creator.h"
#include "game/characters/vehicle_movement_handler.h"

namespace vantage::testing {
namespace {

using game::GameManager;
using game::StaticVariables;
using game::VehicleCreator;
using game::VehicleMovementHandler;

// The range's ground is at height 0; the rifle stands 10 above it at the origin.
constexpr float kLaneZ = 25;

class VehicleTest : public WeaponRange {
 protected:
  WaypointPath& Lane(std::initializer_list<Vec3> points) {
    Entity& lane = engine().CreateEntity("Lane");
    auto* path = lane.Add<WaypointPath>();
    int i = 0;
    for (const Vec3& p : points) engine().CreateEntity("P" + std::to_string(i++), &lane).set_position(p);
    return *path;
  }
  WaypointPath& CrossingLane() { return Lane({Vec3(-30, 0, kLaneZ), Vec3(60, 0, kLaneZ)}); }
  void OnlyCars(std::initializer_list<const char*> templates) {
    GameManager::_instance->mg_AICars.clear();
    for (const char* t : templates) GameManager::_instance->mg_AICars.push_back(engine().LoadTemplate(t));
  }
  // A spawn point made inactive, given its fields, then activated as level content is.
  VehicleCreator& SpawnPoint(WaypointPath& path, float delay) {
    Entity& e = engine().CreateEntity("VehicleSpawn" + std::to_string(++spawn_points_));
    e.SetActive(false);
    auto* c = e.Add<VehicleCreator>();
    c->_PathForVehicle = &path;
    c->_fDelayToCreate = delay;
    e.SetActive(true);
    return *c;
  }
  // A car of `templ` driving `path` at `speed`, as a spawn point would send it.
  Entity& Drive(const char* templ, WaypointPath& path, float speed = 14) {
    Entity* car = engine().Instantiate(engine().LoadTemplate(templ), path.Points().front(), QuatIdentity());
    EXPECT_NE(car, nullptr) << templ;
    auto* mover = car->Get<WaypointMover>();
    mover->SetPath(&path);
    mover->speed = speed;
    mover->StartMove();
    return *car;
  }
  int spawn_points_ = 0;
  static VehicleMovementHandler& Vehicle(Entity& car) { return *car.Get<VehicleMovementHandler>(); }
  static WaypointMover& Mover(Entity& car) { return *car.Get<WaypointMover>(); }
  // Rotation of `wheel` since `before`, in degrees about its own x axis.
  static float TurnedDegrees(const Quat& before, const Entity& wheel) {
    const Quat d = glm::inverse(before) * wheel.local_rotation();
    return 2 * std::atan2(d.x, d.w) * kRadToDeg;
  }
  // Holds the car while the view turns onto it, then lets it drive on into the shot.
  void ShootAt(Entity& car) {
    resolver().inaccuracy = 0;
    rifle().DelayForShoot = 0.1f;
    Mover(car).Stop();
    ZoomIn();
    AimAt(car.position() + Vec3(0, 0.8f, 0));
    Mover(car).Resume();
    PressFire();
  }
  int CountLogged(const std::string& part) const {
    int n = 0;
    for (const auto& l : log_) n += l.find(part) != std::string::npos;
    return n;
  }
};

TEST_F(VehicleTest, ASpawnPointSendsOneRandomCarDownItsPathAfterItsDelay) {
  StartRange();
  WaypointPath& lane = CrossingLane();
  OnlyCars({"vehicles/saloon"});
  // A delay of 0 spawns in the first frame after activation, on the path's first point.
  VehicleCreator& now = SpawnPoint(lane, 0);
  EXPECT_EQ(now.vehicle(), nullptr);
  Frames(1);
  ASSERT_NE(now.vehicle(), nullptr);
  EXPECT_LT(glm::distance(now.vehicle()->position(), lane.Points().front()), 0.5f);
  EXPECT_TRUE(Mover(*now.vehicle()).moving());
  EXPECT_NEAR(now.vehicle()->forward().x, 1, 1e-4);  // facing down the path

  VehicleCreator& later = SpawnPoint(lane, 1.5f);
  Seconds(1.4f);
  EXPECT_EQ(later.vehicle(), nullptr);
  Seconds(0.2f);
  ASSERT_NE(later.vehicle(), nullptr);
  Frames(60);
  // One car each: a spawn point creates once.
  int cars = 0;
  engine().ForEachEntity([&](Entity& e) { cars += e.Get<VehicleMovementHandler>() != nullptr; });
  EXPECT_EQ(cars, 2);
}

TEST_F(VehicleTest, CarsOfOneTemplateDriveAtEachWholeSpeedFrom13To16AndTemplatesArePickedAtRandom) {
  StartRange();
  WaypointPath& lane = CrossingLane();
  OnlyCars({"vehicles/saloon", "vehicles/taxi"});
  std::vector<VehicleCreator*> points;
  for (int i = 0; i < 40; ++i) points.push_back(&SpawnPoint(lane, 0));
  Frames(1);
  std::set<float> speeds;
  std::set<std::string> templates;
  std::set<float> saloon_speeds;
  for (VehicleCreator* p : points) {
    ASSERT_NE(p->vehicle(), nullptr);
    const float speed = Mover(*p->vehicle()).speed;
    speeds.insert(speed);
    const std::string& t = Vehicle(*p->vehicle()).template_path();
    templates.insert(t);
    if (t.find("saloon") != std::string::npos) saloon_speeds.insert(speed);
  }
  EXPECT_EQ(speeds, (std::set<float>{13, 14, 15, 16}));
  EXPECT_EQ(templates.size(), 2u);
  EXPECT_GE(saloon_speeds.size(), 2u);
}

TEST_F(VehicleTest, WheelsTurnAtTheSameRateWhateverTheSpeed) {
  StartRange();
  WaypointPath& lane = Lane({Vec3(-300, 0, kLaneZ), Vec3(300, 0, kLaneZ)});
  for (float speed : {0.0f, 13.0f, 16.0f}) {
    SCOPED_TRACE(speed);
    Entity& car = Drive("vehicles/van", lane, speed);
    const auto& wheels = Vehicle(car)._Wheels;
    ASSERT_EQ(wheels.size(), 4u);
    std::vector<Quat> before;
    for (const EntityRef& w : wheels) before.push_back(w->local_rotation());
    Seconds(0.5f);
    for (std::size_t i = 0; i < wheels.size(); ++i) EXPECT_NEAR(TurnedDegrees(before[i], *wheels[i]), 125, 0.5f) << i;
    engine().Destroy(car);
    Frames(1);
  }
}

TEST_F(VehicleTest, AGetawayCarReachingItsEscapePointFailsTheLevelAndTrafficLeavesAtThePathsEnd) {
  StartRange();
  WaypointPath& lane = Lane({Vec3(-20, 0, kLaneZ), Vec3(20, 0, kLaneZ)});
  Entity& saloon = Drive("vehicles/saloon", lane, 16);
  Entity& getaway = Drive("vehicles/target_car", lane, 13);
  const EntityHandle saloon_handle = saloon.handle();
  auto& lines = CaptureLog();
  Seconds(40 / 16.0f + 0.1f);
  // Ordinary traffic has left the street; it never fails a level.
  EXPECT_FALSE(engine().Alive(saloon_handle));
  EXPECT_FALSE(Logged("ShowLevelFail"));
  EXPECT_EQ(StaticVariables::str_DeathReason, "");
  // The car leaves the street in the frame it arrives, so it is last seen a frame's drive
  // (13 units a second) short of its escape point.
  const EntityHandle getaway_handle = getaway.handle();
  Vec3 last_seen = getaway.position();
  ASSERT_TRUE(FramesUntil(
      [&] {
        if (const Entity* car = engine().Resolve(getaway_handle)) last_seen = car->position();
        return Logged("ShowLevelFail");
      },
      60));
  EXPECT_EQ(StaticVariables::str_DeathReason, "Enemy Escaped..!!");
  EXPECT_LT(glm::distance(last_seen, Vec3(20, 0, kLaneZ)), 13.0f / 60.0f + 0.01f);
  lines.clear();
}

TEST_F(VehicleTest, APoliceCarShotIsThrownBurnsComesToRestAndFailsTheLevelTwoSecondsLater) {
  StartRange();
  WaypointPath& lane = Lane({Vec3(-60, 0, kLaneZ), Vec3(60, 0, kLaneZ)});
  Entity& police = Drive("vehicles/police_car", lane, 13);
  Seconds(1.5f);  // far enough up the range to land and slide on its ground
  ASSERT_TRUE(Mover(police).moving());
  const Quat driving = police.rotation();
  auto& lines = CaptureLog();
  ShootAt(police);
  ASSERT_NE(police.Get<Rigidbody>(), nullptr);
  EXPECT_FLOAT_EQ(police.Get<Rigidbody>()->mass, 10);
  EXPECT_FALSE(Mover(police).moving());
  EXPECT_TRUE(Vehicle(police).burning());
  EXPECT_TRUE(Logged("SHooting CAR"));
  EXPECT_EQ(StaticVariables::str_DeathReason, "You Shot Police..!!");
  Seconds(1.9f);
  EXPECT_FALSE(Logged("ShowLevelFail"));
  EXPECT_GT(police.position().y, 1.0f);  // up in the air
  Seconds(0.2f);
  EXPECT_TRUE(Logged("ShowLevelFail"));
  // It lands, tumbles and comes to rest on the ground, still burning.
  float turned = 0;
  for (int i = 0; i < 12 * 60; ++i) {
    Frames(1);
    turned = std::max(turned, 2 * std::acos(std::min(1.0f, std::abs(glm::dot(driving, police.rotation())))) * kRadToDeg);
  }
  EXPECT_GT(turned, 20.0f);
  EXPECT_LT(glm::length(police.Get<Rigidbody>()->velocity()), 0.2f);
  EXPECT_LT(police.position().y, 2.5f);
  EXPECT_GT(police.position().y, -0.2f);
  EXPECT_TRUE(Vehicle(police).burning());
  EXPECT_TRUE(engine().Alive(police.handle()));  // a shot car is not removed with traffic
  lines.clear();
}

TEST_F(VehicleTest, TheLastTargetCarShotHaltsTrafficIsFollowedAndWinsFourSecondsAfterArrival) {
  StartRange();
  WaypointPath& lane = Lane({Vec3(-60, 0, kLaneZ), Vec3(60, 0, kLaneZ)});
  WaypointPath& far_lane = Lane({Vec3(60, 0, kLaneZ + 10), Vec3(-60, 0, kLaneZ + 10)});
  Entity& target = Drive("vehicles/target_car", lane, 13);
  Entity& taxi = Drive("vehicles/taxi", far_lane, 16);
  GameManager::_instance->mi_totalTargetToHit = 1;
  Seconds(4);
  auto& lines = CaptureLog();
  ShootAt(target);
  // The moment of the shot: every car stops, nothing is applied yet, the camera follows.
  EXPECT_FALSE(Mover(target).moving());
  EXPECT_FALSE(Mover(taxi).moving());
  EXPECT_EQ(target.Get<Rigidbody>(), nullptr);
  ASSERT_NE(game::CameraSmoothFollow::_instance, nullptr);
  EXPECT_TRUE(game::CameraSmoothFollow::_instance->is_following());
  Entity* bullet = rifle().bullet_to_follow();
  ASSERT_NE(bullet, nullptr);
  auto* control = bullet->Get<game::BulletControl>();
  ASSERT_TRUE(FramesUntil([&] { return control->arrived(); }, 600));
  EXPECT_NE(target.Get<Rigidbody>(), nullptr);
  EXPECT_TRUE(Vehicle(target).burning());
  EXPECT_EQ(GameManager::_instance->mi_totalTargetToHit, 0);
  EXPECT_FALSE(Mover(taxi).moving());
  Seconds(3.9f);
  EXPECT_FALSE(Logged("ShowLevelComplete"));
  Seconds(0.2f);
  EXPECT_TRUE(Logged("ShowLevelComplete"));
  EXPECT_FALSE(Logged("ShowLevelFail"));
  lines.clear();
}

TEST_F(VehicleTest, ATargetCarHitASecondTimeIsLeftUnchanged) {
  StartRange();
  WaypointPath& lane = Lane({Vec3(-60, 0, kLaneZ), Vec3(60, 0, kLaneZ)});
  Entity& target = Drive("vehicles/target_car", lane, 13);
  GameManager::_instance->mi_totalTargetToHit = 3;
  Seconds(1.5f);
  auto& lines = CaptureLog();
  ShootAt(target);
  ASSERT_NE(target.Get<Rigidbody>(), nullptr);
  EXPECT_EQ(GameManager::_instance->mi_totalTargetToHit, 2);
  // Once it has come to rest, hit it again.
  Seconds(1);
  ASSERT_TRUE(FramesUntil([&] { return glm::length(target.Get<Rigidbody>()->velocity()) < 0.05f; }, 15 * 60));
  const Vec3 rest = target.position();
  ASSERT_TRUE(FramesUntil([&] { return rifle().Is_ReadyShoot; }));
  AimAt(target.position() + Vec3(0, 0.3f, 0));
  PressFire();
  ASSERT_TRUE(resolver()._hit.has_value());
  EXPECT_TRUE(resolver()._hit->entity()->IsDescendantOf(target));
  Seconds(1);
  EXPECT_EQ(CountLogged("SHooting CAR"), 1);
  EXPECT_EQ(GameManager::_instance->mi_totalTargetToHit, 2);
  EXPECT_LT(glm::distance(target.position(), rest), 0.05f);  // no second throw
  Seconds(4);
  EXPECT_FALSE(Logged("ShowLevelComplete"));
  EXPECT_FALSE(Logged("ShowLevelFail"));
  lines.clear();
}

}  // namespace
}  // namespace vantage::testing
