#pragma once
// The player's rifle in a city scene: the fire cycle (readiness, shot delay, magazine and
// reserve, automatic reload), the aim state (rifle pose, fields of view of the main and
// weapon cameras, spread, scope overlay against open view), the look and sound of a shot,
// and the launch of the bullet camera that shot resolution asks for.
//
// Contract:
// - The last rifle created is `myScript`; the level controller activates only the selected
//   one. The zoom slider's value decides aiming (>= 0.01), the level controller's CheckFire
//   and key F decide firing, and a shot only ever happens while a fire request is pending
//   (GameManager::firestart), which every fire attempt clears.
// - Each shot sends "fire" to the rayfirer entity; shot resolution runs inside that call and
//   may launch the bullet camera with CreateBullet, which keeps the rifle not ready until the
//   projectile is removed and calls OnShoot.
// - The magazine reloads by itself when it is empty, the reserve is not, no projectile is in
//   flight and no clip plays. The rifle shows open view for the whole reload.
#include <vector>

#include "engine/anim/anim.h"
#include "engine/audio/audio_components.h"
#include "engine/core/engine.h"
#include "engine/render/render_components.h"

namespace vantage::game {

class genericShooter : public Component {
 public:
  static void Bind(ClassBuilder<genericShooter>& c);
  static inline genericShooter* myScript = nullptr;  // the current rifle; the last one created wins

  Vec3 normalposition{0, 0, 0};
  Vec3 aimposition{0, 0, 0};
  float aimFOV = 45;
  float normalFOV = 65;
  float weaponnormalFOV = 32;
  float weaponaimFOV = 20;
  float speed = 1;
  EntityRef player;
  EntityRef weaponRoot;
  bool twohanded = false;
  Ref<AudioSource> myAudioSource;
  Ref<AudioSource> fireAudioSource;
  SoundClip emptySound, fireSound, readySound, reloadSound;
  int ammoToReload = 20;
  int projectilecount = 1;
  float inaccuracy = 0.02f;
  float spreadNormal = 0.08f;
  float spreadAim = 0.02f;
  float force = 500;
  float damage = 50;
  float range = 100;
  float smoothdamping = 2;
  int mask = -1;
  ClipRef fireAnim;
  float fireAnimSpeed = 1.1f;
  ClipRef reloadAnim;
  float reloadAnimSpeed = 1;
  ClipRef readyAnim;
  TemplateRef shell;
  EntityRef shellPos;
  float shellejectdelay = 0;
  int ammo = 200;
  int currentammo = 20;
  EntityRef muzzle;
  TemplateRef Bullet;
  EntityRef BulletPosition;
  EntityRef CameraPosition;
  EntityRef clipShell;
  Vec3 retractPos{0, 0, 0};
  Ref<Camera> weaponcamera;
  bool isreloading = false;
  EntityRef rayfirer;
  bool canfire = true;  // recomputed every frame
  bool Is_Fire = false;  // the last fire input accepted by CheckFire
  bool Is_ReadyShoot = false;  // content must start it true
  float DelayForShoot = 1;
  EntityRef Gun;
  EntityRef Scope;  // scope overlay; its second child is the aim marker
  EntityRef Hands;
  std::vector<EntityRef> GunMesh;
  bool Is_ZoomMode = false;
  float ZoomMiltiplier = 0;  // degrees of field of view per unit of zoom-slider value
  bool isCameraZoomed = false;  // the main camera's field of view is below 55 degrees

  // --- the operations other components call ---
  // Takes the fire input unless the rifle cannot fire now or is reloading.
  void CheckFire(bool Is_FireInput);
  void fire();
  void OnShoot();
  void CreateBullet(const Vec3& posToMove);
  void SetToMoveCamera();
  void SetZoom(bool Is_ZoomState) { Is_ZoomMode = Is_ZoomState; }
  void CamSwitching(bool Is_CamState, bool Is_ScopeState);
  void doRetract() { retract = true; }
  void doNormal();
  void ejectshell(float waitTime);
  void onstart();
  void reload();

  // Read access for the state dump and tests.
  bool is_bullet_moving() const { return isBulletMoving; }
  // Shots this rifle has made in this play (the play screen's flash and kick follow it).
  int shots_fired() const { return shots_fired_; }
  Entity* bullet_to_follow() const { return obj_BullettoFollow.get(); }
  bool can_aim() const { return canaim; }
  float next_field() const { return nextField; }
  float weapon_next_field() const { return weaponnextfield; }

  // The field of view below which the scope counts as zoomed in.
  static constexpr float kZoomedBelowDegrees = 55;

  void OnCreated() override;
  void OnEnabled() override { isCameraZoomed = false; }
  void OnFirstActive() override;
  void OnFrame() override;

 private:
  Sequence setreload(float waitTime);
  Sequence deactivateShell(float waitTime);
  Sequence CamSwitchingSequence(bool Is_CamState, bool Is_ScopeState);
  Sequence ejectshellSequence(float waitTime);
  ClipPlayer* clip_player() const { return Get<ClipPlayer>(); }
  bool AnyClipPlaying() const;
  bool PlayerRunning() const;
  void SetPlayerCanRun(bool can_run);
  float ZoomSliderValue() const;
  void PlayClip(const ClipRef& clip);

  float nextField = 0;
  float weaponnextfield = 0;
  bool canaim = true;
  bool retract = false;
  bool canreload = true;
  float frame = 0;  // a reload always starts at the beginning of its clip
  float audioTime = 0;
  bool isBulletMoving = false;
  EntityRef obj_BullettoFollow;
  int shots_fired_ = 0;
};

// The rifle's state for the program's --dump-state output: the selected rifle, magazine,
// reserve, readiness, zoom, the main camera's field of view and the view's yaw and pitch.
// An object with "present": false when no rifle is live.
nlohmann::json DumpRifle(Engine& engine);

}  // namespace vantage::game
