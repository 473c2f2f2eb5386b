/*
 * Keeps the player's body settled under gravity and takes bullet damage to the play screen. An
 * enemy bullet's contact calls Damage on the body it touched, which either reports the health left
 * or fails the level.
 */
#include "game/characters/player_controller.h"

#include "engine/anim/animator.h"
#include "game/ingame_ui/ingame_ui_calls.h"
#include "game/state/static_variables.h"

namespace vantage::game {

void playercontroller::Bind(ClassBuilder<playercontroller>& c) {
  c.Field("hitpoints", &playercontroller::hitpoints)
      .Field("gravity", &playercontroller::gravity)
      .Field("isenabled", &playercontroller::isenabled)
      .Field("weaponRoot", &playercontroller::weaponRoot)
      .Field("running", &playercontroller::running)
      .Field("canrun", &playercontroller::canrun);
  c.Method("Damage", &playercontroller::Damage);
}

void playercontroller::OnPhysicsStep() {
  CharacterController* body = Get<CharacterController>();
  if (!isenabled) {
    // Disabling the controller is one-way here: setting isenabled back to true does not enable it
    // again.
    if (body) body->set_enabled(false);
    return;
  }
  if (!body) return;
  const bool grounded = body->is_grounded();
  if (Entity* root = weaponRoot.get())
    if (Animator* a = root->Get<Animator>(); a && a->HasParameter("grounded")) a->SetBool("grounded", grounded);
  // Fall speed builds up per step: with gravity 20 and a 0.02 second step it grows by 0.4 metres
  // per second, moving the body 0.008 metres in the first step.
  if (!grounded) moveDirection.y -= gravity * time().delta;
  moveDirection.x = 0;
  moveDirection.z = 0;
  if (body->active_and_enabled()) body->Move(moveDirection * time().delta);
}

void playercontroller::Damage(float damage) {
  hitpoints -= damage;
  // From 100 hit points at 20 a bullet, the fifth hit reaches exactly 0 and fails the level.
  if (hitpoints <= 0) {
    StaticVariables::str_DeathReason = "You are Dead..!!";
    if (PlayScreenEvents* ui = PlayScreen("ShowLevelFail")) ui->ShowLevelFail();
    return;
  }
  if (PlayScreenEvents* ui = PlayScreen("PlayerGetHit")) ui->PlayerGetHit(static_cast<int>(hitpoints));
}

void EnemyBulletController::OnTriggerContact(Entity& other) {
  if (StaticVariables::mGameState != eGameState::GamePlay) return;
  if (other.name().find("Player") != std::string::npos)
    if (playercontroller* player = other.Get<playercontroller>()) player->Damage(kDamage);
  engine().Destroy(entity());
}

}  // namespace vantage::game
