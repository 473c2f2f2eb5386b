// Shot rays through the engine's physics against the same rays cast by raw Bullet in the
// same world. The engine may cost at most 1.2 times raw Bullet per closest-hit ray.
//
// The street is built here from entities (buildings, pavements, cars, lamp posts, people)
// until the city scenes exist: a few hundred colliders, seen from a rooftop.
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/core/engine.h"
#include "engine/physics/physics_components.h"

namespace {

using vantage::Vec3;

constexpr float kRange = 400.0f;  // the longest rifle's range
constexpr int kRays = 1024;

struct Street {
  vantage::Registry registry;
  std::unique_ptr<vantage::Engine> engine;
  std::vector<Vec3> directions;
  std::vector<vantage::Entity*> people;
  Vec3 eye{0, 35, -30};
  int colliders = 0;

  Street() {
    vantage::RegisterPhysicsComponents(registry);
    engine = std::make_unique<vantage::Engine>(vantage::EngineConfig{VANTAGE_BENCH_ASSET_DIR}, registry);
    engine->Install(std::make_unique<vantage::PhysicsSystem>(*engine));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0, 1);
    auto box = [&](const char* name, Vec3 pos, Vec3 size) {
      vantage::Entity& e = engine->CreateEntity(name);
      e.set_position(pos);
      e.Add<vantage::BoxCollider>()->SetSize(size);
      ++colliders;
    };
    box("road", {0, -0.5f, 100}, {14, 1, 260});
    for (int side = -1; side <= 1; side += 2) {
      box("pavement", {side * 10.0f, -0.35f, 100}, {6, 1.3f, 260});
      for (int i = 0; i < 40; ++i) {
        const float z = -20 + i * 6.0f;
        const float h = 8 + unit(rng) * 30;
        box("building", {side * (18 + unit(rng) * 4), h / 2, z}, {10, h, 5.5f});
        box("lamp", {side * 7.5f, 2.5f, z + 3}, {0.2f, 5, 0.2f});
        if (i % 2 == 0) box("window_ledge", {side * 12.9f, 3 + unit(rng) * 6, z}, {0.4f, 0.3f, 4});
      }
    }
    for (int i = 0; i < 30; ++i) {
      const float x = (i % 2 ? 1 : -1) * 3.0f;
      vantage::Entity& car = engine->CreateEntity("car");
      car.set_position({x, 0.75f, i * 8.0f});
      car.Add<vantage::BoxCollider>()->SetSize({2, 1.5f, 4.2f});
      vantage::Entity& top = engine->CreateEntity("cartarget", &car);
      top.set_local_position({0, 1.0f, -0.3f});
      top.Add<vantage::BoxCollider>()->SetSize({1.8f, 0.6f, 2});
      colliders += 2;
    }
    for (int i = 0; i < 60; ++i) {
      vantage::Entity& person = engine->CreateEntity("civilian");
      people.push_back(&person);
      person.set_position({(unit(rng) - 0.5f) * 26, 0, unit(rng) * 220});
      auto* body = person.Add<vantage::CapsuleCollider>();
      body->center = {0, 0.9f, 0};
      vantage::Entity& head = engine->CreateEntity("head", &person);
      head.set_local_position({0, 1.7f, 0});
      head.Add<vantage::SphereCollider>()->SetRadius(0.12f);
      colliders += 2;
    }
    engine->Step(0.02f);  // one physics step: every collider has read its entity
    // Aim at the street below: most rays hit something, some run off into the sky.
    for (int i = 0; i < kRays; ++i) {
      const Vec3 target{(unit(rng) - 0.5f) * 40, unit(rng) * 12 - 1, unit(rng) * 250};
      directions.push_back((target - eye) * (0.5f + unit(rng)));  // not unit length
    }
  }

  vantage::PhysicsSystem& physics() { return engine->Service<vantage::PhysicsSystem>(); }

  btDiscreteDynamicsWorld& bullet() {
    return *static_cast<btDiscreteDynamicsWorld*>(physics().world().bullet_world());
  }
};

Street& TheStreet() {
  static Street street;
  return street;
}

