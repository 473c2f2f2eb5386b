// The frame loop's own cost per component. Budget: under 20 ns for each per-frame call of
// a component with a trivial OnFrame; components without OnFrame cost nothing per frame.
//
// "per_call" is the time of one Step divided by the number of components stepped.
#include <memory>

#include <benchmark/benchmark.h>

#include "engine/core/engine.h"

namespace {

class Ticker : public vantage::Component {
 public:
  void OnFrame() override { ++ticks; }
  int ticks = 0;
};

class Idle : public vantage::Component {
 public:
  int state = 0;
};

struct World {
  vantage::Registry registry;
  std::unique_ptr<vantage::Engine> engine;

  // `entities` entities with one component each; the first `ticking` of them tick.
  World(int entities, int ticking) {
    registry.Add<Ticker>("Ticker");
    registry.Add<Idle>("Idle");
    engine = std::make_unique<vantage::Engine>(vantage::EngineConfig{VANTAGE_BENCH_ASSET_DIR}, registry);
    for (int i = 0; i < entities; ++i) {
      vantage::Entity& e = engine->CreateEntity("e");
      if (i < ticking) e.Add<Ticker>();
      else e.Add<Idle>();
    }
    engine->Step(1.0f / 60);  // first-active calls out of the way
  }
};

// 10 000 components, each with a trivial per-frame call.
void BM_StepTickingComponents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  World world(n, n);
  for (auto _ : state) world.engine->Step(1.0f / 60);
  state.counters["per_call"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  benchmark::DoNotOptimize(world.engine->FindComponent<Ticker>()->ticks);
}
BENCHMARK(BM_StepTickingComponents)->Arg(10000);

// 10 000 components of which 100 tick: the other 9 900 must not show up in the step time,
// which should match the 100-alone case below.
void BM_StepMostlyIdleComponents(benchmark::State& state) {
  const int ticking = static_cast<int>(state.range(1));
  World world(static_cast<int>(state.range(0)), ticking);
  for (auto _ : state) world.engine->Step(1.0f / 60);
  state.counters["ticking"] = ticking;
}
BENCHMARK(BM_StepMostlyIdleComponents)->Args({10000, 100})->Args({100, 100})->Args({10000, 0});

}  // namespace

BENCHMARK_MAIN();
