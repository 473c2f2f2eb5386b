/*
 * Runs the rifle as a per-frame state machine. OnFrame eases both cameras, works out canfire,
 * moves the rifle to its aimed or open pose, starts a reload on an empty magazine and lastly tries
 * to fire. A shot begins in fire, which schedules OnShoot and then messages the ray resolver; the
 * resolver may answer within that message by calling CreateBullet, which cancels the scheduled
 * call and starts a two-stage chase. Is_ReadyShoot, isBulletMoving, canaim and canreload carry
 * state between these steps. Delayed steps run as sequences or scheduled calls and check their
 * entity references again when they resume.
 */
#include "game/weapon/generic_shooter.h"
#include "engine/render/render_components.h"

#include <algorithm>

#include "engine/input/input_state.h"
#include "engine/prefs/pref_store.h"
#include "game/ingame_ui/ingame_ui_calls.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"
#include "game/weapon/bullet_camera.h"
#include "game/weapon/raycastfire.h"
#include "game/weapon/scope_camera.h"
#include "game/weapon/weapon_sway.h"
#include "game/characters/player_controller.h"

namespace vantage::game {


namespace {
// The reserve every play starts with: it does not run out in practice.
constexpr int kReserveAtStart = 10000;
// Zoom and range of the long rifles (11..20) and the short ones (1..10).
constexpr int kLastShortRifle = 10;
constexpr float kLongRifleZoomMultiplier = 4.2f;
constexpr float kLongRifleRange = 400;
constexpr float kShortRifleRange = 200;
constexpr float kShortRifleZoomBase = 2.7f;
// The slider value from which the player aims.
constexpr float kAimFromSliderValue = 0.01f;
// Rates of the field-of-view easing (fraction per second) and of the retract move.
constexpr float kMainFovRate = 5;
constexpr float kWeaponFovRate = 2;
constexpr float kRetractUnitsPerSecond = 5;
constexpr int kMuzzleParticles = 5;
constexpr float kShotPitchBase = 0.98f, kShotPitchSpread = 0.1f;
// The projectile creeps at first so the follow camera can show it leave the rifle.
constexpr float kCreepSpeed = 1.2f;
constexpr float kChaseSpeed = 35;
constexpr float kCreepSeconds = 1;
const Vec3 kShellForce{20, 80, 0};
const Vec3 kShellTorque{35, 45, 0};

// Clamping t means a long frame lands on b instead of shooting past it. With rate 5 and a 0.02 s
// frame, t is 0.1, so 65 eased towards 45 becomes 63.
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }

// Steps at most max_step along the straight line and returns the target exactly once it is within
// reach, so the pose settles without overshoot. The zero-length test also keeps the division below
// from producing NaN.
Vec3 MoveTowards(const Vec3& from, const Vec3& to, float max_step) {
  const Vec3 d = to - from;
  const float len = glm::length(d);
  if (len <= max_step || len == 0) return to;
  return from + d / len * max_step;
}

void SetMeshesDrawn(Entity& e, bool drawn) {
  // Kept between calls: the rifle's view is switched every frame.
  static std::vector<MeshRenderer*> meshes;
  // The vector is static, so pointers left from the previous call, possibly to meshes that are
  // gone, must be dropped before it is filled again.
  meshes.clear();
  e.GetAllInChildren(meshes, true);
  for (MeshRenderer* m : meshes) m->drawn = drawn;
}
}  // namespace

