#pragma once
// The game headless on a small firing range: the real rifle templates, the play controls,
// the follow camera and a few boxes, in a scene of this test folder over the real assets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"
#include "game/weapon/bullet_camera.h"
#include "game/weapon/generic_shooter.h"
#include "engine/render/render_components.h"
#include "game/weapon/raycastfire.h"
#include "game/weapon/scope_camera.h"

namespace vantage::testing {

namespace fs = std::filesystem;

// An asset folder whose scenes are this folder's fixtures and everything else the game's.
// Removed when the test program ends.
struct RangeAssetFolder {
  std::string path;
  ~RangeAssetFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

inline std::string RangeAssetDir() {
  static const RangeAssetFolder folder{[] {
    const fs::path root = fs::temp_directory_path() / ("vantage_weapon_assets_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& entry : fs::directory_iterator(VANTAGE_TEST_ASSET_DIR))
      if (entry.path().filename() != "scenes") fs::create_directory_symlink(entry.path(), root / entry.path().filename());
    fs::create_directory_symlink(fs::path(VANTAGE_TEST_FIXTURE_DIR) / "scenes", root / "scenes");
    return root.string();
  }()};
  return folder.path;
}

class WeaponRange : public ::testing::Test {
 protected:
  // Starts the range with rifle `gun` selected, in play.
  void StartRange(int gun = 1) {
    AppOptions options;
    options.memory_save = true;
    options.asset_dir = RangeAssetDir();
    app_ = std::make_unique<GameApp>(options);
    std::string error;
    ASSERT_TRUE(app_->Start(error)) << error;
    if (gun != 1) {
      game::StaticVariables::iSelectedGun(gun);
      engine().LoadScene("WeaponRange");
    }
    game::StaticVariables::mGameState = game::eGameState::GamePlay;
    Frames(1);
    ASSERT_NE(game::genericShooter::myScript, nullptr);
  }
  void TearDown() override {
    log::SetSink({});
    log::SetVerbose(false);
    app_.reset();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) app_->Step();
    ASSERT_EQ(app_->failure(), "");
  }
  void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }
  // Steps until `done` holds; false after `max_frames`.
  bool FramesUntil(const std::function<bool()>& done, int max_frames = 600) {
    for (int i = 0; i < max_frames; ++i) {
      if (done()) return true;
      app_->Step();
    }
    return done();
  }

  Engine& engine() { return app_->engine(); }
  game::genericShooter& rifle() { return *game::genericShooter::myScript; }
  game::raycastfire& resolver() { return *rifle().rayfirer->Get<game::raycastfire>(); }
  Camera& main_camera() { return *Camera::Main(); }
  Entity& Find(const std::string& name) {
    Entity* e = engine().FindEntity(name);
    EXPECT_NE(e, nullptr) << name;
    return *e;
  }
  UISlider& zoom_slider() { return *Find("ZoomSlider").Get<UISlider>(); }

  // Sets the zoom slider and waits until the scope is zoomed in and no clip plays.
  void ZoomIn(float slider_value = 5) {
    zoom_slider().SetValue(slider_value);
    ASSERT_TRUE(FramesUntil([&] {
      return rifle().isCameraZoomed && !rifle().Get<ClipPlayer>()->IsPlaying();
    }));
  }
  // Turns the rayfirer's view straight at a world point (the rifle turns with the view).
  void AimAt(const Vec3& point) {
    Entity& view = *rifle().entity().parent();
    const Vec3 from = view.position();
    const Vec3 d = point - from;
    const float yaw = std::atan2(d.x, d.z) * kRadToDeg;
    const float pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kRadToDeg;
    auto* controller = view.Get<game::CameraController>();
    controller->rotationX = yaw;
    controller->rotationY = -pitch;
    ASSERT_TRUE(FramesUntil([&] { return glm::dot(glm::normalize(d), rifle().rayfirer->forward()) > 0.999995f; }, 2000));
  }
  // A fire press as the play screen's button makes it.
  void PressFire() {
    game::GameManager::_instance->CheckFire(true);
    Frames(1);
  }

  // Debug lines written from now on.
  std::vector<std::string>& CaptureLog() {
    log::SetVerbose(true);
    log::SetSink([this](LogLevel, std::string_view line) { log_.emplace_back(line); });
    return log_;
  }
  bool Logged(const std::string& part) const {
    for (const auto& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<GameApp> app_;
  std::vector<std::string> log_;
};

}  // namespace vantage::testing
