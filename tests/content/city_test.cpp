// The four city scenes as the game loads them: every level's vantage point stands on a
// roof and overlooks walkable street, the baked navigation mesh belongs to the scene and
// connects its far corners, scenery is plain "Untagged" scenery to a shot, and a scripted
// ten seconds of people, traffic and a falling crate come out the same twice.
#include "game/characters/ai_handler.h"
#include "game/characters/police_controller.h"
#include "game/characters/vehicle_movement_handler.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "engine/nav/nav_components.h"
#include "engine/nav/waypoint_mover.h"
#include "engine/physics/physics_components.h"
#include "engine/render/render_components.h"

namespace vantage::testing {
namespace {

const char* const kCities[] = {"City01_Baking", "City02_Final", "City03_Final", "City04_Final"};

std::unique_ptr<GameApp> LoadCity(const std::string& scene, std::uint64_t seed = 1) {
  AppOptions options;
  options.memory_save = true;
  options.seed = seed;
  auto app = std::make_unique<GameApp>(options);
  std::string error;
  EXPECT_TRUE(app->Start(error)) << error;
  EXPECT_TRUE(app->engine().LoadFirstScene(scene)) << app->engine().content_error();
  EXPECT_EQ(app->engine().content_error(), "") << scene;
  // Colliders take their poses before the first physics step.
  app->Step();
  return app;
}

std::vector<Entity*> PlayerPoints(Engine& engine) {
  std::vector<Entity*> points;
  Entity* levels = engine.FindEntity("Levels");
  if (!levels) return points;
  for (Entity* level : levels->children())
    for (Entity* child : level->children())
      if (child->name() == "PlayerPoint") points.push_back(child);
  return points;
}

// The middle of the top of every pavement strip, in scene order.
std::vector<Vec3> PavementTops(Engine& engine) {
  std::vector<Vec3> tops;
  engine.ForEachEntity([&](Entity& e) {
    if (e.Get<NavWalkable>() && e.name().starts_with("Pavement")) tops.push_back(e.position() + Vec3(0, 0.15f, 0));
  });
  return tops;
}

bool IsWalkableGround(const Entity* e) {
  for (; e; e = e->parent())
    if (e->Get<NavWalkable>()) return true;
  return false;
}

class CityTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CityTest, LoadsWithItsWorldCameraSunAndTraffic) {
  auto app = LoadCity(GetParam());
  Engine& engine = app->engine();
  const PhysicsSystem& physics = engine.Service<PhysicsSystem>();
  EXPECT_EQ(app->failure(), "");
  ASSERT_NE(engine.FindEntity("World"), nullptr);
  Entity* camera = engine.FindEntity("MainCamera");
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(camera->Get<Camera>(), nullptr);
  EXPECT_TRUE(camera->Get<Camera>()->main);
  EXPECT_NE(engine.FindComponent<Light>(), nullptr);
  const std::vector<Entity*> points = PlayerPoints(engine);
  ASSERT_FALSE(points.empty());
  EXPECT_LT(glm::distance(camera->position(), points.front()->position()), 0.01f);