// The method names matter beyond content: Schedule and CancelScheduled refer to OnShoot and
// SetToMoveCamera by these strings, so a rename has to change both places.
void genericShooter::Bind(ClassBuilder<genericShooter>& c) {
  c.SingleInstance(&myScript, InstanceRule::kSetOnCreate);
  c.Field("normalposition", &genericShooter::normalposition)
      .Field("aimposition", &genericShooter::aimposition)
      .Field("aimFOV", &genericShooter::aimFOV)
      .Field("normalFOV", &genericShooter::normalFOV)
      .Field("weaponnormalFOV", &genericShooter::weaponnormalFOV)
      .Field("weaponaimFOV", &genericShooter::weaponaimFOV)
      .Field("speed", &genericShooter::speed)
      .Field("player", &genericShooter::player)
      .Field("weaponRoot", &genericShooter::weaponRoot)
      .Field("twohanded", &genericShooter::twohanded)
      .Field("myAudioSource", &genericShooter::myAudioSource)
      .Field("fireAudioSource", &genericShooter::fireAudioSource)
      .Field("emptySound", &genericShooter::emptySound)
      .Field("fireSound", &genericShooter::fireSound)
      .Field("readySound", &genericShooter::readySound)
      .Field("reloadSound", &genericShooter::reloadSound)
      .Field("ammoToReload", &genericShooter::ammoToReload)
      .Field("projectilecount", &genericShooter::projectilecount)
      .Field("inaccuracy", &genericShooter::inaccuracy)
      .Field("spreadNormal", &genericShooter::spreadNormal)
      .Field("spreadAim", &genericShooter::spreadAim)
      .Field("force", &genericShooter::force)
      .Field("damage", &genericShooter::damage)
      .Field("range", &genericShooter::range)
      .Field("smoothdamping", &genericShooter::smoothdamping)
      .Field("mask", &genericShooter::mask)
      .Field("fireAnim", &genericShooter::fireAnim)
      .Field("fireAnimSpeed", &genericShooter::fireAnimSpeed)
      .Field("reloadAnim", &genericShooter::reloadAnim)
      .Field("reloadAnimSpeed", &genericShooter::reloadAnimSpeed)
      .Field("readyAnim", &genericShooter::readyAnim)
      .Field("shell", &genericShooter::shell)
      .Field("shellPos", &genericShooter::shellPos)
      .Field("shellejectdelay", &genericShooter::shellejectdelay)
      .Field("ammo", &genericShooter::ammo)
      .Field("currentammo", &genericShooter::currentammo)
      .Field("muzzle", &genericShooter::muzzle)
      .Field("Bullet", &genericShooter::Bullet)
      .Required()
      .Field("BulletPosition", &genericShooter::BulletPosition)
      .Required()
      .Field("CameraPosition", &genericShooter::CameraPosition)
      .Field("clipShell", &genericShooter::clipShell)
      .Field("retractPos", &genericShooter::retractPos)
      .Field("weaponcamera", &genericShooter::weaponcamera)
      .Field("isreloading", &genericShooter::isreloading)
      .Field("rayfirer", &genericShooter::rayfirer)
      .Field("Is_Fire", &genericShooter::Is_Fire)
      .Field("Is_ReadyShoot", &genericShooter::Is_ReadyShoot)
      .Field("DelayForShoot", &genericShooter::DelayForShoot)
      .Field("Gun", &genericShooter::Gun)
      .Field("Scope", &genericShooter::Scope)
      .Field("Hands", &genericShooter::Hands)
      .Field("GunMesh", &genericShooter::GunMesh)
      .Field("Is_ZoomMode", &genericShooter::Is_ZoomMode)
      .Field("isCameraZoomed", &genericShooter::isCameraZoomed);
  c.Method("CheckFire", &genericShooter::CheckFire)
      .Method("fire", &genericShooter::fire)
      .Method("OnShoot", &genericShooter::OnShoot)
      .Method("SetToMoveCamera", &genericShooter::SetToMoveCamera)
      .Method("SetZoom", &genericShooter::SetZoom)
      .Method("doRetract", &genericShooter::doRetract)
      .Method("doNormal", &genericShooter::doNormal)
      .Method("ejectshell", &genericShooter::ejectshell)
      .Method("onstart", &genericShooter::onstart)
      .Method("reload", &genericShooter::reload);
}

void genericShooter::OnCreated() {
  ammo = kReserveAtStart;
  const int gun = StaticVariables::iSelectedGun();
  if (gun > kLastShortRifle) {
    ZoomMiltiplier = kLongRifleZoomMultiplier;
    range = kLongRifleRange;
  } else {
    // The division is between integers, so the zoom comes in steps: guns 1 to 7 give 0 + 2.7 =
    // 2.7, and guns 8 to 10 give 1 + 2.7 = 3.7.
    ZoomMiltiplier = static_cast<float>(gun / 8) + kShortRifleZoomBase;
    log::Debug("ZoomMiltiplier", ZoomMiltiplier);
    range = kShortRifleRange;
  }
}

