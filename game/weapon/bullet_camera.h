#pragma once
// The bullet camera: a projectile that flies from the rifle to the stored hit point and,
// on arrival, makes shot resolution apply that hit; and the follow camera that watches
// it creep, chases it, then backs off and watches what it hit.
//
// Contract of BulletControl:
// - While `isMoveBullet`, each physics step eases the speed toward `_speed` by the step's
//   fraction, moves toward `_posToMove` and faces it. A step that would reach or pass the
//   point ends on it, so every flight arrives at its point.
// - It arrives once: at its point, or at the first trigger contact with another collider
//   that is not the shooter's (the player's body, the rifle and its mount).
//   Arrival hides it, switches its collider off, restores the time scale, points the
//   follow camera at what was hit (15 units back), applies the stored hit, and 3 seconds
//   later readies the rifle, switches the follow camera off and removes the projectile
//   0.1 seconds after that.
//
// Contract of CameraSmoothFollow:
// - The instance exists while its entity lives; its camera is switched on only while it
//   follows. In CP3 it rides close behind its target, drifting from its left to its
//   right; in every other mode it only turns toward its target.
#include "engine/core/engine.h"
#include "engine/physics/physics_components.h"

namespace vantage::game {

class BulletControl : public Component {
 public:
  static void Bind(ClassBuilder<BulletControl>& c);

  Vec3 _posToMove{0, 0, 0};
  bool isMoveBullet = false;
  float _speed = 50;
  EntityRef _bulletMesh;
  EntityRef _bulletMeshEffect;

  // Closer than this to its point, the projectile has arrived.
  static constexpr float kArrivalDistance = 0.3f;

  void OnHitWithAI(Entity* hit_entity);
  void DisableMeshRenderer();
  void OnHitTarget();
  void DestroyAfterDelay();

  // The player's body, the rifle or its mount: the projectile flies through these.
  static bool IsShooter(const Entity& other);

  bool arrived() const { return onHit; }
  float current_speed() const { return _OriginalMovementSpeed; }

  void OnPhysicsStep() override;
  void OnTriggerContact(Entity& other) override;

 private:
  float _OriginalMovementSpeed = 0;
  bool onHit = false;
};

class CameraSmoothFollow : public Component {
 public:
  enum class eCameraMode {
    MoveCamera = 0,
    StaticCamera = 1,
    CP1 = 2,
    CP2 = 3,
    CP3 = 4,
    CP4 = 5,
    CP5 = 6,
    CP6 = 7,
    RotationCamera = 8,
  };

  static void Bind(ClassBuilder<CameraSmoothFollow>& c);
  static inline CameraSmoothFollow* _instance = nullptr;

  eCameraMode mMode = eCameraMode::MoveCamera;
  EntityRef target;
  float smooth = 0.01f;
  float distance = 25;
  float height = 0;

  // Distance the camera backs off along its view when it starts watching a hit.
  static constexpr float kStaticBackOff = 15;

  void SetCameraMovementStatus(bool isMove, Entity* _target, eCameraMode mCameraMode);

  bool is_following() const { return isCameraMovement; }
  float right_left_offset() const { return _RightLeftMovementVal; }

  // The player's view draws until a shot is followed.
  void OnFirstActive() override;
  void OnPhysicsStep() override;

 private:
  float yVelocity = 0;
  float updateSpeed = 7;
  bool isCameraMovement = false;
  float _RightLeftMovementVal = -0.25f;
};

}  // namespace vantage::game

namespace vantage {
template <>
struct EnumNames<game::CameraSmoothFollow::eCameraMode> {
  static constexpr std::array<std::pair<const char*, int>, 9> names{{{"MoveCamera", 0},
                                                                     {"StaticCamera", 1},
                                                                     {"CP1", 2},
                                                                     {"CP2", 3},
                                                                     {"CP3", 4},
                                                                     {"CP4", 5},
                                                                     {"CP5", 6},
                                                                     {"CP6", 7},
                                                                     {"RotationCamera", 8}}};
};
}  // namespace vantage

namespace vantage::game {

// Removes its entity a fixed time after it first becomes active: spent cases, bullet marks
// and impact effects clean up after themselves.
class TimedRemoval : public Component {
 public:
  static void Bind(ClassBuilder<TimedRemoval>& c);
  float seconds = 5;
  void OnFirstActive() override { engine().Destroy(entity(), seconds); }
};

}  // namespace vantage::game
