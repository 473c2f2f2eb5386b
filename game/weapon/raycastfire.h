#pragma once
// Shot resolution on the rifle's ray-firer entity: one ray per projectile from the
// entity's position along its forward axis with spread, the hit classified by the
// collider's tag ("target", "civilians", "Untagged") and by words in its entity's name
// ("cartarget", "carbody", "head", "neck").
//
// Contract:
// - "fire" casts `projectilecount` independent rays. Scenery gets a bullet hole and an
//   impact effect parented to what was hit; characters and cars are resolved at once by
//   OnAIShoot, except the shot that hits the last target and will kill it (or hits the
//   last target car): that one freezes the scene and hands the hit to the bullet camera,
//   which calls OnAIShoot when its projectile arrives. `_hit` stays the last ray's hit.
// - Every frame the aim marker (the rifle scope's second child) is hidden while a spread
//   ray rests on a person and shown otherwise.
// - A car already thrown (it carries a rigid body) ignores later hits.
#include <optional>

#include "engine/core/engine.h"
#include "engine/physics/physics_components.h"

namespace vantage::game {

class raycastfire : public Component {
 public:
  static void Bind(ClassBuilder<raycastfire>& c);
  static inline raycastfire* _instance = nullptr;  // set while enabled

  float force = 500;
  float damage = 50;
  float range = 100;
  int mask = -1;
  int projectilecount = 1;
  float inaccuracy = 0.1f;
  TemplateRef impactnormal;
  TemplateRef impactEffect;
  // Impact effect on metal (cars, lamps, signs: scenery marked MetalSurface); the stone
  // effect `impactEffect` is used where it is not set.
  TemplateRef impactMetalEffect;
  std::optional<RaycastHit> _hit;

  void fire();
  void firebullet();
  void OnAIShoot();
  void OnShootingCar(Entity& car);
  void StopAllAnimations();
  bool ShowBulletFire();
  void CallLevelComplete();
  void CallLevelFail();

  Entity* aim_marker() const { return obj_RaycastPoint.get(); }
  // Rays of this play that met a target, and that met anyone who looks like a person
  // (targets, civilians, police), for the play screen's hit marker and the result's stars.
  int target_hits() const { return target_hits_; }
  int people_hits() const { return people_hits_; }

  // Scale given to a bullet hole in its parent's space.
  static constexpr float kBulletHoleScale = 4;

  void OnFirstActive() override;
  void OnFrame() override;

 private:
  // A ray with spread from this entity, `range` long, against every solid collider.
  std::optional<RaycastHit> CastSpreadRay();
  void PlaceMark(const TemplateRef& templ, const RaycastHit& hit, bool bullet_hole);
  EntityRef obj_RaycastPoint;
  int target_hits_ = 0;
  int people_hits_ = 0;
};

// Marks scenery made of metal: a shot at it throws sparks instead of dust.
class MetalSurface : public Component {
 public:
  static void Bind(ClassBuilder<MetalSurface>&) {}
};

}  // namespace vantage::game
