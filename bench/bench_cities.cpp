// Loading each city scene as the game does (parse, validate and build every entity, then
// load its baked navigation mesh), from a fresh engine each time so no template is cached.
// Budget: 300 ms a city; a load above it is reported as an error. BM_CityFrame is the cost
// of one headless frame of a city before anyone is spawned: the share of the 1 ms frame
// budget the world itself takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "engine/nav/nav_components.h"

namespace vantage {
namespace {

constexpr double kLoadBudgetMs = 300;
const char* const kCities[] = {"City01_Baking", "City02_Final", "City03_Final", "City04_Final"};

std::unique_ptr<GameApp> StartApp() {
  AppOptions options;
  options.memory_save = true;
  options.asset_dir = VANTAGE_BENCH_ASSET_DIR;
  auto app = std::make_unique<GameApp>(options);
  std::string error;
  if (!app->Start(error)) return nullptr;
  return app;
}

void BM_CityLoad(benchmark::State& state) {
  const std::string city = kCities[state.range(0)];
  state.SetLabel(city);
  double worst_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<GameApp> app = StartApp();
    if (!app) {
      state.SkipWithError("the game did not start");
      return;
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = app->engine().LoadFirstScene(city);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    if (!loaded || !app->engine().Service<NavigationSystem>().mesh()) {
      state.SkipWithError(("cannot load " + city + ": " + app->engine().content_error()).c_str());
      return;
    }
    worst_ms = std::max(worst_ms, ms);
    app.reset();
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worst_ms;
  state.counters["budget_ms"] = kLoadBudgetMs;
  if (worst_ms > kLoadBudgetMs) state.SkipWithError("a city load took longer than 300 ms");
}
BENCHMARK(BM_CityLoad)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CityFrame(benchmark::State& state) {
  std::unique_ptr<GameApp> app = StartApp();
  const std::string city = kCities[state.range(0)];
  state.SetLabel(city);
  if (!app || !app->engine().LoadFirstScene(city)) {
    state.SkipWithError("cannot load the city");
    return;
  }
  for (int i = 0; i < 10; ++i) app->Step();
  for (auto _ : state) app->Step();
}
BENCHMARK(BM_CityFrame)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantage

BENCHMARK_MAIN();
