// The busiest city headless with 40 people walking their routes: the cost of one whole
// frame (behaviour, animation, navigation, physics and the rest). Budget: 1 ms a frame.
#include <benchmark/benchmark.h>

#include "app/game_app.h"
#include "bench/level_in_play.h"
#include "game/characters/ai_creator.h"
#include "game/characters/ai_handler.h"
#include "game/state/static_variables.h"

namespace vantage {
namespace {

constexpr int kPeople = 40;

// Level 4 in the station district, with its own people plus walkers up to kPeople.
std::unique_ptr<GameApp> BusyCity(benchmark::State& state) {
  auto app = bench::StartLevelInPlay(state, 4);
  if (!app) return nullptr;
  Engine& e = app->engine();
  const char* ends[][2] = {{"L4a", "L4b"}, {"L4c", "L4d"}, {"L4e", "L4f"}, {"L4g", "L4b"}, {"L4c", "L4f"}};
  int have = static_cast<int>(e.FindComponents<game::AIHandler>().size());
  for (int i = 0; have < kPeople; ++i, ++have) {
    Entity& spawn = e.CreateEntity("BenchWalker" + std::to_string(i));
    spawn.SetActive(false);  // fields first, then creation
    auto* creator = spawn.Add<game::AICreator>();
    const auto& pair = ends[i % 5];
    creator->_StPt = EntityRef(e.FindEntity(pair[0]));
    creator->isLoopable = true;
    creator->_AiMovementProperties = {
        {EntityRef(e.FindEntity(pair[1])), game::eANIMATIONSTATE::Walk, 0, false},
        {EntityRef(e.FindEntity(pair[0])), game::eANIMATIONSTATE::Walk, 0, false}};
    spawn.SetActive(true);
  }
  for (int i = 0; i < 120; ++i) app->Step();  // everyone spawned and walking
  return app;
}

void BM_BusiestCityFrameWith40People(benchmark::State& state) {
  auto app = BusyCity(state);
  if (!app) return;
  const int people = static_cast<int>(app->engine().FindComponents<game::AIHandler>().size());
  for (auto _ : state) app->Step();
  // The time per iteration is the cost of one frame.
  state.counters["people"] = people;
}
BENCHMARK(BM_BusiestCityFrameWith40People)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace vantage

BENCHMARK_MAIN();
