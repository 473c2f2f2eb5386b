// The navigation step as the game pays for it (NavAgent components on entities, stepped
// by the NavigationSystem inside Engine::Step) against DetourCrowd driven by hand with the
// same agents, mesh and settings. Budget: the engine may cost at most 1.2 times the raw
// crowd; BM_NavEngineOverRaw reports the ratio and fails above it.
#include <benchmark/benchmark.h>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/nav/nav_components.h"

namespace vantage {
namespace {

constexpr int kAgents = 40;
constexpr float kFrame = 1.0f / 60.0f;
constexpr double kBudgetRatio = 1.2;

// A crossroads of four blocks; people walk between the corners of the pavements.
const NavMesh& StreetMesh() {
  static const std::unique_ptr<NavMesh> mesh = [] {
    NavGeometry g;
    g.AddWalkablePlane(Vec3(0), Vec2(60, 60), QuatIdentity());
    for (float x : {-14.0f, 14.0f})
      for (float z : {-14.0f, 14.0f}) g.AddBlockingBox(Vec3(x, 5, z), Vec3(20, 10, 20), QuatIdentity());
    NavMeshResult r = BakeNavMesh(g, NavBakeSettings{});
    if (!r) std::abort();
    return std::move(r.mesh);
  }();
  return *mesh;
}

std::vector<Vec3> RoutePoints() {
  std::vector<Vec3> points;
  for (float x : {-26.0f, -2.0f, 2.0f, 26.0f})
    for (float z : {-26.0f, -2.0f, 2.0f, 26.0f}) points.emplace_back(x, 0, z);
  return points;
}

Vec3 Start(int i) {
  const std::vector<Vec3> p = RoutePoints();
  return p[static_cast<std::size_t>(i) % p.size()] + Vec3(0.7f * static_cast<float>(i / 16), 0, 0);
}
Vec3 Target(int i, int leg) {
  const std::vector<Vec3> p = RoutePoints();
  return p[static_cast<std::size_t>(i * 7 + leg * 5 + 3) % p.size()];
}

// DetourCrowd with the parameters NavCrowd gives its agents.
class RawCrowd {
 public:
  RawCrowd() : crowd_(dtAllocCrowd()) {
    crowd_->init(128, 1.0f, StreetMesh().Detour());
    dtObstacleAvoidanceParams avoidance = *crowd_->getObstacleAvoidanceParams(0);
    avoidance.velBias = 0.5f;
    avoidance.adaptiveDivs = 5;
    avoidance.adaptiveRings = 2;
    avoidance.adaptiveDepth = 2;
    crowd_->setObstacleAvoidanceParams(0, &avoidance);
    dtCrowdAgentParams p{};
    p.radius = 0.3f;
    p.height = 1.8f;
    p.maxAcceleration = 8;
    p.maxSpeed = 3.5f;
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                    DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    for (int i = 0; i < kAgents; ++i) {
      const Vec3 s = Start(i);
      crowd_->addAgent(&s.x, &p);
      legs_.push_back(0);
      Retarget(i);
    }
  }
  ~RawCrowd() { dtFreeCrowd(crowd_); }

  void Step() {
    crowd_->update(kFrame, nullptr);
    for (int i = 0; i < kAgents; ++i) {
      const dtCrowdAgent* ag = crowd_->getAgent(i);
      const Vec3 pos(ag->npos[0], ag->npos[1], ag->npos[2]);
      if (glm::length(pos - goal(i)) < 0.3f) {
        ++legs_[static_cast<std::size_t>(i)];
        Retarget(i);
      }
    }
  }

 private:
  Vec3 goal(int i) const { return Target(i, legs_[static_cast<std::size_t>(i)]); }
  void Retarget(int i) {
    const Vec3 t = goal(i);
    const float extents[3] = {2, 4, 2};
    dtPolyRef ref = 0;
    float nearest[3];
    crowd_->getNavMeshQuery()->findNearestPoly(&t.x, extents, crowd_->getFilter(0), &ref, nearest);
    crowd_->requestMoveTarget(i, ref, nearest);
  }
  dtCrowd* crowd_;
  std::vector<int> legs_;
};

// The same people as entities with NavAgent, walked by the engine's frame loop.
class EngineCrowd {
 public:
  EngineCrowd() {
    RegisterNavComponents(registry_);
    engine_ = std::make_unique<Engine>(EngineConfig{}, registry_);
    NavigationSystem* nav = &engine_->Install(std::make_unique<NavigationSystem>());
    NavMeshResult copy = LoadNavMesh(StreetMesh().Serialize(), "bench");
    nav->SetMesh(std::move(copy.mesh));
    for (int i = 0; i < kAgents; ++i) {
      Entity& e = engine_->CreateEntity("person");
      e.set_position(Start(i));
      NavAgent* a = e.Add<NavAgent>();
      a->stopping_distance = 0.3f;
      agents_.push_back(a);
      legs_.push_back(0);
    }
    engine_->Step(kFrame);
    for (int i = 0; i < kAgents; ++i) agents_[static_cast<std::size_t>(i)]->SetDestination(Target(i, 0));
  }

  void Step() {
    engine_->Step(kFrame);
    for (int i = 0; i < kAgents; ++i) {
      NavAgent* a = agents_[static_cast<std::size_t>(i)];
      if (!a->path_pending() && a->remaining_distance() <= a->stopping_distance) {
        int& leg = legs_[static_cast<std::size_t>(i)];
        a->SetDestination(Target(i, ++leg));
      }
    }
  }

 private:
  Registry registry_;
  std::unique_ptr<Engine> engine_;
  std::vector<NavAgent*> agents_;
  std::vector<int> legs_;
};

// A few seconds in, so paths are planned and people are spread along their routes.
template <class Crowd>
void WarmUp(Crowd& c) {
  for (int i = 0; i < 120; ++i) c.Step();
}

void BM_NavRawDetourCrowd(benchmark::State& state) {
  RawCrowd crowd;
  WarmUp(crowd);
  for (auto _ : state) crowd.Step();
  state.counters["agents"] = kAgents;
}
BENCHMARK(BM_NavRawDetourCrowd)->Unit(benchmark::kMicrosecond);

void BM_NavEngineCrowd(benchmark::State& state) {
  EngineCrowd crowd;
  WarmUp(crowd);
  for (auto _ : state) crowd.Step();
  state.counters["agents"] = kAgents;
}
BENCHMARK(BM_NavEngineCrowd)->Unit(benchmark::kMicrosecond);

// Both side by side in one loop, so machine noise hits them alike.
void BM_NavEngineOverRaw(benchmark::State& state) {
  RawCrowd raw;
  EngineCrowd engine;
  WarmUp(raw);
  WarmUp(engine);
  using Clock = std::chrono::steady_clock;
  Clock::duration raw_time{}, engine_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    raw.Step();
    const auto t1 = Clock::now();
    engine.Step();
    const auto t2 = Clock::now();
    raw_time += t1 - t0;
    engine_time += t2 - t1;
  }
  const double ratio = std::chrono::duration<double>(engine_time).count() /
                       std::max(1e-12, std::chrono::duration<double>(raw_time).count());
  state.counters["ratio"] = ratio;
  state.counters["budget"] = kBudgetRatio;
  if (ratio > kBudgetRatio) state.SkipWithError("the engine's navigation step costs more than 1.2x raw DetourCrowd");
}
BENCHMARK(BM_NavEngineOverRaw)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace vantage

BENCHMARK_MAIN();
