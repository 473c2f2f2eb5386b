#pragma once
// The blood decal of a body: when its projector is switched on at a hit, the pool it casts
// lands on the ground below the point it looks at and spreads there. The pool leaves the
// body for the scene's root, so it stays put while the body falls and outlives it.
//
// Contract: the projector looks at the hit point from `reach` units away (the behaviour
// controller places it so). People are passed through on the way down; with no ground
// within `drop` units the pool stays hidden.
#include "engine/core/engine.h"

namespace vantage::game {

class BloodDecalProjector : public Component {
 public:
  static void Bind(ClassBuilder<BloodDecalProjector>& c);

  EntityRef _pool;          // the decal drawn on the ground
  float reach = 1.5f;       // from the projector to the hit point it looks at
  float drop = 30;          // how far below the hit point the ground is looked for
  float spreadSeconds = 1.5f;
  float poolScale = 1;      // the pool's size once spread

  bool on_ground() const { return placed_; }

  void OnEnabled() override;
  void OnFrame() override;

 private:
  void Place();
  bool looked_ = false;
  bool placed_ = false;
  float spread_ = 0;
  Vec3 ground_point_{0, 0, 0};
  Quat ground_rotation_{1, 0, 0, 0};
};

}  // namespace vantage::game
