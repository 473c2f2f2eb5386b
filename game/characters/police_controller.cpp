/*
 * Drives a police officer's animations and fails the level once the player shoots one: the hit
 * triggers the death pose at once, records the reason text, then schedules the level failure by
 * its bound method name.
 */
#include "game/characters/police_controller.h"

#include "engine/anim/animator.h"
#include "game/ingame_ui/ingame_ui_calls.h"
#include "game/state/static_variables.h"

namespace vantage::game {

namespace {
constexpr float kPoliceFailDelay = 1.0f;
}

void PoliceController::Bind(ClassBuilder<PoliceController>& c) {
  c.Field("isStand", &PoliceController::isStand);
  c.Method("OnShootByPlayer", &PoliceController::OnShootByPlayer)
      .Method("OnDeath", &PoliceController::OnDeath)
      .Method("CallLevelFail", &PoliceController::CallLevelFail);
}

void PoliceController::OnFirstActive() {
  if (!isStand) return;
  if (Animator* a = Get<Animator>()) a->SetTrigger("Stand");
}

void PoliceController::OnShootByPlayer() {
  log::Debug("LF");
  OnDeath();
  // Set before the delayed call is scheduled, so the reason is in place when the fail screen is
  // asked for.
  StaticVariables::str_DeathReason = "You Killed Police..!!";
  Schedule("CallLevelFail", kPoliceFailDelay);
}

void PoliceController::OnDeath() {
  if (Animator* a = Get<Animator>()) a->SetTrigger("Dead");
}

void PoliceController::CallLevelFail() {
  if (PlayScreenEvents* ui = PlayScreen("ShowLevelFail")) ui->ShowLevelFail();
}

}  // namespace vantage::game
