#pragma once
// The real game, headless, on the real asset folder, with a save in memory.
#include <gtest/gtest.h>

#include "app/game_app.h"
#include "game/state/static_variables.h"

namespace vantage::testing {

class GameFixture : public ::testing::Test {
 protected:
  void StartGame(AppOptions options = {}) {
    options.memory_save = true;
    app_ = std::make_unique<GameApp>(options);
    std::string error;
    ASSERT_TRUE(app_->Start(error)) << error;
  }
  void TearDown() override { app_.reset(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) app_->Step();
    ASSERT_EQ(app_->failure(), "");
  }
  // Steps until the named scene is active; false after `max_frames`.
  bool RunUntilScene(const std::string& scene, int max_frames = 2000) {
    for (int i = 0; i < max_frames; ++i) {
      if (engine().scene_name() == scene) return true;
      app_->Step();
    }
    return engine().scene_name() == scene;
  }
  Engine& engine() { return app_->engine(); }
  // A click on the named interface element through the scripted input, and the frames
  // that deliver it.
  void Click(const char* name) {
    ScriptedEvent e;
    e.type = ScriptedEvent::Type::Click;
    e.frame = engine().time().frame + 1;
    e.key = name;
    app_->scripted_input().Add(e);
    Frames(2);
  }
  bool Active(const char* name) {
    Entity* e = engine().FindEntity(name);
    return e && e->active_in_hierarchy();
  }

  std::unique_ptr<GameApp> app_;
};

}  // namespace vantage::testing
