// Each first level's city headless at its busiest: its traffic a minute into play, its
// people joined by walkers on their routes up to 40, the cost of one whole frame (cars,
// behaviour, animation, navigation, physics and the rest). Budget: 1 ms a frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/game_app.h"
#include "bench/level_in_play.h"
#include "game/characters/ai_creator.h"
#include "game/characters/ai_handler.h"
#include "game/characters/vehicle_movement_handler.h"
#include "game/state/game_manager.h"

namespace vantage {
namespace {

constexpr int kPeople = 40;
constexpr int kTrafficSecondsBeforeTiming = 60;

std::unique_ptr<GameApp> CityInTraffic(benchmark::State& state, int level) {
  auto app = bench::StartLevelInPlay(state, level);
  if (!app) return nullptr;
  Engine& e = app->engine();
  if (!game::LevelData::Instance) {
    state.SkipWithError("no level content");
    return nullptr;
  }
  // More walkers on the level's own routes.
  std::vector<game::AICreator*> routes;
  game::LevelData::Instance->entity().GetAllInChildren(routes, true);
  int have = static_cast<int>(e.FindComponents<game::AIHandler>().size());
  for (int i = 0; have < kPeople && !routes.empty(); ++i, ++have) {
    const game::AICreator& like = *routes[static_cast<std::size_t>(i) % routes.size()];
    Entity& spawn = e.CreateEntity("BenchWalker" + std::to_string(i));
    spawn.SetActive(false);  // fields first, then creation
    auto* creator = spawn.Add<game::AICreator>();
    creator->_StPt = like._StPt;
    creator->isLoopable = true;
    creator->_AiMovementProperties = like._AiMovementProperties;
    creator->_fDelayToCreate = 0.5f * static_cast<float>(i);  // spread along the route
    spawn.SetActive(true);
  }
  for (int i = 0; i < kTrafficSecondsBeforeTiming * 60; ++i) app->Step();
  return app;
}

void BM_CityFrameWithTrafficAnd40People(benchmark::State& state) {
  auto app = CityInTraffic(state, static_cast<int>(state.range(0)));
  if (!app) return;
  Engine& e = app->engine();
  const auto cars_at_start = e.FindComponents<game::VehicleMovementHandler>().size();
  for (auto _ : state) app->Step();
  // The time per iteration is the cost of one frame.
  state.counters["people"] = static_cast<double>(e.FindComponents<game::AIHandler>().size());
  state.counters["cars"] = static_cast<double>(cars_at_start);
}
BENCHMARK(BM_CityFrameWithTrafficAnd40People)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace vantage

BENCHMARK_MAIN();
