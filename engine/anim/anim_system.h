#pragma once
// The animation step of the frame: after per-frame calls and tweens (AfterFrame order
// 300) every active and enabled animator and clip player moves on by the game frame time,
// so nothing moves at time scale 0. Add it once: engine.AddSystem(std::make_unique<AnimationSystem>()).
#include <vector>

#include "engine/core/component.h"
#include "engine/core/system.h"

namespace vantage {

class Registry;

// What the animation step advances. Components join the step while active and enabled;
// a subclass that overrides OnEnabled or OnDisabled calls these too.
class AnimatedComponent : public Component {
 public:
  void OnEnabled() override;
  void OnDisabled() override;
  // Moves on by `delta` game seconds (0 at time scale 0) and writes the pose.
  virtual void Advance(float delta) = 0;

 private:
  friend class AnimationSystem;
  int step_slot_ = -1;
};

class AnimationSystem : public System {
 public:
  const char* name() const override { return "animation"; }
  int order() const override { return 300; }
  void AfterFrame(Engine& engine) override;

  std::size_t active_count() const;

 private:
  friend class AnimatedComponent;
  void Join(AnimatedComponent& c);
  void Leave(AnimatedComponent& c);

  std::vector<AnimatedComponent*> members_;  // null where one left during a step
  bool stepping_ = false;
  bool has_gaps_ = false;
};

// Animator and ClipPlayer.
void RegisterAnimComponents(Registry& registry);

}  // namespace vantage
