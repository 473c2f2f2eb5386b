#pragma once
// The player's body at the vantage point, which enemy bullets hurt, and those bullets.
#include "engine/core/engine.h"
#include "engine/physics/physics_components.h"

namespace vantage::game {

// Sits beside a CharacterController on an entity whose name contains "Player": the
// controller's capsule is the collider enemy bullets touch. The body never walks; it only
// settles onto the ground under gravity.
class playercontroller : public Component {
 public:
  static void Bind(ClassBuilder<playercontroller>& c);

  float hitpoints = 100;
  float gravity = 20;  // metres per second squared while not on the ground
  bool isenabled = true;
  EntityRef weaponRoot;  // carries the weapon animator told whether the body is grounded
  bool running = false;  // the rifle cannot fire while it is set
  bool canrun = true;    // written by the rifle while aiming

  // Takes hit points; at 0 or less the level fails with "You are Dead..!!", otherwise the
  // play screen shows the health left.
  void Damage(float damage);
  const Vec3& move_direction() const { return moveDirection; }

  void OnPhysicsStep() override;

 private:
  Vec3 moveDirection{0, 0, 0};
};

// On the enemy bullet template, beside its Rigidbody and trigger collider. During play
// the first touch of anything destroys the bullet, after hurting the player's body if
// that is what it touched; outside play it flies on.
class EnemyBulletController : public Component {
 public:
  static constexpr float kDamage = 20;
  void OnTriggerContact(Entity& other) override;
};

}  // namespace vantage::game
