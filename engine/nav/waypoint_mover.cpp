/*
 * Drives an entity along a list of points by spending a distance budget each frame. StartMove
 * copies the points and resets the progress, OnFrame uses up the budget segment by segment, and
 * Reach sends the message. The message's receivers may call back into StartMove or Stop, so the
 * progress is brought up to date before each Reach.
 */
#include "engine/nav/waypoint_mover.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace vantage {

std::vector<Vec3> WaypointPath::Points() const {
  std::vector<Vec3> points;
  points.reserve(entity().children().size());
  for (const Entity* child : entity().children()) points.push_back(child->position());
  return points;
}

void WaypointMover::Bind(ClassBuilder<WaypointMover>& c) {
  c.Field("path", &WaypointMover::path);
  c.Field("speed", &WaypointMover::speed);
  c.Field("turn_speed", &WaypointMover::turn_speed);
  c.Field("message_point", &WaypointMover::message_point);
  c.Field("message", &WaypointMover::message);
  c.Field("auto_start", &WaypointMover::auto_start);
  c.Method("StartMove", &WaypointMover::StartMove);
  c.Method("Stop", &WaypointMover::Stop);
  c.Method("Resume", &WaypointMover::Resume);
}

void WaypointMover::OnFirstActive() {
  if (auto_start) StartMove();
}

void WaypointMover::StartMove() {
  moving_ = false;
  WaypointPath* p = path.get();
  if (!p) {
    log::Error("WaypointMover on \"", entity().path(), "\" has no path to drive; set its path field");
    return;
  }
  // A copy: points moved later do not change the route until the next StartMove.
  points_ = p->Points();
  if (points_.size() < 2) {
    log::Error("WaypointMover on \"", entity().path(), "\": path \"", p->entity().path(), "\" has ",
               points_.size(), " points; a path needs at least two children");
    return;
  }
  entity().set_position(points_[0]);
  const Vec3 first_leg = points_[1] - points_[0];
  if (glm::length(first_leg) > 0) entity().set_rotation(LookRotation(glm::normalize(first_leg)));
  next_ = 1;
  moving_ = true;
  message_sent_ = false;
  // Last, so a receiver that stops or restarts the mover finds its state complete.
  Reach(0);
}

void WaypointMover::Stop() { moving_ = false; }

void WaypointMover::Resume() {
  // next_ is 0 until a start succeeds and equals the point count after arrival; neither leaves a
  // segment to drive.
  if (next_ > 0 && next_ < static_cast<int>(points_.size())) moving_ = true;
}

void WaypointMover::Reach(int point) {
  if (point != message_point || message_sent_ || message.empty()) return;
  message_sent_ = true;
  // The template names a receiver on purpose, so a missing one is a content mistake.
  entity().SendMessage(message, {}, true);
}

void WaypointMover::Face(const Vec3& direction, float dt) {
  const Quat want = LookRotation(direction);
  if (turn_speed <= 0) {
    entity().set_rotation(want);
    return;
  }
  const Quat now = entity().rotation();
  // A quaternion and its negative are the same rotation, hence the abs. The min keeps rounding
  // above 1 from turning acos into NaN.
  const float cos_half = std::min(1.0f, std::abs(glm::dot(now, want)));
  const float angle = 2.0f * std::acos(cos_half) * kRadToDeg;
  const float step = turn_speed * dt;
  // At 90 degrees per second and dt 0.1 the step is 9 degrees, so a 45 degree turn slerps by 0.2.
  // An angle of 0 takes the first branch and is never divided by.
  entity().set_rotation(angle <= step ? want : glm::slerp(now, want, step / angle));
}

void WaypointMover::OnFrame() {
  const float dt = time().delta;
  if (!moving_ || !(dt > 0)) return;
  // Speed 10 and dt 0.1 give 1 metre: with points 0.4 apart the entity passes two and ends 0.2
  // beyond the second. A negative speed stands still.
  float budget = std::max(speed, 0.0f) * dt;
  // Face spends the whole dt, so a second call in one frame would turn faster than turn_speed
  // allows.
  bool faced = false;
  while (moving_ && budget > 0 && next_ < static_cast<int>(points_.size())) {
    const Vec3 pos = entity().position();
    const Vec3 to = points_[static_cast<std::size_t>(next_)] - pos;
    const float d = glm::length(to);
    if (d > 0 && !faced) {
      Face(to / d, dt);
      faced = true;
    }
    if (d > budget) {
      entity().set_position(pos + to * (budget / d));
      break;
    }
    entity().set_position(points_[static_cast<std::size_t>(next_)]);
    budget -= d;
    // Advance before the message: its receiver may stop or restart this mover.
    const int reached = next_++;
    if (next_ >= static_cast<int>(points_.size())) moving_ = false;
    Reach(reached);
  }
}

void StopAllWaypointMovers(Engine& engine) {
  for (WaypointMover* m : engine.FindComponents<WaypointMover>(true)) m->Stop();
}

}  // namespace vantage
