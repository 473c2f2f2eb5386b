#pragma once
// Shared pieces of the engine core tests: a component that writes every lifecycle call
// into one journal, a log catcher, and a fixture that owns a registry and an engine over
// the fixture asset folder.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace vantage::test {

// Every Probe writes "<label>:<event>" here, so the order across entities is visible.
inline std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

inline std::vector<std::string> JournalOf(const std::string& event) {
  std::vector<std::string> out;
  for (const auto& line : Journal())
    if (line.size() > event.size() && line.ends_with(":" + event)) out.push_back(line);
  return out;
}

class Probe : public Component {
 public:
  static void Bind(ClassBuilder<Probe>& c) {
    c.Field("label", &Probe::label)
        .Field("value", &Probe::value)
        .Field("target", &Probe::target)
        .Field("sound", &Probe::sound);
    c.Method("Ping", &Probe::Ping).Method("SetScale", &Probe::SetScale).Method("SetCount", &Probe::SetCount);
    c.Method("Say", &Probe::Say);
  }
  std::string label = "probe";
  int value = 0;
  EntityRef target;
  AssetPath sound;

  // What the by-name methods received.
  int pings = 0;
  float scale_arg = -1;
  int count_arg = -1;
  std::string said;

  void Ping() {
    ++pings;
    Note("Ping");
  }
  void SetScale(float s) { scale_arg = s; }
  void SetCount(int n) { count_arg = n; }
  void Say(const std::string& text) { said = text; }

  void OnCreated() override { Note("created"); }
  void OnEnabled() override { Note("enabled"); }
  void OnDisabled() override { Note("disabled"); }
  void OnFirstActive() override { Note("first"); }
  void OnFrame() override {
    ++frames;
    Note("frame");
  }
  void OnDestroyed() override { Note("destroyed"); }
  int frames = 0;

 private:
  void Note(const char* what) { Journal().push_back(label + ":" + what); }
};

// Collects error lines for the life of the object.
class LogCatcher {
 public:
  LogCatcher() {
    log::SetSink([this](LogLevel level, std::string_view text) {
      if (level == LogLevel::Error) errors.emplace_back(text);
    });
  }
  ~LogCatcher() { log::SetSink({}); }
  LogCatcher(const LogCatcher&) = delete;
  LogCatcher& operator=(const LogCatcher&) = delete;
  std::vector<std::string> errors;
};

class CoreTest : public ::testing::Test {
 protected:
  CoreTest() {
    Journal().clear();
    registry.Add<Probe>("Probe");
  }
  // Registration of further classes goes before the engine starts.
  Engine& Start(EngineConfig config = {}) {
    if (config.asset_dir.empty()) config.asset_dir = VANTAGE_TEST_FIXTURE_DIR;
    engine.reset();  // one engine at a time: the old one goes before the new one starts
    engine = std::make_unique<Engine>(std::move(config), registry);
    return *engine;
  }
  void Frames(int n, float dt = 1.0f / 60) {
    for (int i = 0; i < n; ++i) engine->Step(dt);
  }
  Probe* ProbeOn(const char* entity_name) const {
    Entity* e = engine->FindEntity(entity_name);
    return e ? e->Get<Probe>() : nullptr;
  }

  Registry registry;
  std::unique_ptr<Engine> engine;
};

}  // namespace vantage::test
