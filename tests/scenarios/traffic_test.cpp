// Traffic in the real cities: over minutes of play of every level with people on its
// streets, no car ever overlaps another car, a building, a street prop or a person, and
// the state dump lists the cars.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "engine/nav/waypoint_mover.h"
#include "engine/physics/physics_components.h"
#include "game/characters/ai_creator.h"
#include "game/characters/ai_handler.h"
#include "game/characters/police_controller.h"
#include "game/characters/vehicle_movement_handler.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"

namespace vantage::testing {
namespace {

using game::StaticVariables;

constexpr int kLevels = 25;
constexpr float kPlaySeconds = 180;
constexpr int kCheckEveryFrames = 2;  // a car moves at most 0.55 units between checks
constexpr float kPersonRadius = 0.35f;

// A box seen from above: centre, unit axes and half extents in x-z.
struct Footprint {
  Vec2 centre, axis_x, axis_z;
  float half_x = 0, half_z = 0;
  std::string what;
};

Vec2 Xz(const Vec3& v) { return {v.x, v.z}; }

// Footprint of a box collider in the world, or false when it does not stand upright
// enough to be judged from above (tumbling bodies are not traffic).
Footprint FootprintOf(const BoxCollider& box) {
  const Entity& e = box.entity();
  const Vec3 scale = e.lossy_scale();
  Footprint f;
  f.centre = Xz(e.position() + e.rotation() * (box.center * scale));
  Vec3 right = e.right(), forward = e.forward();
  right.y = 0;
  forward.y = 0;
  f.axis_x = glm::length(right) > 1e-4f ? glm::normalize(Xz(right)) : Vec2(1, 0);
  f.axis_z = glm::length(forward) > 1e-4f ? glm::normalize(Xz(forward)) : Vec2(0, 1);
  f.half_x = std::abs(box.size.x * scale.x) * 0.5f;
  f.half_z = std::abs(box.size.z * scale.z) * 0.5f;
  f.what = e.path();
  return f;
}

float Reach(const Footprint& f, const Vec2& axis) {
  return f.half_x * std::abs(glm::dot(f.axis_x, axis)) + f.half_z * std::abs(glm::dot(f.axis_z, axis));
}

// Separating-axis test of two rectangles, with `margin` shaved off each side.
bool Overlap(const Footprint& a, const Footprint& b, float margin = 0.05f) {
  const Vec2 d = b.centre - a.centre;
  for (const Vec2& axis : {a.axis_x, a.axis_z, b.axis_x, b.axis_z})
    if (std::abs(glm::dot(d, axis)) >= Reach(a, axis) + Reach(b, axis) - 2 * margin) return false;
  return true;
}

bool TouchesCircle(const Footprint& f, const Vec2& c, float radius) {
  const Vec2 d = c - f.centre;
  const float x = std::clamp(glm::dot(d, f.axis_x), -f.half_x, f.half_x);
  const float z = std::clamp(glm::dot(d, f.axis_z), -f.half_z, f.half_z);
  return glm::distance(f.centre + f.axis_x * x + f.axis_z * z, c) < radius;
}

bool IsCar(const Entity& e) { return e.GetInParent<game::VehicleMovementHandler>() != nullptr; }
bool IsPerson(const Entity& e) {
  return e.GetInParent<game::AIHandler>() || e.GetInParent<game::PoliceController>() ||
         e.GetInParent<game::CharacterAnimSelector>();
}

std::unique_ptr<GameApp> StartLevel(int level, std::uint64_t seed) {
  AppOptions o;
  o.memory_save = true;
  o.level = level;
  o.seed = seed;
  o.headless = true;
  auto app = std::make_unique<GameApp>(o);
  std::string error;
  EXPECT_TRUE(app->Start(error)) << error;
  return app;
}

bool RunUntil(GameApp& app, const std::function<bool()>& done, int max_frames) {
  for (int i = 0; i < max_frames; ++i) {
    if (done()) return true;
    app.Step();
  }
  return done();
}

void Click(GameApp& app, const char* name) {
  app.scripted_input().Add(ScriptedEvent::ClickOn(name, app.engine().time().frame + 1));
  for (int i = 0; i < 3; ++i) app.Step();
}

bool Visible(GameApp& app, const char* name) {
  Entity* e = app.engine().FindEntity(name);
  return e && e->active_in_hierarchy();
}

// Starts `level` and plays past the free-bullets offer and the mission popup.
std::unique_ptr<GameApp> PlayLevel(int level, std::uint64_t seed) {
  auto app = StartLevel(level, seed);
  EXPECT_TRUE(RunUntil(*app, [&] { return Visible(*app, "ClaimBullets"); }, 2000)) << level;
  Click(*app, "ClaimBullets");
  // The claim plays the house video over the page; skipping it gives the page back.
  if (Visible(*app, "btn_AdSkip")) Click(*app, "btn_AdSkip");
  EXPECT_TRUE(RunUntil(*app, [&] { return Visible(*app, "MissionStart"); }, 2000)) << level;
  Click(*app, "MissionStart");
  EXPECT_EQ(StaticVariables::mGameState, game::eGameState::GamePlay) << level;
  return app;
}

// Levels whose content puts people on the streets, which is where traffic can go wrong.
std::vector<int> LevelsWithPeople() {
  std::vector<int> levels;
  for (int level = 1; level <= kLevels; ++level) {
    auto app = StartLevel(level, 1);
    if (!RunUntil(*app, [] { return game::GameManager::_instance && game::LevelData::Instance; }, 600)) continue;
    const Entity& content = game::LevelData::Instance->entity();
    std::vector<game::AICreator*> spawns;
    content.GetAllInChildren(spawns, true);
    if (!spawns.empty()) levels.push_back(level);
  }
  return levels;
}

TEST(Traffic, NoCarEverOverlapsAnotherCarABuildingOrAPersonInMinutesOfEveryPeopledLevel) {
  const std::vector<int> levels = LevelsWithPeople();
  ASSERT_GE(levels.size(), 4u);
  for (int level : levels) {
    for (std::uint64_t seed : {1u}) {
      SCOPED_TRACE("level " + std::to_string(level) + " seed " + std::to_string(seed));
      auto app = PlayLevel(level, seed);
      Engine& engine = app->engine();
      // What stands in the street: every upright collider above the road that is not a
      // car or a person (buildings, lamps, kiosks, parked cars, trees).
      std::vector<Footprint> obstacles;
      engine.ForEachEntity([&](Entity& e) {
        const BoxCollider* box = e.Get<BoxCollider>();
        if (!box || !box->active_and_enabled() || box->is_trigger || IsCar(e) || IsPerson(e)) return;
        const Vec3 scale = e.lossy_scale();
        const float centre_y = (e.position() + e.rotation() * (box->center * scale)).y;
        const float half_y = std::abs(box->size.y * scale.y) * 0.5f;
        if (centre_y + half_y < 0.3f || centre_y - half_y > 2.5f) return;  // road, kerbs, roofs
        obstacles.push_back(FootprintOf(*box));
      });
      ASSERT_GT(obstacles.size(), 50u);

      int cars_seen = 0, max_cars = 0, failures = 0;
      const int frames = static_cast<int>(kPlaySeconds * 60);
      for (int frame = 0; frame < frames && failures < 5; ++frame) {
        app->Step();
        ASSERT_EQ(app->failure(), "");
        if (frame % kCheckEveryFrames) continue;
        std::vector<Footprint> cars;
        for (auto* v : engine.FindComponents<game::VehicleMovementHandler>()) {
          if (v->entity().destroy_pending()) continue;
          std::vector<BoxCollider*> boxes;
          v->entity().GetAllInChildren(boxes);
          for (BoxCollider* b : boxes) cars.push_back(FootprintOf(*b));
        }
        max_cars = std::max(max_cars, static_cast<int>(cars.size()));
        cars_seen += !cars.empty();
        std::vector<Vec2> people;
        for (auto* p : engine.FindComponents<game::AIHandler>()) people.push_back(Xz(p->entity().position()));
        for (auto* p : engine.FindComponents<game::PoliceController>()) people.push_back(Xz(p->entity().position()));
        for (auto* p : engine.FindComponents<game::CharacterAnimSelector>())
          if (!p->Get<game::AIHandler>()) people.push_back(Xz(p->entity().position()));
        const double t = engine.time().time;
        for (std::size_t i = 0; i < cars.size(); ++i) {
          for (std::size_t j = i + 1; j < cars.size(); ++j)
            if (Overlap(cars[i], cars[j]))
              ADD_FAILURE() << t << " s: " << cars[i].what << " overlaps " << cars[j].what << " at "
                            << cars[i].centre.x << "," << cars[i].centre.y, ++failures;
          for (const Footprint& o : obstacles)
            if (Overlap(cars[i], o))
              ADD_FAILURE() << t << " s: " << cars[i].what << " runs into " << o.what << " at " << cars[i].centre.x
                            << "," << cars[i].centre.y, ++failures;
          for (const Vec2& p : people)
            if (TouchesCircle(cars[i], p, kPersonRadius))
              ADD_FAILURE() << t << " s: " << cars[i].what << " runs over a person at " << p.x << "," << p.y,
                  ++failures;
        }
      }
      // The streets were alive for the whole play, several cars at a time.
      EXPECT_GT(cars_seen, frames / kCheckEveryFrames * 9 / 10);
      EXPECT_GE(max_cars, 4);
    }
  }
}

TEST(Traffic, TheRandomCarsAreOrdinaryAndTheDumpListsEveryCar) {
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE(level);
    auto app = PlayLevel(level, 1);
    const game::GameManager* gm = game::GameManager::_instance;
    ASSERT_NE(gm, nullptr);
    ASSERT_GE(gm->mg_AICars.size(), 4u);
    // Traffic can never fail a level by escaping nor count as one of its targets.
    for (const TemplateRef& t : gm->mg_AICars) {
      Entity* car = app->engine().Instantiate(t, Vec3(0, -50, 0), QuatIdentity());
      ASSERT_NE(car, nullptr) << t.path();
      ASSERT_NE(car->Get<game::VehicleMovementHandler>(), nullptr) << t.path();
      EXPECT_FALSE(car->Get<game::VehicleMovementHandler>()->isTarget) << t.path();
      EXPECT_EQ(car->Get<WaypointMover>()->message, "") << t.path();
      app->engine().Destroy(*car);
    }
    for (int i = 0; i < 20 * 60; ++i) app->Step();
    const nlohmann::json dump = app->DumpState();
    ASSERT_TRUE(dump.contains("vehicles"));
    const auto& cars = dump["vehicles"];
    EXPECT_EQ(cars.size(), app->engine().FindComponents<game::VehicleMovementHandler>().size());
    ASSERT_GE(cars.size(), 2u);
    for (const auto& car : cars) {
      EXPECT_TRUE(car["template"].get<std::string>().starts_with("vehicles/")) << car;
      const float speed = car["speed"].get<float>();
      EXPECT_TRUE(speed == 13 || speed == 14 || speed == 15 || speed == 16) << car;
      EXPECT_FALSE(car["isTarget"].get<bool>());
      EXPECT_TRUE(car["moving"].get<bool>());
      EXPECT_FALSE(car["burning"].get<bool>());
      EXPECT_EQ(car["position"].size(), 3u);
    }
  }
}

}  // namespace
}  // namespace vantage::testing