// What a hand-written caller of Bullet does for the same question.
bool RawRay(btDiscreteDynamicsWorld& world, const Vec3& eye, const Vec3& direction, float& distance) {
  const Vec3 end = eye + direction / glm::length(direction) * kRange;
  const btVector3 from(eye.x, eye.y, eye.z), to(end.x, end.y, end.z);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  cb.m_collisionFilterGroup = -1;
  cb.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;  // as the engine does
  world.rayTest(from, to, cb);
  if (!cb.hasHit()) return false;
  distance = cb.m_closestHitFraction * kRange;
  return true;
}

void BM_RayThroughEngine(benchmark::State& state) {
  Street& s = TheStreet();
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    auto hit = s.physics().Raycast(s.eye, s.directions[i++ % kRays], kRange);
    hits += hit.has_value();
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_share"] = double(hits) / double(state.iterations());
  state.counters["colliders"] = s.colliders;
}
BENCHMARK(BM_RayThroughEngine);

void BM_RayRawBullet(benchmark::State& state) {
  Street& s = TheStreet();
  std::size_t i = 0;
  for (auto _ : state) {
    float d = 0;
    benchmark::DoNotOptimize(RawRay(s.bullet(), s.eye, s.directions[i++ % kRays], d));
  }
}
BENCHMARK(BM_RayRawBullet);

// Both in one loop, alternating over the same rays, so the ratio is measured under the
// same cache and clock conditions. Reports engine/raw; the budget is 1.2.
void BM_RayEngineOverRawRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Street& s = TheStreet();
  double engine_ns = 0, raw_ns = 0;
  int mismatches = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRays; ++i) {
      const Vec3& dir = s.directions[i];
      const auto t0 = Clock::now();
      const auto hit = s.physics().Raycast(s.eye, dir, kRange);
      const auto t1 = Clock::now();
      float d = 0;
      const bool raw_hit = RawRay(s.bullet(), s.eye, dir, d);
      const auto t2 = Clock::now();
      engine_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
      raw_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
      if (hit.has_value() != raw_hit || (raw_hit && std::abs(hit->distance - d) > 1e-3f)) ++mismatches;
    }
  }
  const double rays = double(state.iterations()) * kRays;
  state.counters["engine_us"] = engine_ns / rays / 1000;
  state.counters["raw_us"] = raw_ns / rays / 1000;
  state.counters["ratio"] = engine_ns / raw_ns;
  state.counters["budget"] = 1.2;
  state.counters["mismatches"] = mismatches;  // must be 0: the same world answers the same
}
BENCHMARK(BM_RayEngineOverRawRatio)->Unit(benchmark::kMillisecond);

// What a frame of the game asks of the physics while people walk: every person moves
// (capsule and head), the aim ray and the shot ray are cast, and the physics steps (here
// each frame, where the game steps five frames in six). The colliders reach Bullet through
// the entities, as the game's do.
void BM_PeopleWalkRaysAndStep(benchmark::State& state) {
  Street& s = TheStreet();
  const std::vector<vantage::Entity*>& walkers = s.people;
  std::vector<Vec3> home;
  for (vantage::Entity* e : walkers) home.push_back(e->position());
  float t = 0;
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    t += 1.0f / 60;
    for (std::size_t k = 0; k < walkers.size(); ++k)
      walkers[k]->set_position(home[k] + Vec3(std::sin(t + k) * 2, 0, std::cos(t + k) * 2));
    hits += s.physics().Raycast(s.eye, s.directions[i++ % kRays], kRange).has_value();
    hits += s.physics().Raycast(s.eye, s.directions[i++ % kRays], kRange).has_value();
    s.engine->Step(0.02f);
  }
  for (std::size_t k = 0; k < walkers.size(); ++k) walkers[k]->set_position(home[k]);
  s.engine->Step(0.02f);
  state.counters["walkers"] = static_cast<double>(walkers.size());
  state.counters["hit_share"] = double(hits) / double(2 * state.iterations());
}
BENCHMARK(BM_PeopleWalkRaysAndStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
