/*
 * Turns each frame's change of view into an opposite tilt that decays, is clamped, and is applied
 * on top of the model's rest rotation.
 */
#include "game/weapon/weapon_sway.h"

#include <algorithm>

namespace vantage::game {

void WeaponSway::Bind(ClassBuilder<WeaponSway>& c) {
  c.Field("model", &WeaponSway::model)
      .Field("amount", &WeaponSway::amount)
      .Field("max_angle", &WeaponSway::max_angle)
      .Field("settle_per_second", &WeaponSway::settle_per_second)
      .Field("aim_factor", &WeaponSway::aim_factor)
      .Field("aim", &WeaponSway::aim);
  c.Method("SetAim", &WeaponSway::SetAim);
}

void WeaponSway::OnFirstActive() {
  last_view_ = entity().rotation();
  if (model) rest_ = model->local_rotation();
}

void WeaponSway::OnFrame() {
  const float dt = time().delta;
  const Quat view = entity().rotation();
  // The turn of the view since the last frame, in the rifle's own axes.
  const Vec3 turned = QuatToEuler(glm::inverse(last_view_) * view);
  last_view_ = view;
  const float limit = max_angle * (aim ? aim_factor : 1.0f);
  // Wrapping keeps a small turn small: 359 degrees counts as -1.
  const Vec2 push(WrapAngle180(turned.x), WrapAngle180(turned.y));
  tilt_ -= push * amount;
  // Without the floor at 0, a 0.25 s frame at 6 per second would give 1 - 1.5 = -0.5 and flip the
  // tilt.
  tilt_ *= std::max(0.0f, 1.0f - settle_per_second * dt);
  tilt_ = glm::clamp(tilt_, Vec2(-limit), Vec2(limit));
  if (model) model->set_local_rotation(rest_ * EulerToQuat(Vec3(tilt_.x, tilt_.y, 0)));
}

}  // namespace vantage::game
