/*
 * Flies a projectile to a stored point and drives the camera that watches it. BulletControl moves
 * in physics steps, and both ways of ending the flight, reaching the point or touching something,
 * meet in OnHitWithAI. That method applies the shot and schedules DestroyAfterDelay, which hands
 * control back to the rifle. CameraSmoothFollow runs its own physics step and takes its orders
 * through SetCameraMovementStatus. The classes find each other through static instance pointers,
 * which are tested for null before use.
 */
#include "game/weapon/bullet_camera.h"

#include "engine/render/render_components.h"
#include "game/characters/player_controller.h"
#include "game/weapon/generic_shooter.h"
#include "game/weapon/raycastfire.h"

namespace vantage::game {


namespace {
constexpr float kSpinDegreesPerSecond = 1000;
constexpr float kWatchSeconds = 3;
constexpr float kRemoveAfterSeconds = 0.1f;
// The chase: behind, above and beside the projectile, closing 30 times the step per second.
constexpr float kChaseBehind = 0.2f;
constexpr float kChaseAbove = 0.02f;
constexpr float kChaseRate = 30;
constexpr float kSideStart = -0.15f;
constexpr float kSideEnd = 0.15f;
constexpr float kSideRate = 0.75f;

// The fraction is clamped to 0..1, so a long step lands on `b` and never beyond it.
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
}  // namespace

void BulletControl::Bind(ClassBuilder<BulletControl>& c) {
  c.Field("_posToMove", &BulletControl::_posToMove)
      .Field("isMoveBullet", &BulletControl::isMoveBullet)
      .Field("_speed", &BulletControl::_speed)
      .Field("_bulletMesh", &BulletControl::_bulletMesh)
      .Field("_bulletMeshEffect", &BulletControl::_bulletMeshEffect);
  // OnHitWithAI schedules DestroyAfterDelay by this text, so a rename has to change both places.
  c.Method("OnHitWithAI", &BulletControl::OnHitWithAI)
      .Method("DisableMeshRenderer", &BulletControl::DisableMeshRenderer)
      .Method("OnHitTarget", &BulletControl::OnHitTarget)
      .Method("DestroyAfterDelay", &BulletControl::DestroyAfterDelay);
}

void BulletControl::OnPhysicsStep() {
  if (!isMoveBullet) return;
  const float h = time().delta;
  // Speed starts at 0 and closes a fraction h of the gap each step. With `_speed` 50 and a step of
  // 0.02 it becomes 1, then 1.98, which gives the slow start of the flight.
  _OriginalMovementSpeed = Lerp(_OriginalMovementSpeed, _speed, h);
  Entity& self = entity();
  const Vec3 position = self.position();
  const Vec3 to_point = _posToMove - position;
  const float distance = glm::length(to_point);
  const float travel = h * _OriginalMovementSpeed;
  // At distance 0 there is no direction to face, and the division below would be by zero.
  if (distance > 0) {
    self.LookAt(_posToMove);
    // A step long enough to reach the point ends on it instead of passing it.
    self.set_position(travel >= distance ? _posToMove : position + to_point / distance * travel);
  }
  if (_bulletMesh) {
    Entity& mesh = *_bulletMesh;
    // Multiplying on the right turns the mesh about its own Y axis, by 20 degrees in a step of
    // 0.02 seconds.
    mesh.set_local_rotation(mesh.local_rotation() *
                            glm::angleAxis(kSpinDegreesPerSecond * h * kDegToRad, Vec3(0, 1, 0)));
  }
  // Tested after the move, so a step that ends on the point arrives in that same step. Without a
  // stored hit, null is passed on and the flight still ends.
  if (glm::length(_posToMove - self.position()) < kArrivalDistance) {
    Entity* hit = nullptr;
    if (raycastfire::_instance && raycastfire::_instance->_hit) hit = raycastfire::_instance->_hit->entity();
    OnHitWithAI(hit);
  }
}

void BulletControl::OnTriggerContact(Entity& other) {
  if (!onHit && !IsShooter(other)) OnHitWithAI(&other);
}

// Three tests: a playercontroller on the entity or above it, the rifle's `player` entity or
// anything below it, and everything under the topmost parent of the rifle. Without a rifle only
// the first applies.
bool BulletControl::IsShooter(const Entity& other) {
  // The projectile sets off from inside the player's body and the rifle's mount; on a steep
  // shot it passes through them on its way down and must not end its flight there.
  if (other.GetInParent<playercontroller>()) return true;
  const genericShooter* rifle = genericShooter::myScript;
  if (!rifle) return false;
  if (rifle->player && (&other == rifle->player.get() || other.IsDescendantOf(*rifle->player))) return true;
  const Entity* mount = &rifle->entity();
  while (mount->parent()) mount = mount->parent();
  return &other == mount || other.IsDescendantOf(*mount);
}

// The `onHit` latch is set before anything else, because a physics step and several trigger
// contacts can all report an arrival, and the shot must be applied once.
void BulletControl::OnHitWithAI(Entity* hit_entity) {
  if (onHit) return;
  onHit = true;
  log::Debug("-- Bullet Destroyed--::", hit_entity ? hit_entity->name() : std::string("(nothing)"));
  std::vector<Collider*> colliders;
  entity().GetAllInChildren(colliders, true);
  for (Collider* c : colliders) c->set_enabled(false);
  isMoveBullet = false;
  engine().set_time_scale(1);
  // The projectile is hidden, not removed, since the scheduled call still has to run on this
  // component.
  DisableMeshRenderer();
  if (CameraSmoothFollow::_instance)
    CameraSmoothFollow::_instance->SetCameraMovementStatus(true, hit_entity,
                                                           CameraSmoothFollow::eCameraMode::StaticCamera);
  if (raycastfire::_instance) raycastfire::_instance->OnAIShoot();
  OnHitTarget();
  Schedule("DestroyAfterDelay", kWatchSeconds);
}

void BulletControl::DisableMeshRenderer() {
  if (auto* mesh = Get<MeshRenderer>()) mesh->drawn = false;
  if (_bulletMesh) _bulletMesh->SetActive(false);
  if (_bulletMeshEffect) _bulletMeshEffect->SetActive(false);
}

void BulletControl::OnHitTarget() { log::Debug("On Hit"); }

void BulletControl::DestroyAfterDelay() {
  if (genericShooter::myScript) genericShooter::myScript->OnShoot();
  if (CameraSmoothFollow::_instance)
    CameraSmoothFollow::_instance->SetCameraMovementStatus(false, nullptr, CameraSmoothFollow::eCameraMode::CP3);
  engine().Destroy(entity(), kRemoveAfterSeconds);
}

void CameraSmoothFollow::Bind(ClassBuilder<CameraSmoothFollow>& c) {
  c.SingleInstance(&_instance, InstanceRule::kSetOnCreate);
  c.Field("mMode", &CameraSmoothFollow::mMode)
      .Field("target", &CameraSmoothFollow::target)
      .Field("smooth", &CameraSmoothFollow::smooth)
      .Field("distance", &CameraSmoothFollow::distance)
      .Field("height", &CameraSmoothFollow::height);
}

// Each call restarts the sideways drift and replaces the target. In StaticCamera mode each call
// also moves the camera back another 15 units from where it stands, so it is meant to be called
// once per hit.
void CameraSmoothFollow::SetCameraMovementStatus(bool isMove, Entity* _target, eCameraMode mCameraMode) {
  mMode = mCameraMode;
  _RightLeftMovementVal = kSideStart;
  isCameraMovement = isMove;
  if (auto* camera = Get<Camera>()) camera->set_enabled(isMove);
  target = EntityRef(_target);
  if (mCameraMode == eCameraMode::StaticCamera) entity().Translate(-entity().forward() * kStaticBackOff);
}

void CameraSmoothFollow::OnFirstActive() {
  // If following has already begun before this first activation, the camera must stay on.
  if (auto* camera = Get<Camera>(); camera && !isCameraMovement) camera->set_enabled(false);
}

void CameraSmoothFollow::OnPhysicsStep() {
  if (!isCameraMovement) return;
  Entity* t = target.get();
  // With nothing to look at, for example after a hit on nothing, the camera holds its pose.
  if (!t) return;
  Entity& self = entity();
  if (mMode == eCameraMode::CP3) {
    const float h = time().delta;
    const Vec3 p = t->position();
    const Vec3 goal = p - kChaseBehind * t->forward() + _RightLeftMovementVal * t->right() + kChaseAbove * t->up();
    const Vec3 x = self.position();
    // With a step of 0.02 the camera covers 0.6 of the gap. Steps longer than 1/30 second are
    // capped at the whole gap, so it cannot overshoot the goal and swing back.
    self.set_position(x + (goal - x) * std::min(1.0f, kChaseRate * h));
    self.LookAt(p);
    // The offset closes a fraction of what remains, so the drift slows toward the right: a step of
    // 0.02 moves it from -0.15 to -0.1455.
    _RightLeftMovementVal = Lerp(_RightLeftMovementVal, kSideEnd, kSideRate * h);
    return;
  }
  self.LookAt(t->position());
}

}  // namespace vantage::game

namespace vantage::game {
// `seconds` is read once, at first activation; changing it later does not move the removal.
void TimedRemoval::Bind(ClassBuilder<TimedRemoval>& c) { c.Field("seconds", &TimedRemoval::seconds); }
}  // namespace vantage::game
