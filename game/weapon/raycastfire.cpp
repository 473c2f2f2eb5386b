/*
 * Resolves the rifle's shots by casting rays with random spread and acting on what they meet:
 * marks on untagged surfaces, hits on people, and forces, fire and a level result for cars.
 * firebullet stores its result in _hit and the later steps read it there, so OnAIShoot can also be
 * called after firebullet has returned. ShowBulletFire picks between applying the hit at once and
 * launching the rifle's projectile for a shot that finishes the last target. Between shots, the
 * same kind of ray switches the aim marker.
 */
#include "game/weapon/raycastfire.h"

#include <algorithm>
#include <cctype>

#include <glm/gtx/quaternion.hpp>

#include "engine/anim/anim.h"
#include "engine/nav/nav_components.h"
#include "engine/nav/waypoint_mover.h"
#include "game/ingame_ui/ingame_ui_calls.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"
#include "game/weapon/generic_shooter.h"
#include "game/characters/ai_handler.h"
#include "game/characters/police_controller.h"
#include "game/characters/vehicle_movement_handler.h"
#include "game/sound/sounds_handler.h"

namespace vantage::game {


namespace {
constexpr float kCarMass = 10;
constexpr float kCarLiftForce = 5000;
constexpr float kCarPushForce = 10000;
constexpr float kFailAfterSeconds = 2;
constexpr float kCompleteAfterSeconds = 4;
// A mark is turned about the surface normal by a whole number of degrees in [-90, 89].
constexpr int kMarkTurnMin = -90, kMarkTurnEnd = 90;
constexpr int kAimMarkerChild = 1;

std::string Lower(std::string s) {
  // The unsigned char parameter matters: passing a negative char to std::tolower is undefined.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return s;
}
bool Has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }
// Expects a name already passed through Lower; "Bip_Head" matches only as "bip_head".
bool IsHeadZone(const std::string& lower_name) { return Has(lower_name, "neck") || Has(lower_name, "head"); }

// Climbs from the hit part, itself included, to the nearest entity with a WaypointMover, or
// returns null if there is none.
Entity* CarOf(Entity& part) {
  for (Entity* e = &part; e; e = e->parent())
    if (e->Get<WaypointMover>()) return e;
  return nullptr;
}

AIHandler* PersonOf(Entity& e) { return e.GetInParent<AIHandler>(); }
}  // namespace

// _instance is empty while the component is disabled, so callers have to test it before use.
void raycastfire::Bind(ClassBuilder<raycastfire>& c) {
  c.SingleInstance(&_instance, InstanceRule::kSetOnEnable | InstanceRule::kClearOnDisable);
  c.Field("force", &raycastfire::force)
      .Field("damage", &raycastfire::damage)
      .Field("range", &raycastfire::range)
      .Field("mask", &raycastfire::mask)
      .Field("projectilecount", &raycastfire::projectilecount)
      .Field("inaccuracy", &raycastfire::inaccuracy)
      .Field("impactnormal", &raycastfire::impactnormal)
      .Field("impactEffect", &raycastfire::impactEffect)
      .Field("impactMetalEffect", &raycastfire::impactMetalEffect);
  c.Method("fire", &raycastfire::fire)
      .Method("OnAIShoot", &raycastfire::OnAIShoot)
      .Method("StopAllAnimations", &raycastfire::StopAllAnimations)
      .Method("CallLevelComplete", &raycastfire::CallLevelComplete)
      .Method("CallLevelFail", &raycastfire::CallLevelFail);
}

// If there is no rifle, scope or second child, the marker reference stays empty and OnFrame does
// nothing; firing does not depend on it.
void raycastfire::OnFirstActive() {
  genericShooter* rifle = genericShooter::myScript;
  if (!rifle || !rifle->Scope) return;
  const auto& kids = rifle->Scope->children();
  if (kids.size() > static_cast<std::size_t>(kAimMarkerChild)) obj_RaycastPoint = EntityRef(kids[kAimMarkerChild]);
}

