// The cost of one shot: its ray (or rays) and the resolution of what they hit, on the
// weapon range scene of the tests (the real rifle rig and play controls over a few boxes).
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/game_app.h"
#include "game/state/static_variables.h"
#include "game/weapon/generic_shooter.h"
#include "game/weapon/raycastfire.h"

namespace {

namespace fs = std::filesystem;
using namespace vantage;

// The range's scene over the game's assets, as the weapon tests build it.
fs::path MakeRangeAssetDir() {
  const fs::path assets = VANTAGE_BENCH_ASSET_DIR;
  const fs::path root = fs::temp_directory_path() / ("vantage_bench_shot_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  for (const auto& entry : fs::directory_iterator(assets))
    if (entry.path().filename() != "scenes") fs::create_directory_symlink(entry.path(), root / entry.path().filename());
  fs::create_directory_symlink(assets.parent_path() / "tests/game/weapon/fixtures/scenes", root / "scenes");
  return root;
}

struct Range {
  fs::path asset_dir = MakeRangeAssetDir();
  std::unique_ptr<GameApp> app;
  game::raycastfire* resolver = nullptr;

  // The view turned by `yaw` degrees and `pitch` (positive looks down).
  Range(float yaw, float pitch) {
    AppOptions options;
    options.memory_save = true;
    options.asset_dir = asset_dir.string();
    app = std::make_unique<GameApp>(options);
    std::string error;
    if (!app->Start(error)) throw std::runtime_error(error);
    app->Step();
    game::genericShooter* rifle = game::genericShooter::myScript;
    if (!rifle || !rifle->rayfirer) throw std::runtime_error("the range has no rifle");
    rifle->entity().parent()->set_local_euler(Vec3(pitch, yaw, 0));
    resolver = rifle->rayfirer->Get<game::raycastfire>();
    resolver->inaccuracy = 0.01f;
  }
  ~Range() {
    app.reset();
    fs::remove_all(asset_dir);
  }
};

// A shot into the sky: the ray alone.
void BM_ShotThatMisses(benchmark::State& state) {
  Range range(0, -60);
  for (auto _ : state) {
    range.resolver->fire();
    benchmark::DoNotOptimize(range.resolver->_hit);
  }
}
BENCHMARK(BM_ShotThatMisses);

// A shot into the board: the ray, a bullet hole and an impact effect parented to it.
void BM_ShotAtScenery(benchmark::State& state) {
  Range range(20, 0);
  Engine& engine = range.app->engine();
  Entity* board = engine.FindEntity("Board");
  int shots = 0;
  for (auto _ : state) {
    range.resolver->fire();
    if (++shots % 256 == 0) {
      state.PauseTiming();
      for (Entity* mark : std::vector<Entity*>(board->children())) engine.Destroy(*mark);
      range.app->Step();
      state.ResumeTiming();
    }
  }
  if (!range.resolver->_hit || range.resolver->_hit->entity() != board) state.SkipWithError("the shot missed the board");
}
BENCHMARK(BM_ShotAtScenery);

// Three rays per shot, as a shotgun-like rifle would cast them.
void BM_ThreeRayShotAtScenery(benchmark::State& state) {
  Range range(20, 0);
  range.resolver->projectilecount = 3;
  Engine& engine = range.app->engine();
  Entity* board = engine.FindEntity("Board");
  int shots = 0;
  for (auto _ : state) {
    range.resolver->fire();
    if (++shots % 128 == 0) {
      state.PauseTiming();
      for (Entity* mark : std::vector<Entity*>(board->children())) engine.Destroy(*mark);
      range.app->Step();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_ThreeRayShotAtScenery);

// Level 4 in the station district, the busiest city, with its people about.
AppOptions BusiestCityOptions() {
  AppOptions options;
  options.memory_save = true;
  options.level = 4;
  options.asset_dir = VANTAGE_BENCH_ASSET_DIR;
  return options;
}

// Starts the level and plays until the rifle is in hand and the street has settled; the
// rifle, or null once the benchmark is skipped with the reason.
game::genericShooter* StartBusiestCity(GameApp& app, benchmark::State& state) {
  std::string error;
  if (!app.Start(error)) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  for (int i = 0; i < 2000 && !game::genericShooter::myScript; ++i) app.Step();
  for (int i = 0; i < 60; ++i) app.Step();
  return game::genericShooter::myScript;
}

// A shot in the busiest city, level 4 in the station district with its people about: the
// ray meets the forecourt among the real scenery, and leaves its marks there.
void BM_ShotInTheBusiestCity(benchmark::State& state) {
  GameApp app(BusiestCityOptions());
  game::genericShooter* rifle = StartBusiestCity(app, state);
  if (!rifle || !rifle->rayfirer) {
    state.SkipWithError("the city has no rifle");
    return;
  }
  Entity& aim = *rifle->rayfirer;
  auto look_down = [&aim] { aim.set_euler(Vec3(25, 0, 0)); };  // onto the forecourt
  look_down();
  auto* resolver = rifle->rayfirer->Get<game::raycastfire>();
  resolver->inaccuracy = 0.01f;
  Engine& engine = app.engine();
  int shots = 0;
  for (auto _ : state) {
    resolver->fire();
    if (++shots % 256 == 0) {
      state.PauseTiming();
      // The marks go where the shots landed; clear them so the scene stays the same.
      for (auto* hit_entity : {resolver->_hit ? resolver->_hit->entity() : nullptr})
        if (hit_entity)
          for (Entity* mark : std::vector<Entity*>(hit_entity->children()))
            if (mark->name().find("Bullet") != std::string::npos || mark->name().find("Impact") != std::string::npos)
              engine.Destroy(*mark);
      app.Step();
      look_down();
      state.ResumeTiming();
    }
  }
  if (!resolver->_hit) {
    const Vec3 o = rifle->rayfirer->position(), f = rifle->rayfirer->forward();
    const std::string why = "the shot met nothing in the city (from " + std::to_string(o.x) + "," + std::to_string(o.y) +
                            "," + std::to_string(o.z) + " along " + std::to_string(f.x) + "," + std::to_string(f.y) +
                            "," + std::to_string(f.z) + ", range " + std::to_string(resolver->range) + ")";
    state.SkipWithError(why.c_str());
  }
}
BENCHMARK(BM_ShotInTheBusiestCity);

// The aim marker's ray, cast every frame while the scope is up, in the busiest city: the
// view swept over the forecourt, the street and the sky, as a player looks around.
void BM_AimMarkerRayInTheBusiestCity(benchmark::State& state) {
  GameApp app(BusiestCityOptions());
  game::genericShooter* rifle = StartBusiestCity(app, state);
  auto* resolver = rifle && rifle->rayfirer ? rifle->rayfirer->Get<game::raycastfire>() : nullptr;
  if (!resolver || !resolver->aim_marker()) {
    state.SkipWithError("the city has no rifle with an aim marker");
    return;
  }
  Entity& aim = *rifle->rayfirer;
  int frame = 0, on_person = 0;
  for (auto _ : state) {
    const float t = static_cast<float>(frame++ % 240) / 240.0f;
    aim.set_euler(Vec3(-10 + 40 * t, -30 + 60 * t, 0));  // from the sky down onto the forecourt
    resolver->OnFrame();
    on_person += !resolver->aim_marker()->active_self();
  }
  state.counters["on_person_share"] = double(on_person) / double(state.iterations());
}
BENCHMARK(BM_AimMarkerRayInTheBusiestCity);

}  // namespace

BENCHMARK_MAIN();