void genericShooter::OnFirstActive() {
  // The clip sets are added before onstart runs, because onstart plays readyAnim by its name.
  if (ClipPlayer* player_clips = clip_player()) {
    for (const ClipRef* clip : {&fireAnim, &reloadAnim, &readyAnim})
      if (clip->set) player_clips->AddClips(clip->set);
    player_clips->Stop();
  }
  onstart();
}

// A refused call leaves Is_Fire at its earlier value, whether the input was a press or a release.
// canfire is the value the last OnFrame left behind.
void genericShooter::CheckFire(bool Is_FireInput) {
  if (canfire && !isreloading) Is_Fire = Is_FireInput;
}

// Without a player or a playercontroller the answer is false, so firing is not held back.
bool genericShooter::PlayerRunning() const {
  if (player)
    if (auto* body = player->Get<playercontroller>()) return body->running;
  return false;
}

void genericShooter::SetPlayerCanRun(bool can_run) {
  if (player)
    if (auto* body = player->Get<playercontroller>()) body->canrun = can_run;
}

// Gates both fire and reload. An entity without a ClipPlayer counts as idle, so neither is blocked
// there.
bool genericShooter::AnyClipPlaying() const {
  const ClipPlayer* p = clip_player();
  return p && p->IsPlaying();
}

void genericShooter::PlayClip(const ClipRef& clip) {
  if (ClipPlayer* p = clip_player(); p && clip) p->Play(clip.name());
}

// The fallback of 0 lies below the aiming threshold, so a scene without a slider stays in open
// view.
float genericShooter::ZoomSliderValue() const {
  return ZoomSlider::myScript ? ZoomSlider::myScript->value() : 0.0f;
}

// Readies the rifle, on first activation and again from doNormal. It hands the shot parameters to
// the resolver, then either resumes a reload or plays the ready sound and clip.
void genericShooter::onstart() {
  if (myAudioSource) myAudioSource->Stop();
  if (fireAudioSource) fireAudioSource->Stop();
  retract = false;
  if (weaponRoot)
    if (auto* animator = weaponRoot->Get<Animator>()) animator->SetBool("twohanded", twohanded);
  if (rayfirer)
    if (auto* resolver = rayfirer->Get<raycastfire>()) {
      // The resolver casts with its own copies of these values. The range passed on here is the
      // one OnCreated chose for the gun, 200 or 400.
      resolver->inaccuracy = inaccuracy;
      resolver->damage = damage;
      resolver->range = range;
      resolver->force = force;
      resolver->projectilecount = projectilecount;
    }
  // Stopping the clips has to come before the reload call below, since reload returns at once
  // while a clip is playing.
  if (ClipPlayer* p = clip_player()) p->Stop();
  if (isreloading) {
    reload();
    return;
  }
  if (clipShell) clipShell->SetActive(true);
  if (myAudioSource) {
    myAudioSource->set_clip(readySound);
    myAudioSource->set_time(0);
    myAudioSource->set_loop(false);
    myAudioSource->set_volume(1);
    myAudioSource->Play();
  }
  PlayClip(readyAnim);
  canfire = true;
}

