#pragma once
// Puts the player's settings to work in an engine: loads them from the save, adds the
// play controls, the menu focus ring and captions, and keeps sound levels in step.
#include "engine/core/engine.h"

namespace vantage::game {

// Reads the settings from the engine's save and adds the systems that apply them.
void InstallSettings(Engine& engine);

// Applies what the settings change outside any one scene: the master, music and effects
// levels (the game's sound switch still mutes everything), marked music sources.
class SettingsApplySystem final : public System {
 public:
  const char* name() const override { return "settings"; }
  void PreFrame(Engine& engine) override;
  void SceneLoaded(Engine&, const std::string&) override { applied_revision_ = ~0ull; }

 private:
  unsigned long long applied_revision_ = ~0ull;
  // The drawing quality this run started with (the command line may have chosen it); a
  // change on the settings page replaces it.
  int started_quality_ = -1;
};

}  // namespace vantage::game
