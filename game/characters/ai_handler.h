#pragma once
// The behaviour of one spawned person, target or civilian: its route on the navigation
// mesh, the player's bullets, wounds and death, shooting back, blood, and the level
// outcomes a person decides (last target dead, civilian killed, target escaped, target
// alerted, body hit in a headshot-only level).
//
// Shot resolution finds this component on the hit entity or a parent and calls
// OnBulletHit with the ray's hit and whether the collider hit was a head or neck zone;
// before a shot that will kill the last target it reads _AIHealth and freezes the body
// with StopMovement(false).
#include <string>
#include <vector>

#include "engine/nav/nav_components.h"
#include "engine/physics/physics_components.h"
#include "game/characters/ai_animation_handler.h"
#include "game/characters/ai_creator.h"

namespace vantage::game {

class AIHandler : public Component {
 public:
  static void Bind(ClassBuilder<AIHandler>& c);

  // Remaining hit points of a target; a target gets the level's enemy health at hand-over.
  int _AIHealth = 100;

  // Set on the body template.
  TemplateRef obj_BloodParticle;  // burst created at each hit point
  EntityRef obj_HitBloodProjector;  // blood decal, inactive until the first hit
  EntityRef _bulletCreatePos;       // muzzle of the person's gun
  TemplateRef _EnemyBullet;         // a rigid body with an EnemyBulletController

  // Hand-over from the spawn point that created this body.
  void SetDataInStart(AICreator& base);
  // The next route step; a scheduled call or the arrival check.
  void ChangeAIFuntionAfterPointReach();
  // A bullet of the player: damage, wound or death, and the level outcome.
  void OnBulletHit(const RaycastHit& hit, bool isHeadShot);
  // Hit points a bullet of the selected rifle takes: its hit value, more on the head or neck.
  static int BulletDamage(bool head_shot);
  // Whether that bullet kills this target now; the bullet camera decides by it before the
  // bullet lands, so it must be the same sum as the hit's.
  bool WouldDie(bool head_shot) const { return BulletDamage(head_shot) >= _AIHealth; }
  static constexpr float kHeadShotFactor = 1.5f;
  // Enables (true) or disables (false) the animator and the agent together.
  void StopMovement(bool isMove);
  void OnEnemyDeath();
  void StartAttackingPlayer();
  // Called by the shooting animation at each shot moment: a bullet every second call.
  void ShootPlayer();
  void ShowHitBloodEffect(const RaycastHit& hit);
  void RemoveAllColliders();
  void SetTagForAllObjects(const std::string& _tag);
  void ResetAccessoryProperties();
  void CallLevelComplete();
  void CallLevelFail();

  // Read access for shot resolution, the state dump and tests.
  bool is_target() const { return isTarget; }
  bool is_dead() const { return isDead; }
  bool is_moving() const { return isMoving; }
  bool is_attacking() const { return static_cast<bool>(_Player); }
  bool is_loop_movement() const { return isLoopMovement; }
  int current_point() const { return currentPoint; }
  bool moving_forward() const { return isMovePointForward; }
  const std::vector<AIPointProperties>& route() const { return _AiMovementProperties; }
  AICreator* creator() const { return scr_aiCreator.get(); }
  NavAgent* agent() const { return _agent.get(); }
  AIAnimationHandler* animation() const { return scr_CharacterAnim.get(); }

  void OnFirstActive() override;
  void OnFrame() override;

 private:
  Ref<AICreator> scr_aiCreator;
  bool isTarget = false;
  bool isLoopMovement = false;
  bool isAttack = false;
  bool isAlertLevelFail = false;
  std::vector<AIPointProperties> _AiMovementProperties;

  Ref<NavAgent> _agent;
  Ref<AIAnimationHandler> scr_CharacterAnim;
  std::vector<Ref<Collider>> _colliders;
  int currentPoint = 0;
  bool isMovePointForward = true;
  bool isMoving = false;
  bool isDead = false;
  bool isShoot = false;
  EntityRef _Player;
};

}  // namespace vantage::game
