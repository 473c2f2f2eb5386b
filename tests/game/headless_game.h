#pragma once
// The real game, headless, with a save in memory, driven as a player drives it: frames of
// 1/60 s, clicks on named interface elements ("btn_Play", or "obj_Settings/btn_Back" where
// a name alone is ambiguous), state read back. Fixtures of the game's folders build on it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "engine/ui/ui.h"
#include "game/state/static_variables.h"

namespace vantage::testing {

// The game started headless with its save in memory and the bot's lines off: level,
// seed and the bot come from `options`.
inline std::unique_ptr<GameApp> StartHeadlessApp(AppOptions options) {
  options.memory_save = true;
  options.headless = true;
  options.bot_lines = false;
  auto app = std::make_unique<GameApp>(options);
  std::string error;
  EXPECT_TRUE(app->Start(error)) << error;
  return app;
}

class HeadlessGame {
 public:
  // `options.asset_dir` may name another asset folder (a fixture's scenes over the game's).
  void StartGame(AppOptions options = {}) {
    options.memory_save = true;
    options.headless = true;
    options.bot_lines = false;
    app_ = std::make_unique<GameApp>(options);
    std::string error;
    ASSERT_TRUE(app_->Start(error)) << error;
  }
  void StopGame() { app_.reset(); }

  GameApp& app() { return *app_; }
  Engine& engine() { return app_->engine(); }
  double Now() { return engine().time().time; }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) app_->Step();
    ASSERT_EQ(app_->failure(), "");
  }
  // `seconds` worth of frames, rounded to whole frames.
  void RunFor(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60.0))); }
  // Steps until `done`; false when `max_frames` ran out first.
  bool RunUntil(const std::function<bool()>& done, int max_frames = 1200) {
    for (int i = 0; i < max_frames; ++i) {
      if (done()) return true;
      app_->Step();
      EXPECT_EQ(app_->failure(), "");
    }
    return done();
  }
  bool RunUntilScene(const std::string& scene, int max_frames = 2000) {
    return RunUntil([&] { return engine().scene_name() == scene; }, max_frames);
  }
  bool RunUntilState(game::eGameState state, int max_frames = 1200) {
    return RunUntil([&] { return game::StaticVariables::mGameState == state; }, max_frames);
  }

  // A click as the scripted input makes it: pointer down on the element's centre on the
  // next frame, up on the one after; both frames are stepped.
  void Click(const std::string& element) {
    ASSERT_NE(FindUiElement(engine(), element), nullptr) << element << " is not on screen";
    app_->scripted_input().Add(ScriptedEvent::ClickOn(element, engine().time().frame + 1));
    Frames(2);
  }
  // An interface element that is on screen (clickable or showing text).
  bool Shown(const std::string& element) { return FindUiElement(engine(), element) != nullptr; }
  // The first entity of that name that is active; pages share names (each has a btn_Back).
  Entity* FindOnScreen(const std::string& name) {
    Entity* found = nullptr;
    engine().ForEachEntity([&](Entity& e) {
      if (!found && e.name() == name && e.active_in_hierarchy()) found = &e;
    });
    return found;
  }
  bool Active(const std::string& name) { return FindOnScreen(name) != nullptr; }

 protected:
  std::unique_ptr<GameApp> app_;
};

}  // namespace vantage::testing
