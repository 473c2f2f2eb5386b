/*
 * Gives the animation tests an engine that advances only when told to, in steps of a sixtieth of a
 * second. AnimWorld registers the components by name, builds the engine from that registry and
 * installs the animation system and library; the other classes count event calls, hold a clip
 * reference or catch log lines for a test to inspect.
 */
#pragma once
// An engine over the fixture asset folder with the animation step, and two small
// components the fixtures use: one that counts animation events, one with a clip field.
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anim.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace vantage::anim_test {

inline constexpr float kFrame = 1.0f / 60;

class ShotCounter : public Component {
 public:
  static void Bind(ClassBuilder<ShotCounter>& c) {
    c.Method("ShootPlayer", &ShotCounter::ShootPlayer);
    c.Method("OnReady", &ShotCounter::OnReady);
  }
  void ShootPlayer() { ++shots; }
  void OnReady() { ++ready; }
  int shots = 0;
  int ready = 0;
};

class ClipHolder : public Component {
 public:
  static void Bind(ClassBuilder<ClipHolder>& c) { c.Field("fire", &ClipHolder::fire); }
  ClipRef fire;
};

// Collects error and warning lines while alive.
class LogCapture {
 public:
  LogCapture() {
    log::SetSink([this](LogLevel level, std::string_view text) {
      if (level >= LogLevel::Warning) lines.emplace_back(text);
    });
  }
  ~LogCapture() { log::SetSink({}); }
  // The sink holds this object's address: a copy would collect nothing, and its destructor would
  // clear the sink of the first.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  bool Has(std::string_view a, std::string_view b = "") const {
    for (const auto& l : lines)
      if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

class AnimWorld {
 public:
  AnimWorld() {
    RegisterAnimComponents(registry_);
    registry_.Add<ShotCounter>("ShotCounter");
    registry_.Add<ClipHolder>("ClipHolder");
    EngineConfig config;
    config.asset_dir = VANTAGE_TEST_FIXTURE_DIR;
    engine_ = std::make_unique<Engine>(config, registry_);
    engine_->Install(std::make_unique<AnimationSystem>());
    engine_->Install(std::make_unique<AnimationLibrary>(config.asset_dir));
  }
  Engine& engine() { return *engine_; }
  void Run(float seconds) {
    // Rounds to whole frames: 0.5 s gives 30.5, cut to 30. Without the added half, a product just
    // below a whole number would lose a frame.
    const int frames = static_cast<int>(seconds * 60 + 0.5f);
    for (int i = 0; i < frames; ++i) engine_->Step(kFrame);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_->Step(kFrame);
  }

 private:
  // Declared before engine_, so it is destroyed after the engine that was built with it.
  Registry registry_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace vantage::anim_test
