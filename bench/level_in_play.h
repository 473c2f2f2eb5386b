#pragma once
// A level headless in play, reached as a player reaches it: the level started, the
// bullets claimed, the house video skipped and the mission begun.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/game_app.h"

namespace vantage::bench {

inline bool Visible(Engine& e, const char* name) {
  Entity* x = e.FindEntity(name);
  return x && x->active_in_hierarchy();
}

inline void Click(GameApp& app, const char* name) {
  app.scripted_input().Add(ScriptedEvent::ClickOn(name, app.engine().time().frame + 1));
  for (int i = 0; i < 3; ++i) app.Step();
}

// The level in play, or null with the benchmark skipped for the reason it would not start.
inline std::unique_ptr<GameApp> StartLevelInPlay(benchmark::State& state, int level) {
  AppOptions o;
  o.memory_save = true;
  o.level = level;
  o.asset_dir = VANTAGE_BENCH_ASSET_DIR;
  auto app = std::make_unique<GameApp>(o);
  std::string error;
  if (!app->Start(error)) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  Engine& e = app->engine();
  for (int i = 0; i < 3000 && !Visible(e, "ClaimBullets"); ++i) app->Step();
  Click(*app, "ClaimBullets");
  // The claim plays the house video, which pauses the play: skip it.
  if (Visible(e, "btn_AdSkip")) Click(*app, "btn_AdSkip");
  for (int i = 0; i < 3000 && !Visible(e, "MissionStart"); ++i) app->Step();
  Click(*app, "MissionStart");
  return app;
}

}  // namespace vantage::bench