// The order matters: cameras ease towards the fields chosen on the previous frame, canfire is
// rebuilt before anything narrows it, and firing comes last so it sees this frame's state.
void genericShooter::OnFrame() {
  const float t = time().delta;
  InputState& input = engine().input();
  audioTime = myAudioSource ? static_cast<float>(myAudioSource->time()) : 0.0f;

  Camera* main = Camera::Main();
  if (main) main->field_of_view = Lerp(main->field_of_view, nextField, kMainFovRate * t);
  if (weaponcamera)
    weaponcamera->field_of_view = Lerp(weaponcamera->field_of_view, weaponnextfield, kWeaponFovRate * t);
  // Tests the eased field, not the aim state, so zoom counts only once the view has narrowed. With
  // fields 65 and 45 and 0.02 s frames, the gap shrinks by a tenth a frame and drops below 55 on
  // the seventh.
  if (main) isCameraZoomed = main->field_of_view < kZoomedBelowDegrees;

  canfire = !PlayerRunning();
  // While retracted, CheckFire and key F take no new shots because both test canfire. The flag
  // holds until doNormal clears it.
  if (retract) {
    canfire = false;
    entity().set_local_position(MoveTowards(entity().local_position(), retractPos, kRetractUnitsPerSecond * t));
  }

  const float v = ZoomSliderValue();
  // The slider overwrites this each frame, so a value given through SetZoom lasts only until the
  // next OnFrame.
  Is_ZoomMode = v >= kAimFromSliderValue;
  WeaponSway* sway = Get<WeaponSway>();
  // canaim is false during a reload, which sends the rifle to the open branch even with the slider
  // raised.
  if (v >= kAimFromSliderValue && canaim) {
    inaccuracy = spreadAim;
    if (sway) sway->SetAim(true);
    entity().set_local_position(MoveTowards(entity().local_position(), aimposition, speed * t));
    // With no projectile in flight this hides the gun and shows the scope. During a flight the
    // arguments swap, so the open view is shown although the slider still says aim.
    CamSwitching(isBulletMoving, !isBulletMoving);
    weaponnextfield = weaponaimFOV;
    nextField = aimFOV;
    SetPlayerCanRun(false);
  } else {
    inaccuracy = spreadNormal;
    if (sway) sway->SetAim(false);
    entity().set_local_position(MoveTowards(entity().local_position(), normalposition, speed * t));
    CamSwitching(true, false);
    weaponnextfield = weaponnormalFOV;
    nextField = normalFOV;
    SetPlayerCanRun(true);
  }

  if (currentammo <= 0) {
    if (ammo <= 0) {
      canfire = false;
      canreload = false;
      if (input.GetButtonDown("Fire1")) {
        if (myAudioSource && emptySound) myAudioSource->PlayOneShot(emptySound);
      } else {
        canreload = true;
      }
    } else if (!isBulletMoving) {
      // May be called on several frames, as reload refuses while the shot's clip still plays. Once
      // accepted, it fills the magazine at once, so this branch is not entered again on the next
      // frame.
      reload();
    }
  }

  if (input.GetKeyDown("f") && canfire && !isreloading && isCameraZoomed) {
    fire();
    log::Debug("fire Started     ");
  }
  // If key F already fired in this frame, firestart is now false and no second shot follows.
  if (Is_Fire && Is_ReadyShoot && GameManager::firestart) {
    fire();
    log::Debug("fire Started");
  }
}

// Makes one shot if no clip is playing and a request is pending. The fire clip started here
// therefore also holds back the next shot until it ends.
void genericShooter::fire() {
  if (!AnyClipPlaying() && GameManager::firestart) {
    Is_ReadyShoot = false;
    // Key F fires without waiting for readiness: a shot made while cooling leaves the
    // earlier shot's readiness call in place, so the rifle is ready when that one is due.
    Schedule("OnShoot", DelayForShoot);
    ++shots_fired_;
    if (muzzle) {
      std::vector<ParticleEmitter*> emitters;
      muzzle->GetAllInChildren(emitters);
      for (ParticleEmitter* e : emitters) e->Emit(kMuzzleParticles);
    }
    // Must come after OnShoot is scheduled: the resolver may call CreateBullet inside this
    // message, and that cancels the pending call. Scheduled afterwards, OnShoot would make the
    // rifle ready while the projectile is still flying.
    if (rayfirer) rayfirer->SendMessage("fire");
    if (fireAudioSource) {
      fireAudioSource->set_clip(fireSound);
      // Varies the pitch a little from shot to shot; a random value of 0.5 gives 0.98 + 0.05 =
      // 1.03.
      fireAudioSource->set_pitch(kShotPitchBase + kShotPitchSpread * engine().random().Value());
      fireAudioSource->Play();
    }
    if (ClipPlayer* p = clip_player(); p && fireAnim) {
      p->SetSpeed(fireAnim.name(), fireAnimSpeed);
      p->Play(fireAnim.name());
    }
    // When the stored string is "true", shots do not use up the magazine.
    if (StaticVariables::Store().GetString(StaticVariables::reloadvideo) != "true") --currentammo;
  }
  // Cleared for refused attempts too, so a request made while a clip plays is dropped rather than
  // kept for later.
  GameManager::firestart = false;
}

