/*
 * Runs one person from hand-over to outcome. SetDataInStart has to come before OnFirstActive,
 * which starts no route for a body without a spawn point. From then on the route feeds itself: a
 * waiting step schedules the next one, and a moving step sets isMoving so that OnFrame asks for
 * the next on arrival. An alert, an attack or a death cuts in by cancelling the scheduled step.
 * Level failures write their reason to str_DeathReason first and then call CallLevelFail, directly
 * or after a delay.
 */
#include "game/characters/ai_handler.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/render/render_components.h"
#include "game/ingame_ui/ingame_ui_calls.h"
#include "game/settings/handed_layout.h"
#include "game/weapon/scope_camera.h"
#include "game/sound/sounds_handler.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"

namespace vantage::game {

namespace {

// One constant binds, schedules and cancels the step, so a cancel cannot miss a pending call
// through a differing name.
constexpr const char* kRouteStep = "ChangeAIFuntionAfterPointReach";
constexpr float kFirstStepDelay = 0.1f;
constexpr float kRunSpeed = 7.0f;  // metres per second, plus a little spread per step
constexpr float kRunSpread[2] = {-0.2f, 0.3f};
constexpr float kWalkSpeed = 2.5f;
constexpr float kWalkSpread[2] = {0.1f, 0.3f};
constexpr float kCivilianFailDelay = 1.0f;
constexpr float kAlertFailDelay = 0.25f;
constexpr float kLevelCompleteDelay = 4.0f;
constexpr float kAimSpread = 0.1f;          // metres either way around the player
constexpr float kBulletImpulse = 100.0f;    // newton-seconds along the line of fire
constexpr float kBulletLifetime = 15.0f;    // seconds
constexpr float kBloodLifetime = 5.0f;      // the burst is over long before
constexpr float kBloodDecalDistance = 1.5f; // in front of the burst, along the body's forward

bool InPlay() { return StaticVariables::mGameState == eGameState::GamePlay; }

// Enemy fire aims at the scope camera; scenes without one fall back to the main camera.
Entity* FindPlayerView() {
  if (CameraController* scope = CameraController::myScript; scope && scope->active_and_enabled())
    return &scope->entity();
  if (Camera* main = Camera::Main()) return &main->entity();
  return nullptr;
}

}  // namespace

void AIHandler::Bind(ClassBuilder<AIHandler>& c) {
  c.Field("_AIHealth", &AIHandler::_AIHealth)
      .Field("obj_BloodParticle", &AIHandler::obj_BloodParticle)
      .Field("obj_HitBloodProjector", &AIHandler::obj_HitBloodProjector)
      .Field("_bulletCreatePos", &AIHandler::_bulletCreatePos)
      .Field("_EnemyBullet", &AIHandler::_EnemyBullet);
  c.Method(kRouteStep, &AIHandler::ChangeAIFuntionAfterPointReach)
      .Method("StopMovement", &AIHandler::StopMovement)
      .Method("OnEnemyDeath", &AIHandler::OnEnemyDeath)
      .Method("StartAttackingPlayer", &AIHandler::StartAttackingPlayer)
      .Method("ShootPlayer", &AIHandler::ShootPlayer)
      .Method("RemoveAllColliders", &AIHandler::RemoveAllColliders)
      .Method("SetTagForAllObjects", &AIHandler::SetTagForAllObjects)
      .Method("ResetAccessoryProperties", &AIHandler::ResetAccessoryProperties)
      .Method("CallLevelComplete", &AIHandler::CallLevelComplete)
      .Method("CallLevelFail", &AIHandler::CallLevelFail);
}

// The route is copied, so currentPoint indexes a list that later changes to the spawn point do not
// touch. Colliders are gathered once: one added afterwards is neither tagged nor switched off at
// death.
void AIHandler::SetDataInStart(AICreator& base) {
  scr_aiCreator = &base;
  isTarget = base.isTarget;
  isLoopMovement = base.isLoopable;
  isAttack = base.isAttackOnAlert;
  isAlertLevelFail = base.isAlertLevelFail;
  _AiMovementProperties = base._AiMovementProperties;

  _agent = Get<NavAgent>();
  scr_CharacterAnim = Get<AIAnimationHandler>();
  if (!_agent) log::Error("person ", entity().path(), " has no NavAgent: add one so it can walk its route");
  if (!scr_CharacterAnim) log::Error("person ", entity().path(), " has no AIAnimationHandler: add one");

  // A civilian keeps the template's health, which OnBulletHit does not consult: one hit kills.
  if (isTarget) _AIHealth = StaticVariables::i_EnemyHealth;
  std::vector<Collider*> found;
  entity().GetAllInChildren<Collider>(found, true);
  _colliders.assign(found.begin(), found.end());
  SetTagForAllObjects(isTarget ? "target" : "civilians");
}

// The collider entities need the tag as well as the root, because BloodDecalProjector::Place
// compares the tag of the entity its ray hits in order to pass through people. The strings
// "target" and "civilians" must stay the same in both places.
void AIHandler::SetTagForAllObjects(const std::string& _tag) {
  entity().set_tag(_tag);
  for (const Ref<Collider>& c : _colliders)
    if (Collider* collider = c.get()) collider->entity().set_tag(_tag);
}

void AIHandler::OnFirstActive() {
  AICreator* creator = scr_aiCreator.get();
  if (!creator) {
    // A body placed straight into a scene has no route to walk and no outcome to decide.
    log::Warning("person ", entity().path(), " was not created by a spawn point (AICreator): it stands still");
    return;
  }
  // The accessories are handed over before the first step, which may already toggle the suitcase.
  if (AIAnimationHandler* anim = scr_CharacterAnim.get()) anim->UseWearablesOf(*creator);
  Schedule(kRouteStep, kFirstStepDelay);
}

// currentPoint is the step to run next, not the one under way. A looping route turns round at its
// ends and repeats the end step: three steps run as 0, 1, 2, 2, 1, 0, 0, 1. A suitcase toggle on
// an end step therefore flips twice at each turn.
void AIHandler::ChangeAIFuntionAfterPointReach() {
  // Returning before isMoving is cleared lets OnFrame keep asking for a walker who arrives outside
  // play, so the next step starts once play runs.
  if (!InPlay()) return;
  isMoving = false;
  const int length = static_cast<int>(_AiMovementProperties.size());
  if (length == 0 && isLoopMovement) return;  // nothing to walk back and forth: stay put
  // A route that does not loop fails the level when its last step is over: a single 10 second Idle
  // step does so about 10.1 seconds after the start, counting kFirstStepDelay. An empty one fails
  // at the first call, which also keeps the indexing below in range.
  if (currentPoint >= length) {
    if (!isLoopMovement) {
      StaticVariables::str_DeathReason = "Enemy Escaped..!!";
      CallLevelFail();
      return;
    }
    currentPoint = length - 1;
    isMovePointForward = false;
  }

  const AIPointProperties& step = _AiMovementProperties[static_cast<std::size_t>(currentPoint)];
  NavAgent* agent = _agent.get();
  const Entity* point = step._pointToReach.get();
  const bool run = step.mAnimState == eANIMATIONSTATE::Run;
  if (point && (run || step.mAnimState == eANIMATIONSTATE::Walk)) {
    // Running comes out between 6.8 and 7.3 metres per second, walking between 2.6 and 2.8.
    const float spread = run ? engine().random().Range(kRunSpread[0], kRunSpread[1])
                             : engine().random().Range(kWalkSpread[0], kWalkSpread[1]);
    isMoving = true;
    if (agent) {
      agent->speed = (run ? kRunSpeed : kWalkSpeed) + spread;
      if (!agent->SetDestination(point->position()))
        log::Warning("person ", entity().path(), ": route point ", point->path(),
                     " is not on the navigation mesh; move it onto walkable ground");
    }
  } else {
    // A Run or Walk step without a point also lands here and is treated as a wait.
    if (agent) agent->speed = 0;
    isMoving = false;
    Schedule(kRouteStep, step._fIdleTime);
  }

  // The suitcase changes before the state does, because it is one of the accessories that select
  // the animation variant.
  if (step.isSuitcaseToggle) ResetAccessoryProperties();
  if (AIAnimationHandler* anim = scr_CharacterAnim.get()) anim->ChangeState(step.mAnimState);

  if (isMovePointForward) {
    ++currentPoint;
  } else if (--currentPoint < 0) {
    currentPoint = 0;
    isMovePointForward = true;
  }
}

void AIHandler::ResetAccessoryProperties() {
  AIAnimationHandler* anim = scr_CharacterAnim.get();
  if (!anim) return;
  Wearables& w = anim->wearables();
  w.Suitcase = !w.Suitcase;
  anim->SetAccessories();
}

void AIHandler::OnFrame() {
  if (isDead || !isMoving) return;
  NavAgent* agent = _agent.get();
  // A path still being computed has no valid remaining distance yet, and testing it could skip a
  // step. A disabled agent, frozen or attacking, holds the route here too.
  if (!agent || !agent->active_and_enabled() || agent->path_pending()) return;
  const bool still = agent->velocity() == Vec3(0);
  if (agent->remaining_distance() <= agent->stopping_distance && (agent->has_path() || still))
    ChangeAIFuntionAfterPointReach();
}

int AIHandler::BulletDamage(bool head_shot) {
  // Guns count from 1, so gun 1 reads element 0. A selection of 0 or less reads the first value
  // and one past the end reads the last.
  const int gun = std::clamp(StaticVariables::iSelectedGun(), 1, static_cast<int>(StaticVariables::_bullethitValues.size()));
  const float value = static_cast<float>(StaticVariables::_bullethitValues[static_cast<std::size_t>(gun - 1)]);
  // The cast drops the fraction: a hit value of 25 gives 37 on the head, not 37.5.
  return static_cast<int>(value * (head_shot ? kHeadShotFactor : 1.0f));
}

void AIHandler::OnBulletHit(const RaycastHit& hit, bool isHeadShot) {
  // Keeps a body from dying twice, which would take the same target off the remaining count again.
  if (isDead) return;
  if (!isTarget) {
    log::Debug("hit On CIVILIANS");
    OnEnemyDeath();
    ShowHitBloodEffect(hit);
    return;
  }

  log::Debug("hit On Target");
  _AIHealth -= BulletDamage(isHeadShot);
  log::Debug("HEALTH VAL ", _AIHealth);
  if (_AIHealth <= 0) {
    if (isHeadShot)
      if (PlayScreenEvents* ui = PlayScreen("OnHeadShot")) ui->OnHeadShot();
    OnEnemyDeath();
  } else {
    log::Debug("NORMAL SHOT::", _AIHealth);
    if (AIAnimationHandler* anim = scr_CharacterAnim.get()) anim->SetInjury();
    if (isAttack) StartAttackingPlayer();
    // Returns before the headshot-only test, so the alert reason is not overwritten while the
    // failure is pending.
    if (isAlertLevelFail) {
      log::Debug("ALERT OR OTHER FUNCTIONLAITIES");
      CancelScheduled(kRouteStep);
      StaticVariables::str_DeathReason = "Enemy got Alerted..!!";
      Schedule("CallLevelFail", kAlertFailDelay);
      return;
    }
  }
  if (LevelData::Instance && LevelData::Instance->isOnlyHeadSot && !isHeadShot) {
    StaticVariables::str_DeathReason = "Shoot Enemy With Only Headshots..!!";
    Schedule("CallLevelFail", kAlertFailDelay);
  }
  ShowHitBloodEffect(hit);
}

void AIHandler::RemoveAllColliders() {
  for (const Ref<Collider>& c : _colliders)
    if (Collider* collider = c.get()) collider->set_enabled(false);
}

void AIHandler::OnEnemyDeath() {
  RemoveAllColliders();
  if (AIAnimationHandler* anim = scr_CharacterAnim.get()) {
    anim->mAnimState = eANIMATIONSTATE::Dead;
    anim->OnDeath();
  }
  // Stops OnFrame from advancing the route, since isMoving may still be true.
  isDead = true;
  CancelScheduled(kRouteStep);
  if (!isTarget) {
    StaticVariables::str_DeathReason = "You Killed Civilians..!!";
    Schedule("CallLevelFail", kCivilianFailDelay);
    return;
  }
  // The bullet camera may have frozen the body; the death must still play.
  if (Animator* animator = Get<Animator>()) animator->set_enabled(true);
  if (GameManager* gm = GameManager::_instance) {
    // The count is shared by all targets; only the one that brings it to 0 schedules completion.
    --gm->mi_totalTargetToHit;
    if (gm->mi_totalTargetToHit <= 0) Schedule("CallLevelComplete", kLevelCompleteDelay);
  }
}

void AIHandler::StopMovement(bool isMove) {
  if (Animator* animator = Get<Animator>()) animator->set_enabled(isMove);
  if (NavAgent* agent = _agent.get()) agent->set_enabled(isMove);
}

void AIHandler::StartAttackingPlayer() {
  log::Debug("Is Attack On Player");
  if (AIAnimationHandler* anim = scr_CharacterAnim.get()) {
    anim->mAnimState = eANIMATIONSTATE::ShootPlayer;
    anim->ShootPlayer();
  }
  // is_attacking reports whether this reference is set, so without a camera the person does not
  // count as attacking and ShootPlayer fires nothing.
  _Player = FindPlayerView();
  if (Entity* player = _Player.get()) entity().LookAt(player->position());
  else log::Warning("person ", entity().path(), " attacks, but the scene has no camera to aim at");
  CancelScheduled(kRouteStep);
  // The agent is stopped while still enabled, then disabled. That also blocks the arrival check in
  // OnFrame, as isMoving is left unchanged.
  if (NavAgent* agent = _agent.get()) {
    if (agent->active_and_enabled()) agent->Stop();
    agent->set_enabled(false);
  }
}

// isShoot starts false, so the first call only flips it and the second can fire. It flips even
// when no bullet could be made, which keeps the rhythm.
void AIHandler::ShootPlayer() {
  Entity* player = _Player.get();
  if (player && InPlay() && isShoot) {
    // One value shifts both x and y, so the aim strays along a single diagonal: 0.1 on each axis
    // is about 0.14 metres.
    const float r = engine().random().Range(-kAimSpread, kAimSpread);
    const Entity* muzzle = _bulletCreatePos ? _bulletCreatePos.get() : &entity();
    const Vec3 from = muzzle->position();
    if (Entity* bullet = _EnemyBullet ? engine().Instantiate(_EnemyBullet, from, QuatIdentity()) : nullptr) {
      ShowCaption(engine(), "Shot fired at you!");
      const Vec3 aim = player->position() + Vec3(r, r, 0);
      bullet->LookAt(aim);
      if (Rigidbody* body = bullet->Get<Rigidbody>()) {
        const Vec3 line = aim - from;
        // Normalising a zero vector would give an undefined direction, so a bullet created exactly
        // at its aim point gets no push.
        if (glm::length(line) > 0) body->AddForce(glm::normalize(line) * kBulletImpulse, ForceMode::Impulse);
      }
      engine().Destroy(*bullet, kBulletLifetime);
    }
  }
  isShoot = !isShoot;
}

void AIHandler::ShowHitBloodEffect(const RaycastHit& hit) {
  Entity* part = hit.entity();
  Vec3 burst_at = hit.point;
  if (obj_BloodParticle) {
    if (Entity* burst = engine().Instantiate(obj_BloodParticle, hit.point, QuatIdentity())) {
      if (part) burst->SetParent(part, true);
      burst_at = burst->position();
      engine().Destroy(*burst, kBloodLifetime);
    }
  }
  // The sound manager is optional: levels run (and are tested) without one.
  if (SoundsHandler* sounds = SoundsHandler::Instance) sounds->OnPlayEffect(eEffectSoundSource::hit);
  if (Entity* decal = obj_HitBloodProjector.get()) {
    decal->SetActive(true);
    // The distance matches the default reach of BloodDecalProjector, which looks that far forward
    // to find the hit point again. Position has to be set before LookAt, which turns the decal
    // from where it stands.
    decal->set_position(burst_at + kBloodDecalDistance * entity().forward());
    if (part) decal->SetParent(part, true);
    decal->LookAt(hit.point);
  }
}

void AIHandler::CallLevelComplete() {
  if (PlayScreenEvents* ui = PlayScreen("ShowLevelComplete")) ui->ShowLevelComplete();
}

// Takes no reason itself; whatever str_DeathReason holds when a delayed call arrives is what
// stands.
void AIHandler::CallLevelFail() {
  log::Debug("LF");
  if (PlayScreenEvents* ui = PlayScreen("ShowLevelFail")) ui->ShowLevelFail();
}

}  // namespace vantage::game