  int paths = 0;
  // The lanes of the level being played (every level carries its city's traffic).
  for (WaypointPath* path : engine.FindComponents<WaypointPath>()) {
    if (path->entity().name() != "TrafficPath") continue;
    ++paths;
    const std::vector<Vec3> p = path->Points();
    ASSERT_GE(p.size(), 2u) << path->entity().path();
    float length = 0;
    for (std::size_t i = 1; i < p.size(); ++i) length += glm::distance(p[i - 1], p[i]);
    EXPECT_GT(length, 150.0f) << path->entity().path() << " should cross the district";
    // The lane is clear road all the way: no building, parked car or lamp stands on it.
    for (std::size_t i = 1; i < p.size(); ++i) {
      const float segment = glm::distance(p[i - 1], p[i]);
      for (float t = 0; t < segment; t += 4) {
        const Vec3 at = glm::mix(p[i - 1], p[i], t / segment);
        const auto hit = physics.Raycast(at + Vec3(0, 6, 0), Vec3(0, -1, 0), 10);
        ASSERT_TRUE(hit.has_value()) << path->entity().path() << " leaves the ground at " << at.x << "," << at.z;
        EXPECT_LT(hit->point.y, 0.05f) << path->entity().path() << " runs into " << hit->entity()->path() << " at "
                                       << at.x << "," << at.z;
      }
    }
  }
  EXPECT_GE(paths, 2);
  EXPECT_LE(paths, 4);
}

TEST_P(CityTest, EveryVantagePointStandsOnARoofOverWalkableStreet) {
  auto app = LoadCity(GetParam());
  Engine& engine = app->engine();
  const PhysicsSystem& physics = engine.Service<PhysicsSystem>();
  const NavMesh* mesh = engine.Service<NavigationSystem>().mesh();
  ASSERT_NE(mesh, nullptr);
  const std::vector<Entity*> points = PlayerPoints(engine);
  ASSERT_GE(points.size(), 6u);
  for (Entity* point : points) {
    const std::string where = point->path();
    const Vec3 eye = point->position();
    // Low roofs count too: the view turns at most 30 degrees down, so a rifle of shallow zoom
    // needs a vantage point of a few storeys to see heads large enough nearby.
    EXPECT_GT(eye.y, 8.0f) << where << " is not up on a roof";
    const Vec3 pitch_yaw = point->euler();
    EXPECT_GE(pitch_yaw.x, 5.0f) << where << " should look slightly down";
    EXPECT_LE(pitch_yaw.x, 10.0f) << where;

    const auto roof = physics.Raycast(eye + Vec3(0, 0.05f, 0), Vec3(0, -1, 0), 10);
    ASSERT_TRUE(roof.has_value()) << where << " floats in the air";
    EXPECT_LE(roof->distance, 1.0f) << where << " is not standing on the roof under it";
    EXPECT_EQ(roof->entity()->tag(), "Untagged") << where;

    // Somewhere from straight ahead down to a steep look, the view meets walkable ground
    // (pavement, crossing, square) that the mesh covers, past its own roof and within a
    // rifle's range.
    bool sees_street = false;
    for (float pitch = pitch_yaw.x; pitch <= 60 && !sees_street; pitch += 2) {
      const Vec3 dir = Forward(EulerToQuat(Vec3(pitch, pitch_yaw.y, 0)));
      const auto hit = physics.Raycast(eye, dir, 200);
      if (!hit || hit->entity() == roof->entity()) continue;
      if (IsWalkableGround(hit->entity()) && mesh->NearestPoint(hit->point, Vec3(1, 1, 1)).has_value())
        sees_street = true;
    }
    EXPECT_TRUE(sees_street) << where << " overlooks no walkable street within 200 units";
  }
}

TEST_P(CityTest, SceneryCollidersAreUntaggedAndTheMeshConnectsFarPavements) {
  auto app = LoadCity(GetParam());
  Engine& engine = app->engine();
  int colliders = 0;
  engine.ForEachEntity([&](Entity& e) {
    if (!e.Get<BoxCollider>()) return;
    // People and cars in the city carry their own tags; the rule is for the scenery.
    if (e.GetInParent<game::PoliceController>() || e.GetInParent<game::AIHandler>() ||
        e.GetInParent<game::VehicleMovementHandler>())
      return;
    ++colliders;
    EXPECT_EQ(e.tag(), "Untagged") << e.path();
  });
  EXPECT_GT(colliders, 100);

  const NavMesh* mesh = engine.Service<NavigationSystem>().mesh();
  ASSERT_NE(mesh, nullptr);
  // Opposite corners of the district, on pavement near the edges.
  Vec3 a(0), b(0);
  float best = 0;
  const std::vector<Vec3> walkable = PavementTops(engine);
  ASSERT_GE(walkable.size(), 20u);
  for (const Vec3& p : walkable)
    for (const Vec3& q : walkable)
      if (float d = glm::distance(p, q); d > best && std::abs(p.x) < 120 && std::abs(q.x) < 120 &&
                                          std::abs(p.z) < 120 && std::abs(q.z) < 120) {
        best = d;
        a = p;
        b = q;
      }
  ASSERT_GT(best, 200.0f);
  const std::optional<float> length = mesh->PathLength(a, b);
  ASSERT_TRUE(length.has_value()) << "no walk from " << a.x << "," << a.z << " to " << b.x << "," << b.z;
  EXPECT_GE(*length, best - 1.0f);
  EXPECT_LT(*length, best * 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Cities, CityTest, ::testing::ValuesIn(kCities),
                         [](const ::testing::TestParamInfo<const char*>& param_info) { return std::string(param_info.param); });

// FNV-1a over the raw bytes of every entity's world position and rotation, in scene order.
std::uint64_t TransformHash(Engine& engine) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* data, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  };
  engine.ForEachEntity([&](Entity& e) {
    const Vec3 p = e.position();
    const Quat q = e.rotation();
    mix(&p, sizeof p);
    mix(&q, sizeof q);
  });
  return h;
}

