#include "app/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/physics/physics_components.h"
#include "engine/ui/ui.h"
#include "game/characters/ai_handler.h"
#include "game/state/static_variables.h"
#include "game/weapon/generic_shooter.h"
#include "game/weapon/raycastfire.h"

namespace vantage {

namespace {
using game::StaticVariables;

// A careful player: looks before acting and turns the view in measured drags.
constexpr int kReactionFramesMin = 8;
constexpr int kReactionFramesMax = 18;
constexpr int kSettleFrames = 14;           // the view eases after a drag
constexpr float kCoarseAimDegrees = 3.0f;   // close enough to zoom in
constexpr float kMaxDragPixels = 420.0f;
constexpr float kAimShareOfHead = 0.55f;    // fire when the aim is this far into the head
constexpr float kAimJitterShare = 0.2f;     // the aim point wanders over the head
constexpr float kZoomSliderShare = 0.7f;    // how far up the zoom bar the bot pushes
constexpr float kHeadRadiusUnits = 0.11f;

Vec2 YawPitchOf(const Vec3& dir) {
  const float yaw = std::atan2(dir.x, dir.z) * kRadToDeg;
  const float horizontal = std::sqrt(dir.x * dir.x + dir.z * dir.z);
  const float pitch = std::atan2(-dir.y, horizontal) * kRadToDeg;  // positive looks down
  return {yaw, pitch};
}

Entity* HeadOf(Entity& body) {
  Entity* found = nullptr;
  std::function<void(Entity&)> walk = [&](Entity& e) {
    if (found) return;
    std::string lower = e.name();
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("head") != std::string::npos && &e != &body) {
      found = &e;
      return;
    }
    for (Entity* c : e.children()) walk(*c);
  };
  walk(body);
  return found;
}

Entity* Aim() {
  if (!game::raycastfire::_instance) return nullptr;
  return &game::raycastfire::_instance->entity();
}
}  // namespace

Autoplayer::Autoplayer(Engine& engine, std::uint64_t seed, Report report)
    : engine_(engine), random_(seed ^ 0x9e3779b97f4a7c15ull) {
  // Every line says when it happened, in game seconds.
  report_ = [this, report = std::move(report)](const std::string& line) {
    char when[48];
    std::snprintf(when, sizeof when, "%7.2fs (frame %lld) ", engine_.time().time,
                  static_cast<long long>(engine_.time().frame));
    report(when + line);
  };
  zoomed_.yaw_deg_per_px = zoomed_.pitch_deg_per_px = 0.1f;
  gestures_.set_locator([this](const std::string& name) -> std::optional<Vec2> {
    Entity* e = Element(name.c_str());
    if (!e) return std::nullopt;
    return e->Get<UIRect>()->ScreenRect().center();
  });
}

Entity* Autoplayer::Element(const char* name) const { return FindUiElement(engine_, name); }

void Autoplayer::Poll(InputFrame& out, std::int64_t frame, double time, Vec2 screen_size) {
  WatchOutcomes();
  if (phase_ != Phase::Done && frame >= next_decision_ && gestures_.idle()) Decide(frame);
  gestures_.Poll(out, frame, time, screen_size);
}

void Autoplayer::WatchOutcomes() {
  const std::string state = game::GameStateName(StaticVariables::mGameState);
  if (state != last_state_) {
    last_state_ = state;
    if (state == "LevelWin" || state == "LevelFail") {
      report_("result: " + state + (state == "LevelFail" ? " (" + StaticVariables::str_DeathReason + ")" : "") +
              ", coins " + std::to_string(StaticVariables::iTotalCoins()));
      phase_ = Phase::Done;
    }
  }
  if (Entity* t = engine_.Resolve(target_)) {
    if (auto* ai = t->Get<game::AIHandler>()) {
      if (last_target_health_ >= 0 && ai->_AIHealth < last_target_health_)
        report_("hit " + t->name() + ": health " + std::to_string(ai->_AIHealth));
      if (ai->is_dead() && last_target_health_ != -2) {
        report_("kill " + t->name());
        last_target_health_ = -2;
        target_ = {};
        return;
      }
      last_target_health_ = ai->_AIHealth;
    }
  }
}

void Autoplayer::Click(std::int64_t frame, const std::string& element) {
  gestures_.Add(ScriptedEvent::ClickOn(element, frame));
}

