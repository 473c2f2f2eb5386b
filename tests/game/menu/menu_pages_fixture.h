#pragma once
// The menu's rifle and level pages headless, in the real game or in the real game over a
// start-up scene with test tables of rifles and levels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "tests/game/headless_game.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/state/static_variables.h"

namespace vantage::testing {

namespace fs = std::filesystem;

// An asset folder with the game's assets and scenes, where fixtures/pages takes
// the place of the start-up scene: the same cross-scene controller with test tables of
// rifles and levels. Removed when the test program ends.
struct MenuPagesAssetFolder {
  std::string path;
  ~MenuPagesAssetFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

inline std::string MenuPagesAssetDir() {
  static const MenuPagesAssetFolder folder{[] {
    const fs::path root = fs::temp_directory_path() / ("vantage_menu_pages_assets_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& entry : fs::directory_iterator(VANTAGE_TEST_ASSET_DIR))
      if (entry.path().filename() != "scenes") fs::create_directory_symlink(entry.path(), root / entry.path().filename());
    fs::create_directories(root / "scenes");
    for (const fs::path& dir : {fs::path(VANTAGE_TEST_ASSET_DIR) / "scenes", fs::path(VANTAGE_TEST_FIXTURE_DIR) / "pages"})
      for (const auto& entry : fs::directory_iterator(dir)) {
        const fs::path link = root / "scenes" / entry.path().filename();
        fs::remove(link);
        fs::create_symlink(entry.path(), link);
      }
    return root.string();
  }()};
  return folder.path;
}

class MenuPagesFixture : public ::testing::Test, public HeadlessGame {
 protected:
  // The game's menu after the fixture start-up scene.
  void StartFixture() { StartAt(MenuPagesAssetDir()); }
  // The real game, at its menu.
  void StartGame() { StartAt(""); }

  void TearDown() override {
    log::SetSink({});
    log::SetVerbose(false);
    StopGame();
  }

  // From the main menu to the rifle page, by its play button.
  void OpenRiflePage() {
    ASSERT_TRUE(RunUntilState(game::eGameState::Menu)) << "the main menu";
    Click("btn_Play");
    ASSERT_TRUE(RunUntilState(game::eGameState::Upgrades)) << "the rifle page";
  }

  // Pages share names (each has its btn_Back): the one on screen first, else any.
  Entity& Find(const std::string& name) {
    Entity* e = FindOnScreen(name);
    if (!e) e = engine().FindEntity(name);
    EXPECT_NE(e, nullptr) << name;
    return *e;
  }
  template <class T> T& Get(const std::string& name) {
    T* c = Find(name).Get<T>();
    EXPECT_NE(c, nullptr) << name;
    return *c;
  }
  std::string Text(const std::string& name) { return Get<UIText>(name).text; }

  // The mouse pressed at `from`, moved by `steps` to `to`, released: one event a frame.
  // With `hold`, the finger rests before it lifts, so nothing keeps sliding.
  void Drag(Vec2 from, Vec2 to, int steps = 4, bool hold = false) {
    auto add = [&](ScriptedEvent::Type type, Vec2 at, std::int64_t frame) {
      ScriptedEvent e;
      e.type = type;
      e.frame = frame;
      e.position = at;
      app_->scripted_input().Add(e);
    };
    const std::int64_t f = engine().time().frame + 1;
    add(ScriptedEvent::Type::PointerDown, from, f);
    for (int i = 1; i <= steps; ++i) add(ScriptedEvent::Type::PointerMove, from + (to - from) * (float(i) / steps), f + i);
    if (hold) {
      add(ScriptedEvent::Type::PointerMove, to + Vec2(1, 0), f + steps + 30);
      add(ScriptedEvent::Type::PointerUp, to + Vec2(1, 0), f + steps + 31);
      return;
    }
    add(ScriptedEvent::Type::PointerUp, to, f + steps + 1);
  }
  Vec2 ScreenCentre(const std::string& name) { return Get<UIRect>(name).ScreenRect().center(); }

  // Debug lines written from now on.
  void CaptureLog() {
    log::SetVerbose(true);
    log::SetSink([this](LogLevel, std::string_view line) { log_.emplace_back(line); });
  }
  int Logged(const std::string& line) const {
    int n = 0;
    for (const auto& l : log_) n += l == line;
    return n;
  }

  std::vector<std::string> log_;

 private:
  void StartAt(const std::string& asset_dir) {
    AppOptions options;
    options.asset_dir = asset_dir;
    HeadlessGame::StartGame(options);
    ASSERT_TRUE(RunUntilScene("MenuScene"));
    Frames(1);
  }
};

}  // namespace vantage::testing