// Offsets the forward vector separately along up and right, so the spread fills a square. An
// inaccuracy of 0.02 shifts the ray by up to 0.02 per unit on each axis, about 4 units at a
// distance of 200.
std::optional<RaycastHit> raycastfire::CastSpreadRay() {
  Entity& self = entity();
  Random& random = engine().random();
  const float u = random.Range(-inaccuracy, inaccuracy);
  const float r = random.Range(-inaccuracy, inaccuracy);
  const Vec3 direction = self.forward() + u * self.up() + r * self.right();
  return engine().Service<PhysicsSystem>().Raycast(self.position(), direction, range);
}

void raycastfire::OnFrame() {
  Entity* marker = obj_RaycastPoint.get();
  if (!marker) return;
  // Kept in a local on purpose: writing it to _hit would replace the shot that a projectile in
  // flight still has to deliver.
  const std::optional<RaycastHit> hit = CastSpreadRay();
  Entity* e = hit ? hit->entity() : nullptr;
  const bool on_person = e && (e->CompareTag("target") || e->CompareTag("civilians"));
  marker->SetActive(!on_person);
}

void raycastfire::fire() {
  for (int i = 0; i < projectilecount; ++i) firebullet();
}

void raycastfire::firebullet() {
  _hit.reset();
  _hit = CastSpreadRay();
  if (!_hit) return;
  Entity* e = _hit->entity();
  if (!e) return;
  log::Debug("---- Ray Hit :::: ", e->name(), "::::", e->tag());
  // Counted when the ray lands, before the choice of projectile or direct hit. Civilians raise
  // only the second counter.
  if (e->CompareTag("target")) ++target_hits_;
  if (e->CompareTag("target") || e->CompareTag("civilians")) ++people_hits_;
  // Ask once per hit and act on the answer, because a true result has already stopped traffic or
  // people.
  if (ShowBulletFire()) {
    if (PlayScreenEvents* ui = PlayScreen("SetInGameUIVisibility")) ui->SetInGameUIVisibility(false);
    if (genericShooter::myScript) genericShooter::myScript->CreateBullet(_hit->point);
    return;
  }
  if (e->CompareTag("Untagged")) {
    const RaycastHit hit = *_hit;
    PlaceMark(impactnormal, hit, true);
    // The metal effect needs both its template and a MetalSurface on the part or above it;
    // otherwise the general effect is used.
    const bool metal = impactMetalEffect && e->GetInParent<MetalSurface>();
    PlaceMark(metal ? impactMetalEffect : impactEffect, hit, false);
  } else if (e->CompareTag("target")) {
    OnAIShoot();
    log::Debug("COUNT TO HIT::", GameManager::_instance ? GameManager::_instance->mi_totalTargetToHit : 0);
  } else if (e->CompareTag("civilians")) {
    OnAIShoot();
  }
}

void raycastfire::PlaceMark(const TemplateRef& templ, const RaycastHit& hit, bool bullet_hole) {
  Entity* surface = hit.entity();
  if (!templ || !surface) return;
  // Normalizing a zero-length normal would give NaN, so such a hit is treated as facing up.
  const Vec3 normal = glm::length(hit.normal) > 0 ? glm::normalize(hit.normal) : Vec3(0, 1, 0);
  const Quat along_normal = glm::rotation(Vec3(0, 1, 0), normal);
  const float turn = static_cast<float>(engine().random().Range(kMarkTurnMin, kMarkTurnEnd));
  // The right-hand factor applies first, so the mark spins about its own up axis and is then
  // tilted onto the surface, which keeps it flat.
  const Quat rotation = along_normal * glm::angleAxis(turn * kDegToRad, Vec3(0, 1, 0));
  Entity* mark = engine().Instantiate(templ, hit.point, rotation);
  if (!mark) return;
  // Parenting makes the mark move along with whatever was hit.
  mark->SetParent(surface, true);
  if (bullet_hole) {
    mark->set_local_scale(Vec3(kBulletHoleScale));
    mark->set_name("BulletShot");
  }
}