void Autoplayer::Drag(std::int64_t frame, Vec2 from, Vec2 delta_px, int frames) {
  auto add = [&](ScriptedEvent::Type type, std::int64_t f, Vec2 at) {
    ScriptedEvent e;
    e.type = type;
    e.frame = f;
    e.position = at;
    gestures_.Add(e);
  };
  add(ScriptedEvent::Type::PointerDown, frame, from);
  for (int i = 1; i <= frames; ++i)
    add(ScriptedEvent::Type::PointerMove, frame + i, from + delta_px * (static_cast<float>(i) / frames));
  add(ScriptedEvent::Type::PointerUp, frame + frames + 1, from + delta_px);
}

void Autoplayer::Decide(std::int64_t frame) {
  std::uniform_int_distribution<int> reaction(kReactionFramesMin, kReactionFramesMax);
  if (phase_ == Phase::Popups) {
    if (HandlePopups(frame)) next_decision_ = frame + reaction(random_);
    return;
  }
  Hunt(frame);
}

bool Autoplayer::HandlePopups(std::int64_t frame) {
  // A house advert covers the screen: the video ends by itself (looked at each frame,
  // so the bot's own chances run as they would without it), a card is closed.
  if (Element("btn_AdSkip")) return false;
  if (Element("btn_AdClose")) {
    report_("close the advert");
    Click(frame, "btn_AdClose");
    return true;
  }
  if (engine_.scene_name() == game::kMenuScene) {
    MenuStep(frame);
    return true;
  }
  if (Element("ClaimBullets")) {
    report_("claim free bullets");
    Click(frame, "ClaimBullets");
    return true;
  }
  if (Element("HelpImage")) return true;  // it closes by itself
  if (Element("MissionStart")) {
    report_("start mission");
    Click(frame, "MissionStart");
    return true;
  }
  if (StaticVariables::mGameState == game::eGameState::GamePlay && engine_.time().scale > 0) {
    phase_ = Phase::Hunt;
    return true;
  }
  return true;
}

void Autoplayer::MenuStep(std::int64_t frame) {
  using game::eGameState;
  // A popup over the main menu takes the clicks until it is closed.
  if (Element("obj_DailyBonus/btn_DailyBonusClose")) {
    report_("menu: close the daily bonus");
    Click(frame, "obj_DailyBonus/btn_DailyBonusClose");
    return;
  }
  // On through the pages as far as the menu goes; a page takes its press only once it
  // has arrived (its state is set), so the bot waits for that as a player waits.
  const char* press = nullptr;
  switch (StaticVariables::mGameState) {
    case eGameState::Menu: press = "obj_Menu/btn_Play"; break;
    case eGameState::Upgrades: press = "obj_Upgrades/btn_Play"; break;
    case eGameState::LevelSelection: press = "obj_LevelSelection/btn_Play"; break;
    default: return;
  }
  if (!Element(press)) return;
  report_(std::string("menu: ") + press);
  Click(frame, press);
}

Entity* Autoplayer::PickTarget() {
  if (Entity* t = engine_.Resolve(target_)) {
    auto* ai = t->Get<game::AIHandler>();
    Vec2 err;
    float radius = 0;
    bool clear = false;
    if (ai && !ai->is_dead() && AimError(*t, err, radius, clear) && clear) return t;
  }
  Entity* best = nullptr;
  float best_angle = 1e9f;
  for (auto* ai : engine_.FindComponents<game::AIHandler>()) {
    if (!ai->is_target() || ai->is_dead()) continue;  // never civilians or police
    Vec2 err;
    float radius = 0;
    bool clear = false;
    if (!AimError(ai->entity(), err, radius, clear) || !clear) continue;
    const float angle = glm::length(err);
    if (angle < best_angle) {
      best_angle = angle;
      best = &ai->entity();
    }
  }
  if (best && best->handle() != target_) {
    target_ = best->handle();
    last_target_health_ = best->Get<game::AIHandler>()->_AIHealth;
    std::uniform_real_distribution<float> jitter(-kAimJitterShare, kAimJitterShare);
    aim_offset_ = {jitter(random_), jitter(random_)};
    report_("target " + best->name());
  }
  return best;
}