// Ends the shot cycle. Clearing isBulletMoving also lets OnFrame bring back the scope view and
// start an automatic reload.
void genericShooter::OnShoot() {
  Is_ReadyShoot = true;
  isBulletMoving = false;
}

// The rounds are moved at the start, while isreloading and the hidden clip shell follow the clip's
// length. A 3 s clip keeps the rifle reloading for 3 s and shows the shell again after 1.5 s.
void genericShooter::reload() {
  if (AnyClipPlaying() || !canreload) return;
  const float length = reloadAnim.length();
  StartSequence(setreload(length));
  StartSequence(deactivateShell(length * 0.5f));
  if (myAudioSource) {
    myAudioSource->set_clip(reloadSound);
    myAudioSource->set_loop(false);
    myAudioSource->set_volume(1);
    myAudioSource->set_time(audioTime);
    myAudioSource->Play();
  }
  if (ClipPlayer* p = clip_player(); p && reloadAnim) {
    p->SetTime(reloadAnim.name(), frame);
    p->Play(reloadAnim.name());
  }
  // The minimum keeps the reserve from going below zero. With 10000 in reserve and 20 to load, the
  // reserve drops to 9980 and an empty magazine rises to 20.
  const int n = std::min(ammoToReload, ammo);
  ammoToReload = n;
  ammo -= n;
  currentammo += n;
}

Sequence genericShooter::setreload(float waitTime) {
  canaim = false;
  isreloading = true;
  co_await WaitSeconds(waitTime);
  isreloading = false;
  canaim = true;
}

Sequence genericShooter::deactivateShell(float waitTime) {
  if (clipShell) clipShell->SetActive(false);
  co_await WaitSeconds(waitTime);
  if (clipShell) clipShell->SetActive(true);
}

void genericShooter::CamSwitching(bool Is_CamState, bool Is_ScopeState) {
  StartSequence(CamSwitchingSequence(Is_CamState, Is_ScopeState));
}

// Is_CamState draws the gun and hands; Is_ScopeState shows the overlay and hides the aim pointer.
// The changes are made after the wait, so callers should not count on them when CamSwitching
// returns.
Sequence genericShooter::CamSwitchingSequence(bool Is_CamState, bool Is_ScopeState) {
  co_await WaitSeconds(0);
  for (const EntityRef& part : GunMesh)
    if (part)
      if (auto* mesh = part->Get<MeshRenderer>()) mesh->drawn = Is_CamState;
  if (PlayScreenEvents* ui = PlayScreen("SetAimPointerVisibility")) ui->SetAimPointerVisibility(!Is_ScopeState);
  if (Scope) Scope->SetActive(Is_ScopeState);
  if (Hands) SetMeshesDrawn(*Hands, Is_CamState);
}

void genericShooter::ejectshell(float waitTime) { StartSequence(ejectshellSequence(waitTime)); }

Sequence genericShooter::ejectshellSequence(float waitTime) {
  co_await WaitSeconds(waitTime);
  // Tested after the wait, because the references may have become empty in the meantime.
  if (!shell || !shellPos) co_return;
  Entity* copy = engine().Instantiate(shell, shellPos->position(), shellPos->rotation());
  if (!copy) co_return;
  if (auto* body = copy->Get<Rigidbody>()) {
    // Both vectors are meant in the shell's own axes, hence the TransformDirection for the torque,
    // so the ejection follows the rotation of shellPos.
    body->AddRelativeForce(kShellForce);
    body->AddTorque(copy->TransformDirection(kShellTorque));
  }
}

// Undoes doRetract and readies the rifle afresh, so the ready sound and clip play again unless a
// reload is under way.
void genericShooter::doNormal() {
  retract = false;
  onstart();
}

