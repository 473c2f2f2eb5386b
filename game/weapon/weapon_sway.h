#pragma once
// Tilts a rifle model against the turning of the view, so the rifle lags a little behind
// the camera, and settles it back when the view holds still. While aiming the tilt is
// scaled down by `aim_factor` (the rifle then sits at the eye and must not wander).
//
// The tilt is applied to `model` (a child of the rifle), never to the rifle's own entity:
// the rifle's own children (the ray origin, the bullet mount) must keep pointing where the
// view points.
#include "engine/core/engine.h"

namespace vantage::game {

class WeaponSway : public Component {
 public:
  static void Bind(ClassBuilder<WeaponSway>& c);

  EntityRef model;               // what tilts; its local rotation is owned by the sway
  float amount = 0.6f;           // degrees of tilt per degree the view turned this frame
  float max_angle = 6;           // degrees, in each axis
  float settle_per_second = 6;   // fraction of the tilt recovered per second
  float aim_factor = 0.2f;       // share of the tilt kept while aiming
  bool aim = false;

  void SetAim(bool is_aiming) { aim = is_aiming; }
  Vec2 tilt() const { return tilt_; }  // (pitch, yaw) degrees now applied

  void OnFirstActive() override;
  void OnFrame() override;

 private:
  Quat last_view_{1, 0, 0, 0};
  Quat rest_{1, 0, 0, 0};
  Vec2 tilt_{0, 0};
};

}  // namespace vantage::game
