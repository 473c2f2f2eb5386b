#include "app/bot/hunter.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/physics/physics_components.h"
#include "engine/ui/ui.h"
#include "game/characters/ai_creator.h"
#include "game/characters/ai_handler.h"
#include "game/characters/vehicle_movement_handler.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"
#include "game/weapon/generic_shooter.h"
#include "game/weapon/raycastfire.h"
#include "game/weapon/scope_camera.h"

namespace vantage::bot {

namespace {
using game::StaticVariables;

constexpr double kFrameSeconds = 1.0 / 60.0;
// The view eases toward where the drags left it at this rate per second: a player feels
// it as the view trailing the finger by about half a second.
constexpr float kViewEaseRate = 2.0f;
constexpr float kViewLagSeconds = 1.0f / kViewEaseRate;
// From the decision to press until the rifle fires.
constexpr float kPressLatencySeconds = 3.0f / 60.0f;

constexpr int kDecisionFramesMin = 3;
constexpr int kDecisionFramesMax = 7;
constexpr int kDragFrames = 2;
constexpr float kMaxDragPixels = 420.0f;
constexpr float kCoarseAimDegrees = 4.0f;  // close enough to bring the scope up
// The smallest head the bot fires at, in pixels of a 720-pixel-high view: a steady hand
// can still hit it (the levels keep their heads at 10 or more for a person with the rifle
// the campaign holds). It zooms in far enough to see the head at about 22 when the scope
// allows.
constexpr float kMinAimPixels = 6.0f;
constexpr float kWantPixels = 22.0f;
constexpr float kViewPixels = 720.0f;
constexpr float kZoomSliderMax = 10.0f;     // the zoom bar's range, 0 to this
constexpr float kLeastZoomShare = 0.3f;
constexpr float kMostZoomShare = 0.97f;
constexpr float kHeadRadiusUnits = 0.11f;
constexpr float kFireShareOfHead = 0.45f;  // how far from the head's middle the aim may be
// Of the rifle's spread, the share every ray of which must meet the head first: a wound
// or a body hit that loses the level calls for a wider margin.
constexpr float kSpreadShareStrict = 0.75f;
constexpr float kSpreadShare = 0.5f;
constexpr double kKeepUnseenSeconds = 2.0;  // a mark that steps behind something is waited for
constexpr std::size_t kRateSamples = 12;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool IsHeadZone(const Entity& e) {
  const std::string n = Lower(e.name());
  return n.find("head") != std::string::npos || n.find("neck") != std::string::npos;
}

Vec2 YawPitchOf(const Vec3& dir) {
  const float yaw = std::atan2(dir.x, dir.z) * kRadToDeg;
  const float horizontal = std::sqrt(dir.x * dir.x + dir.z * dir.z);
  const float pitch = std::atan2(-dir.y, horizontal) * kRadToDeg;  // positive looks down
  return {yaw, pitch};
}

Vec2 Wrapped(Vec2 a) { return {WrapAngle180(a.x), a.y}; }

// The head's hit zone of a person: its collider's middle (the entity's origin is the neck).
Entity* HeadOf(Entity& body) {
  Entity* found = nullptr;
  std::function<void(Entity&)> walk = [&](Entity& e) {
    if (found) return;
    if (&e != &body && Lower(e.name()) == "head" && e.Get<Collider>()) {
      found = &e;
      return;
    }
    for (Entity* c : e.children()) walk(*c);
  };
  walk(body);
  return found;
}

Entity* CarTargetOf(Entity& car) {
  Entity* found = nullptr;
  std::function<void(Entity&)> walk = [&](Entity& e) {
    if (found) return;
    if (Lower(e.name()).find("cartarget") != std::string::npos && e.Get<Collider>()) {
      found = &e;
      return;
    }
    for (Entity* c : e.children()) walk(*c);
  };
  walk(car);
  return found;
}

Vec3 MiddleOf(Entity& part) {
  const Collider* zone = part.Get<Collider>();
  return zone ? part.TransformPoint(zone->center) : part.position();
}

Entity* Ray() { return game::raycastfire::_instance ? &game::raycastfire::_instance->entity() : nullptr; }
Entity* View() { return game::CameraController::myScript ? &game::CameraController::myScript->entity() : nullptr; }

}  // namespace

Hunter::Hunter(Engine& engine, std::mt19937_64& random, Report report)
    : engine_(engine), random_(random), report_(std::move(report)) {}

void Hunter::Begin() {
  next_decision_ = 0;
  mark_ = {};
  mark_history_.clear();
  ray_history_.clear();
  have_view_ = false;
  heading_known_ = false;
  measuring_ = false;
  shots_ = 0;
  last_mark_health_ = -1;
}

Vec2 Hunter::ViewAngles(const Vec3& world_direction) const {
  // Angles in the frame the view turns in (its parent's), where yaw and pitch are what the
  // drags change.
  Entity* view = View();
  Entity* frame = view ? view->parent() : nullptr;
  const Vec3 local = frame ? glm::inverse(frame->rotation()) * world_direction : world_direction;
  return YawPitchOf(local);
}

void Hunter::Remember(std::deque<Sample>& history, double time, Vec2 angles) {
  if (!history.empty() && time <= history.back().time) return;
  history.push_back({time, angles});
  while (history.size() > kRateSamples) history.pop_front();
}

Vec2 Hunter::RateOf(const std::deque<Sample>& history) {
  if (history.size() < 3) return {0, 0};
  const Sample& a = history.front();
  const Sample& b = history.back();
  const double dt = b.time - a.time;
  if (dt <= 1e-6) return {0, 0};
  return Wrapped(b.angles - a.angles) / static_cast<float>(dt);
}

bool Hunter::ObserveView() {
  Entity* view = View();
  game::genericShooter* rifle = game::genericShooter::myScript;
  if (!view || !rifle) return false;
  // The view holds still while the rifle reloads or the zoom bar is held: its motion then
  // says nothing about its heading.
  const bool turning = !rifle->isreloading && !(game::ZoomSlider::myScript && game::ZoomSlider::myScript->Is_AtSlider);
  const Vec2 seen = ViewAngles(view->forward());
  if (have_view_ && turning) {
    const float ease = kViewEaseRate * static_cast<float>(engine_.time().delta);
    if (ease > 0) {
      heading_ = last_view_ + Wrapped(seen - last_view_) / ease;
      heading_known_ = true;
    }
  }
  last_view_ = seen;
  have_view_ = true;
  return heading_known_;
}

bool Hunter::AimPoint(Entity& mark, Vec3& point, float* radius) const {
  Entity* part = mark.Get<game::VehicleMovementHandler>() ? CarTargetOf(mark) : HeadOf(mark);
  if (!part) return false;
  point = MiddleOf(*part);
  if (radius) {
    // How far from the middle a shot may land and still meet the part.
    *radius = kHeadRadiusUnits;
    const Vec3 scale = part->lossy_scale();
    if (const auto* sphere = part->Get<SphereCollider>()) *radius = sphere->radius * std::min({scale.x, scale.y, scale.z});
    if (const auto* box = part->Get<BoxCollider>()) {
      const Vec3 half = box->size * scale * 0.5f;
      *radius = std::min({half.x, half.y, half.z});
    }
    *radius = std::max(*radius, 0.05f);
  }
  return true;
}

bool Hunter::IsAimPart(Entity& mark, Entity& hit) const {
  if (!hit.IsDescendantOf(mark) && &hit != &mark) return false;
  if (mark.Get<game::VehicleMovementHandler>()) return Lower(hit.name()).find("cartarget") != std::string::npos;
  return IsHeadZone(hit);
}

bool Hunter::ClearLine(Entity& mark, const Vec3& point) const {
  Entity* ray = Ray();
  if (!ray) return false;
  const Vec3 origin = ray->position();
  const float distance = glm::distance(origin, point);
  if (distance < 0.5f) return false;
  const auto hit = engine_.Service<PhysicsSystem>().Raycast(origin, point - origin, distance + 1.0f);
  Entity* e = hit ? hit->entity() : nullptr;
  return e && (e == &mark || e->IsDescendantOf(mark));
}

bool Hunter::SpreadMeetsAimPart(Entity& mark, float share) const {
  Entity* ray = Ray();
  game::genericShooter* rifle = game::genericShooter::myScript;
  auto* resolver = game::raycastfire::_instance;
  if (!ray || !rifle || !resolver) return false;
  const float spread = rifle->inaccuracy * share;
  const Vec3 origin = ray->position();
  for (const Vec2 s : {Vec2(0, 0), Vec2(-1, 0), Vec2(1, 0), Vec2(0, -1), Vec2(0, 1)}) {
    const Vec3 direction = ray->forward() + spread * s.x * ray->up() + spread * s.y * ray->right();
    const auto hit = engine_.Service<PhysicsSystem>().Raycast(origin, direction, resolver->range);
    Entity* e = hit ? hit->entity() : nullptr;
    if (!e || !IsAimPart(mark, *e)) return false;
  }
  return true;
}

bool Hunter::StrictLevel(Entity& mark) const {
  if (game::LevelData::Instance && game::LevelData::Instance->isOnlyHeadSot) return true;
  if (auto* ai = mark.Get<game::AIHandler>())
    if (const game::AICreator* spawn = ai->creator()) return spawn->isAlertLevelFail || spawn->isAttackOnAlert;
  return false;
}

Entity* Hunter::PickMark() {
  const double now = engine_.time().time;
  if (Entity* m = engine_.Resolve(mark_)) {
    bool alive = true;
    if (auto* ai = m->Get<game::AIHandler>()) alive = !ai->is_dead();
    if (m->Get<Rigidbody>()) alive = false;  // a car once thrown is done with
    Vec3 point;
    if (alive && AimPoint(*m, point)) {
      if (ClearLine(*m, point)) mark_seen_at_ = now;
      if (now - mark_seen_at_ < kKeepUnseenSeconds) return m;
    }
  }
  Entity* ray = Ray();
  if (!ray) return nullptr;
  const Vec2 aim = ViewAngles(ray->forward());
  Entity* best = nullptr;
  float best_angle = 1e9f;
  auto consider = [&](Entity& e) {
    Vec3 point;
    if (!AimPoint(e, point) || !ClearLine(e, point)) return;
    const float angle = glm::length(Wrapped(ViewAngles(point - ray->position()) - aim));
    if (angle < best_angle) {
      best_angle = angle;
      best = &e;
    }
  };
  for (auto* ai : engine_.FindComponents<game::AIHandler>())
    if (ai->is_target() && !ai->is_dead()) consider(ai->entity());  // never civilians or police
  for (auto* car : engine_.FindComponents<game::VehicleMovementHandler>())
    if (car->isTarget && !car->Get<Rigidbody>() && car->entity().active_in_hierarchy()) consider(car->entity());
  if (best && best->handle() != mark_) {
    mark_ = best->handle();
    mark_seen_at_ = now;
    mark_history_.clear();
    auto* ai = best->Get<game::AIHandler>();
    last_mark_health_ = ai ? ai->_AIHealth : -1;
    report_("target " + best->name());
  }
  return best;
}

void Hunter::Drag(std::int64_t frame, ScriptedInput& gestures, Vec2 from, Vec2 delta_px, int frames) {
  auto add = [&](ScriptedEvent::Type type, std::int64_t f, Vec2 at) {
    ScriptedEvent e;
    e.type = type;
    e.frame = f;
    e.position = at;
    gestures.Add(e);
  };
  add(ScriptedEvent::Type::PointerDown, frame, from);
  for (int i = 1; i <= frames; ++i)
    add(ScriptedEvent::Type::PointerMove, frame + i, from + delta_px * (static_cast<float>(i) / frames));
  add(ScriptedEvent::Type::PointerUp, frame + frames + 1, from + delta_px);
}

void Hunter::Frame(std::int64_t frame, ScriptedInput& gestures) {
  const bool playing = game::StaticVariables::mGameState == game::eGameState::GamePlay && engine_.time().scale > 0;
  if (!playing) {
    have_view_ = false;  // the view's motion across a pause says nothing
    return;
  }
  ObserveView();
  game::genericShooter* rifle = game::genericShooter::myScript;
  Entity* ray = Ray();
  const double now = engine_.time().time;

  // What the last kill or wound did.
  if (Entity* m = engine_.Resolve(mark_)) {
    if (auto* ai = m->Get<game::AIHandler>()) {
      if (last_mark_health_ >= 0 && ai->_AIHealth < last_mark_health_)
        report_("hit " + m->name() + ": health " + std::to_string(ai->_AIHealth));
      last_mark_health_ = ai->_AIHealth;
      if (ai->is_dead()) {
        report_("kill " + m->name());
        mark_ = {};
      }
    } else if (m->Get<Rigidbody>()) {
      report_("hit the car " + m->name());
      mark_ = {};
    }
  }
  if (ray) Remember(ray_history_, now, ViewAngles(ray->forward()));

  // Learn how far the last drag moved the view's heading.
  if (measuring_ && frame >= measure_at_ && heading_known_ && gestures.idle()) {
    measuring_ = false;
    const bool zoomed = rifle && rifle->isCameraZoomed;
    if (zoomed == measuring_zoomed_) {
      const Vec2 moved = Wrapped(heading_ - heading_before_);
      const float share = zoomed ? zoomed_share_ : 1.0f;
      auto learn = [&](float& open_gain, float turned, float px) {
        if (std::fabs(px) < 4.0f) return;
        const float measured = turned / px;
        const float expected = open_gain * share;
        // A drag into the view's limits turns it less than asked: that teaches nothing.
        if (!std::isfinite(measured) || std::fabs(measured) < 0.25f * std::fabs(expected)) return;
        if (zoomed) zoomed_share_ = measured / open_gain;
        else open_gain = measured;
      };
      learn(gain_open_.x, moved.x, commanded_px_.x);
      learn(gain_open_.y, moved.y, commanded_px_.y);
    }
  }

  if (frame < next_decision_ || !gestures.idle() || measuring_) return;
  std::uniform_int_distribution<int> reaction(kDecisionFramesMin, kDecisionFramesMax);
  next_decision_ = frame + reaction(random_);
  Entity* drag_area = FindUiElement(engine_, "DragArea");
  if (!rifle || !ray || !drag_area || !heading_known_ || rifle->isreloading) return;

  Entity* mark = PickMark();
  if (!mark) return;
  Vec3 point;
  float zone_radius = kHeadRadiusUnits;
  if (!AimPoint(*mark, point, &zone_radius)) return;
  const Vec3 origin = ray->position();
  const float distance = std::max(glm::distance(origin, point), 0.5f);
  const float head_deg = std::atan(zone_radius / distance) * kRadToDeg;
  const Vec2 want = ViewAngles(point - origin);
  Remember(mark_history_, now, want);
  const Vec2 mark_rate = RateOf(mark_history_);
  const Vec2 ray_now = ViewAngles(ray->forward());
  const Vec2 ray_rate = RateOf(ray_history_);
  const Vec2 error = Wrapped(want - ray_now);
  const bool zoomed = rifle->isCameraZoomed;

  const float zone_view_deg = 2 * head_deg;  // the aim zone's size, in degrees of view
  const Camera* camera = Camera::Main();
  const float fov = camera ? camera->field_of_view : game::ZoomSlider::kBaseAimFov;
  const float zone_pixels = zone_view_deg / std::max(fov, 0.1f) * kViewPixels;
  const float slider_value = game::ZoomSlider::myScript ? game::ZoomSlider::myScript->value() : 0;
  // In the scope but the head too small to aim at, with zoom to spare: zoom in further.
  const bool zoom_further = zoomed && zone_pixels < kMinAimPixels * 1.3f && slider_value < kZoomSliderMax * (kMostZoomShare - 0.05f) &&
                            std::fabs(fov - rifle->aimFOV) < 0.5f;
  if ((!zoomed || zoom_further) && glm::length(error) < kCoarseAimDegrees) {
    // Push the zoom bar up, as far as makes the head big enough to aim at; the scope comes
    // in over a few frames.
    if (Entity* slider = FindUiElement(engine_, "ZoomSlider")) {
      const float want_fov = zone_view_deg * kViewPixels / kWantPixels;
      const float per_step = std::max(rifle->ZoomMiltiplier, 0.1f);
      const float steps = (game::ZoomSlider::kBaseAimFov - want_fov) / per_step;
      float share = std::clamp(steps / kZoomSliderMax, kLeastZoomShare, kMostZoomShare);
      if (zoom_further) share = std::max(share, std::min(kMostZoomShare, slider_value / kZoomSliderMax + 0.25f));
      const Rect r = slider->Get<UIRect>()->ScreenRect();
      Drag(frame, gestures, {r.center().x, r.y + 2}, {0, r.h * share}, 3);
      next_decision_ = frame + 30;
      return;
    }
  }

  const bool cover_ok = ClearLine(*mark, point);
  if (zoomed && cover_ok && zone_pixels >= kMinAimPixels && rifle->Is_ReadyShoot && rifle->currentammo > 0) {
    const Vec2 predicted = error + (mark_rate - ray_rate) * kPressLatencySeconds;
    const float limit = head_deg * kFireShareOfHead;
    const float share = StrictLevel(*mark) ? kSpreadShareStrict : kSpreadShare;
    if (glm::length(error) < limit && glm::length(predicted) < limit && SpreadMeetsAimPart(*mark, share)) {
      ++shots_;
      report_("shot " + std::to_string(shots_) + " at " + mark->name());
      gestures.Add(ScriptedEvent::ClickOn("FireButton", frame));
      next_decision_ = frame + 8 + reaction(random_);
      return;
    }
  }

  // Drag the heading onto the mark, leading it by the time the view takes to follow.
  const Vec2 offset = Wrapped(ray_now - last_view_);  // the rifle's ray against the view
  const Vec2 goal = want + mark_rate * (kViewLagSeconds + static_cast<float>(kDragFrames * kFrameSeconds)) - offset;
  const Vec2 turn = Wrapped(goal - heading_);
  const float tolerance = zoomed ? head_deg * 0.2f : 0.3f;
  if (glm::length(turn) < tolerance) return;
  const Vec2 gain = gain_open_ * (zoomed ? zoomed_share_ : 1.0f);
  Vec2 px{gain.x != 0 ? turn.x / gain.x : 0, gain.y != 0 ? turn.y / gain.y : 0};
  px = glm::clamp(px, Vec2(-kMaxDragPixels), Vec2(kMaxDragPixels));
  const Rect area = drag_area->Get<UIRect>()->ScreenRect();
  const Vec2 from = glm::clamp(area.center() - px * 0.5f, Vec2(area.x + 1, area.y + 1),
                               Vec2(area.x + area.w - 1, area.y + area.h - 1));
  Drag(frame, gestures, from, px, kDragFrames);
  measuring_ = true;
  measuring_zoomed_ = zoomed;
  measure_at_ = frame + kDragFrames + 3;
  heading_before_ = heading_;
  commanded_px_ = px;
}

}  // namespace vantage::bot