bool Autoplayer::AimError(Entity& target, Vec2& error_deg, float& head_radius_deg, bool& clear) {
  Entity* aim = Aim();
  Entity* head = HeadOf(target);
  if (!aim || !head) return false;
  const Vec3 origin = aim->position();
  // The middle of the head's hit zone: the head entity's own origin sits at the neck.
  const Collider* zone = head->Get<Collider>();
  const Vec3 head_pos = zone ? head->TransformPoint(zone->center) : head->position();
  const float distance = glm::distance(origin, head_pos);
  if (distance < 0.5f) return false;
  head_radius_deg = std::atan(kHeadRadiusUnits / distance) * kRadToDeg;
  const Vec3 up = Vec3(0, 1, 0), side = glm::normalize(glm::cross(up, head_pos - origin));
  const Vec3 point = head_pos + (side * aim_offset_.x + up * aim_offset_.y) * kHeadRadiusUnits;
  const Vec2 want = YawPitchOf(point - origin);
  const Vec2 have = YawPitchOf(aim->forward());
  error_deg = {WrapAngle180(want.x - have.x), want.y - have.y};
  // A clear line: the first thing along the ray to the head belongs to the target.
  const auto hit = engine_.Service<PhysicsSystem>().Raycast(origin, head_pos - origin, distance + 1.0f);
  clear = false;
  if (hit)
    if (Entity* e = hit->entity()) clear = e == &target || e->IsDescendantOf(target);
  return true;
}

void Autoplayer::Hunt(std::int64_t frame) {
  if (StaticVariables::mGameState != game::eGameState::GamePlay || engine_.time().scale <= 0) {
    next_decision_ = frame + 10;
    return;
  }
  game::genericShooter* rifle = game::genericShooter::myScript;
  Entity* aim = Aim();
  Entity* drag_area = Element("DragArea");
  if (!rifle || !aim || !drag_area) {
    next_decision_ = frame + 30;
    return;
  }
  const bool zoomed = rifle->isCameraZoomed;
  Gains& gains = zoomed ? zoomed_ : open_;
  const Vec2 view = YawPitchOf(aim->forward());

  // Learn how far the last drag turned the view.
  if (measuring_) {
    measuring_ = false;
    Gains& g = measuring_zoomed_ ? zoomed_ : open_;
    const Vec2 turned{WrapAngle180(view.x - view_before_.x), view.y - view_before_.y};
    auto learn = [](float& gain, float turned_deg, float px) {
      if (std::fabs(px) < 3.0f || std::fabs(turned_deg) < 1e-4f) return;
      const float measured = turned_deg / px;
      if (!std::isfinite(measured)) return;
      gain = (measured * gain < 0) ? measured : 0.5f * (gain + measured);
    };
    if (measuring_zoomed_ == zoomed) {
      learn(g.yaw_deg_per_px, turned.x, commanded_px_.x);
      learn(g.pitch_deg_per_px, turned.y, commanded_px_.y);
    }
  }

  Entity* target = PickTarget();
  if (!target) {
    next_decision_ = frame + 20;
    return;
  }
  Vec2 error;
  float head_deg = 0;
  bool clear = false;
  AimError(*target, error, head_deg, clear);

  if (!zoomed && glm::length(error) < kCoarseAimDegrees) {
    // Push the zoom bar up; the scope comes in over a few frames.
    if (Entity* slider = Element("ZoomSlider")) {
      const Rect r = slider->Get<UIRect>()->ScreenRect();
      Drag(frame, {r.center().x, r.y + 2}, {0, r.h * kZoomSliderShare}, 4);
      next_decision_ = frame + 40;
      return;
    }
  }
  if (zoomed && glm::length(error) < head_deg * kAimShareOfHead && rifle->Is_ReadyShoot) {
    ++shots_;
    report_("shot " + std::to_string(shots_) + " at " + target->name());
    Click(frame, "FireButton");
    std::uniform_int_distribution<int> reaction(kReactionFramesMin, kReactionFramesMax);
    next_decision_ = frame + 20 + reaction(random_);
    return;
  }
  // Turn the view: a measured drag, then let it settle and look again.
  const float k = glm::length(error) > 2 * head_deg ? 0.85f : 0.6f;
  Vec2 px{gains.yaw_deg_per_px != 0 ? error.x / gains.yaw_deg_per_px * k : 0,
          gains.pitch_deg_per_px != 0 ? error.y / gains.pitch_deg_per_px * k : 0};
  px = glm::clamp(px, Vec2(-kMaxDragPixels), Vec2(kMaxDragPixels));
  const Rect area = drag_area->Get<UIRect>()->ScreenRect();
  const Vec2 from = area.center() - px * 0.5f;
  Drag(frame, glm::clamp(from, Vec2(area.x + 1, area.y + 1), Vec2(area.x + area.w - 1, area.y + area.h - 1)), px, 5);
  measuring_ = true;
  measuring_zoomed_ = zoomed;
  commanded_px_ = px;
  view_before_ = view;
  std::uniform_int_distribution<int> reaction(kReactionFramesMin / 2, kReactionFramesMax / 2);
  next_decision_ = frame + 7 + kSettleFrames + reaction(random_);
}

}  // namespace vantage
