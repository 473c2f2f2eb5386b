// The bullet camera's timeline on the range, and flights that must end on their point.
#include "tests/game/weapon/weapon_range.h"

#include "engine/nav/waypoint_mover.h"
#include "engine/physics/physics_components.h"
#include "game/characters/vehicle_movement_handler.h"

namespace vantage::testing {
namespace {

using game::BulletControl;
using game::CameraSmoothFollow;
using game::GameManager;
using Mode = CameraSmoothFollow::eCameraMode;

class BulletCameraTest : public WeaponRange {
 protected:
  // The last target: a car ahead, so the shot at it is followed.
  Entity& TargetCar(const Vec3& position) {
    Entity& car = engine().CreateEntity("TargetVan");
    car.set_tag("target");
    car.set_position(position);
    mover_ = car.Add<WaypointMover>();
    car.Add<game::VehicleMovementHandler>()->isTarget = true;
    Entity& part = engine().CreateEntity("CarTargetShell", &car);
    part.set_tag("target");
    part.set_local_scale(Vec3(2, 1.5f, 4));
    part.Add<BoxCollider>();
    GameManager::_instance->mi_totalTargetToHit = 1;
    return car;
  }
  BulletControl* Projectile() {
    Entity* e = rifle().bullet_to_follow();
    return e ? e->Get<BulletControl>() : nullptr;
  }
  CameraSmoothFollow& follow() { return *CameraSmoothFollow::_instance; }
  WaypointMover* mover_ = nullptr;
};

TEST_F(BulletCameraTest, AFollowedShotCreepsChasesArrivesAndHandsTheViewBack) {
  StartRange();
  Entity& car = TargetCar(Vec3(0, 10, 28));
  resolver().inaccuracy = 0;
  rifle().DelayForShoot = 0.2f;
  // Traffic elsewhere in the street.
  Entity& lane = engine().CreateEntity("Lane");
  auto* path = lane.Add<WaypointPath>();
  engine().CreateEntity("P0", &lane).set_position(Vec3(30, 0, 0));
  engine().CreateEntity("P1", &lane).set_position(Vec3(30, 0, 500));
  Entity& bus = engine().CreateEntity("Bus");
  auto* traffic = bus.Add<WaypointMover>();
  traffic->SetPath(path);
  traffic->StartMove();
  ZoomIn();
  AimAt(car.position());
  ASSERT_TRUE(traffic->moving());
  auto& lines = CaptureLog();
  PressFire();
  EXPECT_FALSE(traffic->moving());  // the whole street freezes for the followed shot
  const double shot = engine().time().time;
  BulletControl* bullet = Projectile();
  ASSERT_NE(bullet, nullptr);
  Entity& projectile = bullet->entity();
  EntityHandle projectile_handle = projectile.handle();
  // Launch: attached to the rifle, creeping, the follow camera on and looking at it.
  EXPECT_EQ(projectile.parent(), rifle().BulletPosition->parent());
  EXPECT_TRUE(follow().is_following());
  EXPECT_EQ(follow().mMode, Mode::MoveCamera);
  EXPECT_TRUE(follow().Get<Camera>()->enabled());
  Seconds(0.9f);
  EXPECT_LT(bullet->current_speed(), 1.2f);
  const float crept = glm::distance(projectile.position(), rifle().BulletPosition->position());
  EXPECT_GT(crept, 0.05f);
  EXPECT_LT(crept, 0.6f);
  EXPECT_FALSE(rifle().Is_ReadyShoot);  // the shot delay no longer readies it
  // One second: detached and chased.
  Seconds(0.15f);
  EXPECT_EQ(projectile.parent(), nullptr);
  EXPECT_EQ(follow().mMode, Mode::CP3);
  ASSERT_TRUE(FramesUntil([&] { return bullet->arrived(); }, 600));
  const double arrival = engine().time().time;
  EXPECT_GT(arrival - shot, 1.0);
  EXPECT_EQ(follow().mMode, Mode::StaticCamera);
  EXPECT_EQ(follow().target.get(), car.FindChild("CarTargetShell"));
  EXPECT_NE(car.Get<Rigidbody>(), nullptr);  // the stored hit is applied on arrival
  EXPECT_EQ(GameManager::_instance->mi_totalTargetToHit, 0);
  EXPECT_FALSE(projectile.FindChild("BulletMesh")->active_self());
  // Arrived: neither moves nor spins.
  const Vec3 rest = projectile.position();
  Seconds(1);
  EXPECT_EQ(projectile.position(), rest);
  EXPECT_FALSE(rifle().Is_ReadyShoot);
  Seconds(1.95f);
  EXPECT_TRUE(follow().is_following());
  Seconds(0.1f);  // 3 s after arrival
  EXPECT_TRUE(rifle().Is_ReadyShoot);
  EXPECT_FALSE(rifle().is_bullet_moving());
  EXPECT_FALSE(follow().is_following());
  EXPECT_FALSE(follow().Get<Camera>()->enabled());
  EXPECT_TRUE(engine().Alive(projectile_handle));
  Seconds(0.12f);
  EXPECT_FALSE(engine().Alive(projectile_handle));
  // The level is won 4 s after arrival.
  Seconds(4 - 3.25f - 0.1f);
  EXPECT_FALSE(Logged("ShowLevelComplete"));
  Seconds(0.2f);
  EXPECT_TRUE(Logged("ShowLevelComplete"));
  lines.clear();
}

TEST_F(BulletCameraTest, ATriggerContactOnTheWayEndsTheFlightThere) {
  StartRange();
  Entity& car = TargetCar(Vec3(0, 10, 28));
  resolver().inaccuracy = 0;
  ZoomIn();
  AimAt(car.position());
  PressFire();
  BulletControl* bullet = Projectile();
  ASSERT_NE(bullet, nullptr);
  // Something steps into the line of fire after the shot.
  Entity& crate = engine().CreateEntity("PassingCrate");
  crate.set_position(Vec3(0, 10, 14));
  crate.set_local_scale(Vec3(3));
  crate.Add<BoxCollider>();
  ASSERT_TRUE(FramesUntil([&] { return bullet->arrived(); }, 600));
  EXPECT_LT(bullet->entity().position().z, 14.0f);
  EXPECT_EQ(follow().target.get(), &crate);
  EXPECT_NE(car.Get<Rigidbody>(), nullptr);  // still the stored hit that counts
}

TEST_F(BulletCameraTest, EveryFlightEndsOnItsPoint) {
  StartRange();
  struct Row { const char* what; Vec3 point; float speed; float start_speed; };
  for (const Row& row : {Row{"closer than the arrival distance", Vec3(0.1f, 0, 0.2f), 1.2f, 0},
                         Row{"faster than a step", Vec3(0, 0, 10), 1e6f, 0},
                         Row{"a step that lands beyond it", Vec3(3, 0, 4), 35, 300}}) {
    SCOPED_TRACE(row.what);
    Entity* copy = engine().Instantiate(rifle().Bullet, Vec3(0, 50, 0), QuatIdentity());
    ASSERT_NE(copy, nullptr);
    auto* bullet = copy->Get<BulletControl>();
    const Vec3 point = Vec3(0, 50, 0) + row.point;
    bullet->_posToMove = point;
    bullet->_speed = row.speed;
    bullet->isMoveBullet = true;
    if (row.start_speed > 0) {
      // Let it reach speed, then aim it at a point a fraction of one step away.
      bullet->_speed = row.start_speed;
      bullet->_posToMove = Vec3(0, 50, 1000);
      Seconds(2);
      bullet->_posToMove = copy->position() + Vec3(0, 0, 0.5f);
    }
    const Vec3 goal = bullet->_posToMove;
    ASSERT_TRUE(FramesUntil([&] { return bullet->arrived(); }, 3));
    EXPECT_LT(glm::distance(copy->position(), goal), BulletControl::kArrivalDistance);
    Seconds(3.2f);
  }
}

TEST_F(BulletCameraTest, OnlyTheChaseModeMovesTheFollowCamera) {
  StartRange();
  EXPECT_FALSE(follow().Get<Camera>()->enabled());  // the player's view draws until a shot is followed
  Entity& mark = engine().CreateEntity("Mark");
  mark.set_position(Vec3(5, 10, 20));
  for (int m = 0; m <= 8; ++m) {
    SCOPED_TRACE(m);
    follow().entity().set_position(Vec3(0, 12, 0));
    follow().SetCameraMovementStatus(true, &mark, static_cast<Mode>(m));
    const Vec3 placed = follow().entity().position();
    Frames(3);
    const bool chase = static_cast<Mode>(m) == Mode::CP3;
    EXPECT_EQ(glm::distance(follow().entity().position(), placed) > 1e-3f, chase);
    EXPECT_GT(glm::dot(follow().entity().forward(), glm::normalize(mark.position() - follow().entity().position())), 0.999f);
  }
  // The chase rides behind its target and drifts from its left to its right.
  follow().SetCameraMovementStatus(true, &mark, Mode::CP3);
  EXPECT_FLOAT_EQ(follow().right_left_offset(), -0.15f);
  Seconds(4);
  EXPECT_GT(follow().right_left_offset(), 0.1f);
  EXPECT_LT(glm::distance(follow().entity().position(), mark.position()), 0.3f);
  follow().SetCameraMovementStatus(false, nullptr, Mode::CP3);
  EXPECT_FALSE(follow().Get<Camera>()->enabled());
}

}  // namespace
}  // namespace vantage::testing
