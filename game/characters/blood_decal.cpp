#include "game/characters/blood_decal.h"

#include <algorithm>

#include <glm/gtx/quaternion.hpp>

#include "engine/physics/physics_components.h"

namespace vantage::game {

namespace {
// Bodies stacked on the way down (a person over another) are passed at most this often.
constexpr int kMaxBodiesPassed = 6;
constexpr float kAboveGround = 0.01f;  // keeps the pool off the ground it lies on
constexpr float kStartShare = 0.2f;    // the pool's size when it first shows
}  // namespace

void BloodDecalProjector::Bind(ClassBuilder<BloodDecalProjector>& c) {
  c.Field("_pool", &BloodDecalProjector::_pool)
      .Field("reach", &BloodDecalProjector::reach)
      .Field("drop", &BloodDecalProjector::drop)
      .Field("spreadSeconds", &BloodDecalProjector::spreadSeconds)
      .Field("poolScale", &BloodDecalProjector::poolScale);
}

void BloodDecalProjector::OnEnabled() {
  looked_ = false;
  placed_ = false;
  spread_ = 0;
  if (_pool) _pool->SetActive(false);
}

void BloodDecalProjector::Place() {
  looked_ = true;
  Entity& self = entity();
  Vec3 from = self.position() + self.forward() * reach;
  float left = drop;
  for (int i = 0; i <= kMaxBodiesPassed && left > 0; ++i) {
    const auto hit = engine().Service<PhysicsSystem>().Raycast(from, Vec3(0, -1, 0), left);
    if (!hit) return;
    Entity* e = hit->entity();
    if (e && (e->CompareTag("target") || e->CompareTag("civilians"))) {
      left -= hit->distance + kAboveGround;
      from = hit->point - Vec3(0, kAboveGround, 0);
      continue;
    }
    const Vec3 normal = glm::length(hit->normal) > 0 ? glm::normalize(hit->normal) : Vec3(0, 1, 0);
    ground_point_ = hit->point + normal * kAboveGround;
    const float turn = engine().random().Range(0.0f, 360.0f);
    ground_rotation_ = glm::rotation(Vec3(0, 1, 0), normal) * glm::angleAxis(turn * kDegToRad, Vec3(0, 1, 0));
    placed_ = true;
    return;
  }
}

void BloodDecalProjector::OnFrame() {
  if (!looked_) Place();
  Entity* pool = _pool.get();
  if (!placed_ || !pool || spread_ >= 1) return;
  if (!pool->active_self()) {
    // The projector rides on the falling body; the pool it cast stays where it landed.
    pool->SetParent(nullptr, false);
    pool->set_position(ground_point_);
    pool->set_rotation(ground_rotation_);
    pool->SetActive(true);
  }
  spread_ = std::min(1.0f, spread_ + (spreadSeconds > 0 ? time().delta / spreadSeconds : 1.0f));
  pool->set_local_scale(Vec3(poolScale * (kStartShare + (1 - kStartShare) * spread_)));
}

}  // namespace vantage::game
