// Shot resolution on the range: what a ray hits, the bullet-camera rule, cars and marks.
#include "tests/game/weapon/weapon_range.h"

#include "engine/nav/waypoint_mover.h"
#include "engine/physics/physics_components.h"
#include "game/characters/ai_handler.h"
#include "game/characters/vehicle_movement_handler.h"

namespace vantage::testing {
namespace {

using game::GameManager;
using game::StaticVariables;

// Adds targets of its own to the range: single boxes, and people built from a body with separate
// head and torso boxes, so that the collider a ray hits tells the zone.
class ShotTest : public WeaponRange {
 protected:
  Entity& Box(const std::string& name, const Vec3& position, const Vec3& scale, const std::string& tag,
              Entity* parent = nullptr) {
    Entity& e = engine().CreateEntity(name, parent);
    e.set_tag(tag);
    // Under a parent the position is an offset: a torso at 1.1 on a body at height 8.5 stands at
    // 9.6.
    if (parent) e.set_local_position(position);
    else e.set_position(position);
    e.set_local_scale(scale);
    e.Add<BoxCollider>();
    return e;
  }
  // A person standing at `position` with a head and a torso, tagged as a target.
  game::AIHandler& Person(const Vec3& position, int health) {
    Entity& body = engine().CreateEntity("Suspect");
    body.set_tag("target");
    body.set_position(position);
    Box("Head", Vec3(0, 1.7f, 0), Vec3(0.3f), "target", &body);
    Box("Torso", Vec3(0, 1.1f, 0), Vec3(0.5f, 0.8f, 0.3f), "target", &body);
    auto* person = body.Add<game::AIHandler>();
    person->_AIHealth = health;
    return *person;
  }
  int CountChildren(const Entity& e, const std::string& name) {
    int n = 0;
    // Counts direct children only; each comparison adds 1 or 0.
    for (const Entity* c : e.children()) n += c->name() == name;
    return n;
  }
};

// One point of health decides: 60 damage on 60 health is followed and on 61 it is not, and a
// headshot flips likewise between 90 and 91. With two targets left even a headshot on 60 health is
// not followed.
TEST_F(ShotTest, TheLastTargetsKillingShotIsFollowedByTheBulletCamera) {
  struct Row { const char* zone; int health; int targets_left; bool followed; };
  // Rifle 3 does 60 per shot, a headshot 90.
  for (const Row& row : {Row{"Torso", 60, 1, true}, Row{"Torso", 61, 1, false}, Row{"Head", 90, 1, true},
                         Row{"Head", 91, 1, false}, Row{"Head", 60, 2, false}}) {
    SCOPED_TRACE(std::string(row.zone) + " " + std::to_string(row.health) + " " + std::to_string(row.targets_left));
    StartRange(3);
    game::AIHandler& person = Person(Vec3(6, 8.5f, 30), row.health);
    GameManager::_instance->mi_totalTargetToHit = row.targets_left;
    // Without spread the ray goes exactly where the aim points, so it strikes the zone named in
    // the row.
    resolver().inaccuracy = 0;
    ZoomIn();
    AimAt(person.entity().FindChild(row.zone)->position());
    PressFire();
    ASSERT_TRUE(resolver()._hit.has_value());
    EXPECT_EQ(resolver()._hit->entity()->name(), row.zone);
    EXPECT_EQ(rifle().is_bullet_moving(), row.followed);
    ASSERT_NE(game::CameraSmoothFollow::_instance, nullptr);
    EXPECT_EQ(game::CameraSmoothFollow::_instance->is_following(), row.followed);
    // A followed shot waits for the projectile; any other is applied at once.
    EXPECT_EQ(person.is_dead(), !row.followed);
    if (row.followed) {
      // The death arrives with the projectile, so it is awaited for up to 600 frames, ten seconds,
      // instead of being expected at once.
      ASSERT_TRUE(FramesUntil([&] { return person.is_dead(); }, 600));
    }
  }
}

TEST_F(ShotTest, ScenerySmallBulletHoleScalesWithItsParent) {
  StartRange();
  Entity& sign = Box("Sign", Vec3(0, 10, 20), Vec3(2), "Untagged");
  resolver().inaccuracy = 0;
  ZoomIn();
  AimAt(sign.position());
  PressFire();
  Entity* hole = sign.FindChild("BulletShot");
  ASSERT_NE(hole, nullptr);
  // The sign is scaled by 2 and the hole by 4 of its own, which multiply to 8 in the world.
  EXPECT_NEAR(hole->lossy_scale().x, 8, 1e-4);
  EXPECT_NEAR(hole->up().z, -1, 1e-3);  // along the face's normal, toward the shooter
  EXPECT_NE(sign.FindChild("ImpactEffect"), nullptr);
}

TEST_F(ShotTest, EachRayOfAShotIsCastAndClassifiedOnItsOwn) {
  StartRange();
  // Wide enough to catch all three rays despite the spread, so each must leave its mark on this
  // one box.
  Entity& backstop = Box("Backstop", Vec3(0, 10, 25), Vec3(40, 40, 1), "Untagged");
  resolver().projectilecount = 3;
  resolver().inaccuracy = 0.05f;
  ZoomIn();
  AimAt(backstop.position());
  PressFire();
  std::vector<Vec3> points;
  for (const Entity* c : backstop.children())
    if (c->name() == "BulletShot") points.push_back(c->position());
  ASSERT_EQ(points.size(), 3u);
  // Separate points show that each ray gets its own direction; one direction shared by the whole
  // shot would put the marks on top of each other.
  EXPECT_GT(glm::distance(points[0], points[1]), 1e-3f);
  EXPECT_GT(glm::distance(points[1], points[2]), 1e-3f);
  EXPECT_EQ(CountChildren(backstop, "ImpactEffect"), 3);
}

TEST_F(ShotTest, AShotNonTargetCarIsThrownAndFailsTheLevelTwoSecondsLater) {
  StartRange();
  Entity& car = engine().CreateEntity("Van");
  car.set_position(Vec3(-4, 9, 30));
  car.Add<WaypointMover>();
  Entity& fire_effect = engine().CreateEntity("Flames", &car);
  fire_effect.SetActive(false);
  car.Add<game::VehicleMovementHandler>()->obj_FireEffct = &fire_effect;
  // The collider and its tag sit on a child, while the body, the fire and the throw are checked on
  // the car above it, so the hit has to find its way up from the part struck.
  Box("CarBody", Vec3(0, 0, 0), Vec3(2, 1.5f, 4), "civilians", &car);
  resolver().inaccuracy = 0;
  rifle().DelayForShoot = 0.1f;
  ZoomIn();
  AimAt(car.position());
  auto& lines = CaptureLog();
  PressFire();
  // The test never adds a Rigidbody to the car, so finding one shows that the shot did.
  ASSERT_NE(car.Get<Rigidbody>(), nullptr);
  EXPECT_FLOAT_EQ(car.Get<Rigidbody>()->mass, 10);
  EXPECT_TRUE(fire_effect.active_self());
  EXPECT_EQ(StaticVariables::str_DeathReason, "You Shot Police..!!");
  // The waits straddle the delay of two seconds: nothing is logged at 1.9 s, and the failure is
  // there at 2.1 s.
  Seconds(1.9f);
  EXPECT_FALSE(Logged("ShowLevelFail"));
  Seconds(0.2f);
  EXPECT_TRUE(Logged("ShowLevelFail"));
  EXPECT_GT(glm::length(car.Get<Rigidbody>()->velocity()), 0.5f);  // thrown
  lines.clear();
}

// The wall comes between the two people, so the marker must come back after hiding and then hide
// again; one that merely stayed off would fail.
TEST_F(ShotTest, TheAimMarkerHidesOverPeopleOnly) {
  StartRange();
  resolver().inaccuracy = 0;
  ZoomIn();
  Entity* marker = resolver().aim_marker();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->name(), "AimMarker");
  AimAt(Find("CivilianCrate").position());
  EXPECT_FALSE(marker->active_self());
  AimAt(Find("Wall").position());
  EXPECT_TRUE(marker->active_self());
  AimAt(Find("TargetCrate").position());
  EXPECT_FALSE(marker->active_self());
}

}  // namespace
}  // namespace vantage::testing