// Launches the visible projectile towards the hit point and hands the camera to it. The flag goes
// up first so that OnFrame shows the open view and holds back the reload.
void genericShooter::CreateBullet(const Vec3& posToMove) {
  isBulletMoving = true;
  if (!Bullet || !BulletPosition) {
    log::Error("genericShooter on \"", entity().path(),
               "\": Bullet and BulletPosition must be set to follow a shot; the shot is applied at once");
    isBulletMoving = false;
    // Without a projectile the hit is applied directly. The OnShoot that fire scheduled is left in
    // place, so the rifle becomes ready after the usual delay.
    if (raycastfire::_instance) raycastfire::_instance->OnAIShoot();
    return;
  }
  Entity* bullet = engine().Instantiate(Bullet, BulletPosition->position(), QuatIdentity());
  if (!bullet) return;
  BulletControl* control = bullet->Get<BulletControl>();
  if (control) control->_posToMove = posToMove;
  // During the creep the projectile hangs under the rifle's hierarchy and moves with it;
  // SetToMoveCamera detaches it for the chase.
  bullet->SetParent(BulletPosition->parent(), true);
  if (control) {
    control->isMoveBullet = true;
    control->_speed = kCreepSpeed;
  }
  bullet->SetActive(true);
  // Cancelled only once the projectile exists. Had Instantiate returned nothing, the scheduled
  // OnShoot would still run and clear isBulletMoving.
  CancelScheduled("OnShoot");
  if (CameraSmoothFollow::_instance && CameraPosition) {
    Entity& follow = CameraSmoothFollow::_instance->entity();
    follow.set_position(CameraPosition->position());
    follow.set_rotation(CameraPosition->rotation());
  }
  obj_BullettoFollow = EntityRef(bullet);
  if (CameraSmoothFollow::_instance)
    CameraSmoothFollow::_instance->SetCameraMovementStatus(true, bullet,
                                                           CameraSmoothFollow::eCameraMode::MoveCamera);
  Schedule("SetToMoveCamera", kCreepSeconds);
}

// Second stage of the chase, run after the creep. The projectile may already be gone by then, in
// which case there is nothing left to follow.
void genericShooter::SetToMoveCamera() {
  Entity* bullet = obj_BullettoFollow.get();
  if (!bullet) return;
  bullet->SetParent(nullptr, true);
  if (auto* control = bullet->Get<BulletControl>()) control->_speed = kChaseSpeed;
  if (CameraSmoothFollow::_instance)
    CameraSmoothFollow::_instance->SetCameraMovementStatus(true, bullet, CameraSmoothFollow::eCameraMode::CP3);
}

nlohmann::json DumpRifle(Engine& engine) {
  nlohmann::json out;
  genericShooter* rifle = genericShooter::myScript;
  if (!rifle || !engine.Alive(rifle->entity().handle())) {
    out["present"] = false;
    return out;
  }
  out["present"] = true;
  out["gun"] = StaticVariables::iSelectedGun();
  out["currentammo"] = rifle->currentammo;
  out["ammo"] = rifle->ammo;
  out["isReadyShoot"] = rifle->Is_ReadyShoot;
  out["isCameraZoomed"] = rifle->isCameraZoomed;
  out["isreloading"] = rifle->isreloading;
  if (Camera* main = Camera::Main()) {
    out["fieldOfView"] = main->field_of_view;
    const Vec3 forward = main->entity().forward();
    // Yaw turns right from +z; pitch is positive looking down.
    out["viewYaw"] = std::atan2(forward.x, forward.z) * kRadToDeg;
    // The clamp guards against rounding just beyond 1, where asin gives NaN. A forward.y of -0.5
    // yields a pitch of +30 degrees.
    out["viewPitch"] = -std::asin(std::clamp(forward.y, -1.0f, 1.0f)) * kRadToDeg;
  } else {
    // Without a main camera the field is null and the two view angles are missing, so readers must
    // check for those keys.
    out["fieldOfView"] = nullptr;
  }
  return out;
}

}  // namespace vantage::game