// True only for a hit that would finish the last target: exactly one must remain, and it must be a
// car target or a person whom this hit would kill. With two left, the shot is applied at once.
bool raycastfire::ShowBulletFire() {
  if (!_hit) return false;
  Entity* e = _hit->entity();
  if (!e || !e->CompareTag("target")) return false;
  if (!GameManager::_instance || GameManager::_instance->mi_totalTargetToHit != 1) return false;
  const std::string n = Lower(e->name());
  if (Has(n, "cartarget")) {
    // The projectile flies to a fixed point, so the car must not drive away from it meanwhile.
    StopAllWaypointMovers(engine());
    return true;
  }
  AIHandler* person = PersonOf(*e);
  if (!person || !person->WouldDie(IsHeadZone(n))) return false;
  person->StopMovement(false);
  StopAllAnimations();
  return true;
}

// Nav agents are stopped only where an active animator sits on the same entity; waypoint movers
// are all stopped separately.
void raycastfire::StopAllAnimations() {
  for (Animator* animator : engine().FindComponents<Animator>()) {
    if (!animator->active_and_enabled()) continue;
    animator->set_enabled(false);
    if (auto* agent = animator->Get<NavAgent>(); agent && agent->active_and_enabled()) agent->Stop();
  }
  StopAllWaypointMovers(engine());
}

// Applies the stored hit. Car names are checked first, then people, then police, and the first
// match ends the search.
void raycastfire::OnAIShoot() {
  if (!_hit) return;
  Entity* e = _hit->entity();
  if (!e) return;
  const std::string n = Lower(e->name());
  if (Has(n, "cartarget") || Has(n, "carbody")) {
    Entity* car = CarOf(*e);
    // A car thrown before keeps its body: a second hit on it changes nothing.
    if (!car || car->Get<Rigidbody>()) return;
    OnShootingCar(*car);
    if (SoundsHandler::Instance) SoundsHandler::Instance->OnPlayEffect(eEffectSoundSource::hitwall);
    return;
  }
  const bool headshot = IsHeadZone(n);
  if (AIHandler* person = PersonOf(*e)) {
    person->OnBulletHit(*_hit, headshot);
    return;
  }
  if (auto* police = e->GetInParent<PoliceController>()) police->OnShootByPlayer();
}

void raycastfire::OnShootingCar(Entity& car) {
  // Stopped first so that path following does not work against the forces added below.
  if (auto* mover = car.Get<WaypointMover>()) mover->Stop();
  Rigidbody* body = car.Get<Rigidbody>();
  // The new body also marks the car as already hit: OnAIShoot ignores cars that have one, so a car
  // is counted once.
  if (!body) body = car.Add<Rigidbody>();
  if (body) {
    body->SetMass(kCarMass);
    const Vec3 point = _hit ? _hit->point : car.position();
    // Pushing at the hit point rather than the centre makes the car tumble as well as fly.
    body->AddForceAtPosition(car.up() * kCarLiftForce, point);
    body->AddForceAtPosition(car.forward() * kCarPushForce, point);
  }
  log::Debug("SHooting CAR");
  const VehicleMovementHandler* vehicle = car.Get<VehicleMovementHandler>();
  if (!vehicle)
    log::Error("car ", car.path(), " has a WaypointMover but no VehicleMovementHandler: add one to its template ",
               "so a shot knows whether it is a target and what burns");
  if (Entity* fire_effect = vehicle ? vehicle->obj_FireEffct.get() : nullptr) fire_effect->SetActive(true);
  // A car without a handler is treated as a non-target and fails the level.
  if (!vehicle || !vehicle->isTarget) {
    StaticVariables::str_DeathReason = "You Shot Police..!!";
    Schedule("CallLevelFail", kFailAfterSeconds);
    return;
  }
  // Lowers the count before testing it, so hitting the last target takes it from 1 to 0 and
  // schedules completion.
  if (GameManager::_instance && --GameManager::_instance->mi_totalTargetToHit <= 0)
    Schedule("CallLevelComplete", kCompleteAfterSeconds);
}

void raycastfire::CallLevelComplete() {
  if (PlayScreenEvents* ui = PlayScreen("ShowLevelComplete")) ui->ShowLevelComplete();
}
void raycastfire::CallLevelFail() {
  if (PlayScreenEvents* ui = PlayScreen("ShowLevelFail")) ui->ShowLevelFail();
}

}  // namespace vantage::game