// A city with people walking to far destinations, a car on a traffic path and a crate
// dropped on the street, run for ten seconds of play.
std::uint64_t ScriptedRun(std::uint64_t seed) {
  auto app = LoadCity("City02_Final", seed);
  Engine& engine = app->engine();
  const NavMesh* mesh = engine.Service<NavigationSystem>().mesh();
  if (!mesh) return 0;
  // People cross the district between pavements half the list apart.
  const std::vector<Vec3> pavements = PavementTops(engine);
  if (pavements.size() < 20) return 0;
  const std::size_t n = pavements.size();
  const Vec3 first_start = pavements[0];
  for (std::size_t i = 0; i < 6; ++i) {
    const Vec3 start = pavements[(i * 37) % n];
    const Vec3 goal = pavements[(i * 37 + n / 2) % n];
    Entity& person = engine.CreateEntity("Walker" + std::to_string(i));
    person.set_position(start);
    NavAgent* agent = person.Add<NavAgent>();
    EXPECT_TRUE(agent->Warp(start)) << i;
    EXPECT_TRUE(agent->SetDestination(goal)) << i;
  }
  WaypointPath* path = nullptr;
  for (WaypointPath* p : engine.FindComponents<WaypointPath>())
    if (p->entity().name() == "TrafficPath") path = path ? path : p;
  EXPECT_NE(path, nullptr);
  Entity& car = engine.CreateEntity("Car");
  WaypointMover* mover = car.Add<WaypointMover>();
  mover->SetPath(path);
  mover->speed = 14;
  mover->StartMove();
  Entity& crate = engine.CreateEntity("Crate");
  Entity* street = engine.FindEntity("Street05");
  EXPECT_NE(street, nullptr);
  crate.set_position((street ? street->position() : Vec3(0)) + Vec3(1, 12, 0));
  crate.set_euler(Vec3(20, 30, 10));
  crate.Add<BoxCollider>();
  crate.Add<Rigidbody>()->mass = 20;
  for (int i = 0; i < 600; ++i) app->Step();
  EXPECT_EQ(app->failure(), "");
  Entity* walker = engine.FindEntity("Walker0");
  EXPECT_GT(glm::distance(walker->position(), first_start), 10.0f) << "the people should be walking";
  EXPECT_LT(crate.position().y, 2.0f) << "the crate should have landed";
  EXPECT_GT(glm::distance(car.position(), path->Points().front()), 50.0f) << "the car should have driven on";
  return TransformHash(engine);
}

TEST(CityDeterminism, TheSameSeedGivesTheSameWorldAfterTenSeconds) {
  const std::uint64_t first = ScriptedRun(7);
  const std::uint64_t second = ScriptedRun(7);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace vantage::testing
