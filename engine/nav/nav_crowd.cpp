/*
 * Wraps Detour's crowd and adds what the game needs on top: ids that go stale, arrival, instant
 * stops and limited turning. slots_ runs parallel to Detour's agents, so a slot index is also the
 * Detour agent index. Calls that take an id go through Find, and an unknown id gives a neutral
 * result such as false or zero. If the crowd cannot be created, slots_ stays empty and every
 * lookup fails. Step lets Detour move the agents first, then judges progress and arrival and turns
 * the headings from the resulting velocities.
 */
#include "engine/nav/nav_crowd.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/nav/nav_mesh.h"

namespace vantage {
namespace {

// Below this the agent is standing and keeps its heading.
constexpr float kTurnMinSpeed = 0.05f;
// Designers place route points at a body's centre as often as at its feet.
constexpr float kDestinationHalfExtents[3] = {2.0f, 4.0f, 2.0f};

Vec3 ToVec3(const float* v) { return Vec3(v[0], v[1], v[2]); }

// The states a move request passes through before its path is ready. A failed request is not
// pending.
bool IsPending(unsigned char state) {
  return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

struct NavCrowd::Slot {
  bool in_use = false;
  // Goes up each time the slot is filled. An id {3, 1} kept after its agent left no longer matches
  // once slot 3 is reused as generation 2.
  std::uint32_t generation = 0;
  NavAgentParams params;
  bool has_destination = false;
  bool stopped = false;
  bool arrived = false;
  Vec3 destination{0};
  // Set to the straight distance on request, then refreshed by Step while the agent walks; queries
  // return the stored value.
  float remaining = 0;
  float heading = 0;
  float best_remaining = 0;     // the closest it has come to its destination
  float without_progress = 0;   // seconds since it last came closer
};

namespace {
// A walker that comes no closer for this long while this near its point has got as near
// as it can (another person stands there, or a corner holds it off): it has arrived.
constexpr float kHeldOffSeconds = 1.0f;
constexpr float kHeldOffMetres = 1.5f;
// Smaller gains do not count as progress, so jostling on the spot does not restart the clock.
constexpr float kProgressMetres = 0.05f;
}  // namespace

NavCrowd::NavCrowd(const NavMesh& mesh, int max_agents, float max_agent_radius)
    : mesh_(mesh), max_agent_radius_(max_agent_radius) {
  crowd_ = dtAllocCrowd();
  if (!crowd_ || !crowd_->init(max_agents, max_agent_radius, mesh_.Detour())) {
    log::Error("navigation: could not create a crowd of ", max_agents, " agents; agents will not move");
    // dtFreeCrowd accepts null, so this covers both a failed allocation and a failed init.
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    return;
  }
  // Medium quality avoidance: people on a pavement need to pass each other, not dance.
  dtObstacleAvoidanceParams avoidance = *crowd_->getObstacleAvoidanceParams(0);
  // Changes a copy of Detour's defaults and stores it back as set 0, the one ApplyParams selects
  // for each agent.
  avoidance.velBias = 0.5f;
  avoidance.adaptiveDivs = 5;
  avoidance.adaptiveRings = 2;
  avoidance.adaptiveDepth = 2;
  crowd_->setObstacleAvoidanceParams(0, &avoidance);
  // Sized once and not grown afterwards, so Slot pointers stay valid for the life of the crowd.
  slots_.resize(static_cast<std::size_t>(max_agents));
}

NavCrowd::~NavCrowd() { dtFreeCrowd(crowd_); }

NavCrowd::Slot* NavCrowd::Find(NavAgentId id) {
  if (id.slot < 0 || static_cast<std::size_t>(id.slot) >= slots_.size()) return nullptr;
  Slot& s = slots_[static_cast<std::size_t>(id.slot)];
  // in_use rejects an agent that was removed; the generation rejects an id whose slot now belongs
  // to another.
  return (s.in_use && s.generation == id.generation) ? &s : nullptr;
}

// Shares one lookup between both versions; the cast is sound because Find changes nothing.
const NavCrowd::Slot* NavCrowd::Find(NavAgentId id) const { return const_cast<NavCrowd*>(this)->Find(id); }

bool NavCrowd::Contains(NavAgentId id) const { return Find(id) != nullptr; }

int NavCrowd::AgentCount() const {
  return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.in_use; }));
}

void NavCrowd::ApplyParams(int slot) {
  const Slot& s = slots_[static_cast<std::size_t>(slot)];
  dtCrowdAgentParams p{};
  // Detour was set up for agents up to max_agent_radius_, so larger radii are cut to it.
  p.radius = std::clamp(s.params.radius, 0.0f, max_agent_radius_);
  p.height = std::max(s.params.height, 0.01f);
  p.maxAcceleration = std::max(s.params.acceleration, 0.0f);
  // A stop is a top speed of zero, so Detour keeps the path and Resume has only to restore the
  // speed.
  p.maxSpeed = s.stopped ? 0.0f : std::max(s.params.speed, 0.0f);
  // Both ranges grow with the body: a radius of 0.3 looks 3.6 around for neighbours and 9 ahead
  // for shortcuts.
  p.collisionQueryRange = p.radius * 12.0f;
  p.pathOptimizationRange = p.radius * 30.0f;
  p.separationWeight = 2.0f;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                  DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  p.obstacleAvoidanceType = 0;
  p.queryFilterType = 0;
  crowd_->updateAgentParameters(slot, &p);
}

NavAgentId NavCrowd::Add(const Vec3& position, const NavAgentParams& params, float heading_degrees) {
  if (!crowd_) return {};
  const dtNavMeshQuery* query = crowd_->getNavMeshQuery();
  dtPolyRef ref = 0;
  float nearest[3];
  // Detour reads three floats starting at position.x. ref stays 0 when no polygon lies within the
  // search box.
  query->findNearestPoly(&position.x, crowd_->getQueryHalfExtents(), crowd_->getFilter(0), &ref, nearest);
  if (!ref) return {};
  // Provisional values for addAgent; ApplyParams below replaces them once the slot holds the real
  // ones.
  dtCrowdAgentParams p{};
  p.radius = 0.1f;
  p.height = 1.0f;
  p.collisionQueryRange = 1.0f;
  p.pathOptimizationRange = 1.0f;
  const int idx = crowd_->addAgent(nearest, &p);
  // A negative index means the crowd is full.
  if (idx < 0) return {};
  Slot& s = slots_[static_cast<std::size_t>(idx)];
  s.in_use = true;
  // Slots are reused, so everything an earlier agent left behind that matters before the next
  // SetDestination is reset here.
  ++s.generation;
  s.params = params;
  s.has_destination = s.stopped = s.arrived = false;
  s.remaining = 0;
  s.heading = heading_degrees;
  ApplyParams(idx);
  return NavAgentId{idx, s.generation};
}

void NavCrowd::Remove(NavAgentId id) {
  if (Slot* s = Find(id)) {
    crowd_->removeAgent(id.slot);
    s->in_use = false;
  }
}

void NavCrowd::SetParams(NavAgentId id, const NavAgentParams& params) {
  if (Slot* s = Find(id)) {
    s->params = params;
    ApplyParams(id.slot);
  }
}

const NavAgentParams* NavCrowd::Params(NavAgentId id) const {
  const Slot* s = Find(id);
  return s ? &s->params : nullptr;
}

bool NavCrowd::SetDestination(NavAgentId id, const Vec3& target) {
  Slot* s = Find(id);
  if (!s) return false;
  dtPolyRef ref = 0;
  float nearest[3];
  crowd_->getNavMeshQuery()->findNearestPoly(&target.x, kDestinationHalfExtents, crowd_->getFilter(0), &ref,
                                             nearest);
  // This only queues the request; the path is found during later updates. On failure the earlier
  // destination stays in force.
  if (!ref || !crowd_->requestMoveTarget(id.slot, ref, nearest)) return false;
  s->has_destination = true;
  s->arrived = false;
  s->destination = ToVec3(nearest);
  // A straight-line figure until Step can measure along the path, so a new request does not read
  // as 0 metres left.
  s->remaining = glm::length(s->destination - Position(id));
  // Starts the progress clock afresh, or time spent held off on the last walk would count against
  // this one.
  s->best_remaining = s->remaining;
  s->without_progress = 0;
  return true;
}

void NavCrowd::ResetPath(NavAgentId id) {
  if (Slot* s = Find(id)) {
    crowd_->resetMoveTarget(id.slot);
    s->has_destination = s->arrived = false;
    s->remaining = 0;
  }
}

void NavCrowd::Stop(NavAgentId id) {
  Slot* s = Find(id);
  if (!s || s->stopped) return;
  s->stopped = true;
  ApplyParams(id.slot);
  // Frozen now, not after braking: the bullet camera shows the street standing still.
  dtCrowdAgent* ag = crowd_->getEditableAgent(id.slot);
  // With only the top speed at 0, an agent at 3.5 m/s braking at 8 m/s² would slide on for about
  // 0.44 s.
  std::fill(std::begin(ag->vel), std::end(ag->vel), 0.0f);
  std::fill(std::begin(ag->dvel), std::end(ag->dvel), 0.0f);
  std::fill(std::begin(ag->nvel), std::end(ag->nvel), 0.0f);
}

void NavCrowd::Resume(NavAgentId id) {
  Slot* s = Find(id);
  if (!s || !s->stopped) return;
  s->stopped = false;
  ApplyParams(id.slot);
}

bool NavCrowd::IsStopped(NavAgentId id) const {
  const Slot* s = Find(id);
  return s && s->stopped;
}

bool NavCrowd::Warp(NavAgentId id, const Vec3& position) {
  Slot* s = Find(id);
  if (!s) return false;
  dtPolyRef ref = 0;
  float nearest[3];
  crowd_->getNavMeshQuery()->findNearestPoly(&position.x, crowd_->getQueryHalfExtents(), crowd_->getFilter(0),
                                             &ref, nearest);
  // Nothing has been changed yet, so a failed warp leaves the agent and its path as they were.
  if (!ref) return false;
  // DetourCrowd has no teleport; this is what addAgent does to a fresh agent.
  crowd_->resetMoveTarget(id.slot);
  dtCrowdAgent* ag = crowd_->getEditableAgent(id.slot);
  // Shrinks the path to the one polygon under the new position; the old corridor starts somewhere
  // else.
  ag->corridor.reset(ref, nearest);
  ag->boundary.reset();
  ag->partial = false;
  ag->topologyOptTime = 0;
  ag->targetReplanTime = 0;
  ag->nneis = 0;
  ag->ncorners = 0;
  std::copy(nearest, nearest + 3, ag->npos);
  for (float* v : {ag->dvel, ag->nvel, ag->vel, ag->disp}) std::fill(v, v + 3, 0.0f);
  ag->state = DT_CROWDAGENT_STATE_WALKING;
  // The destination is dropped, so a caller that wants the walk to go on must set it again.
  // Heading and stop state are kept.
  s->has_destination = s->arrived = false;
  s->remaining = 0;
  return true;
}

// Sums the legs through the corners ahead. From (0, 0, 0) by a corner at (3, 0, 0) to an end at
// (3, 0, 4) gives 3 + 4 = 7, not the straight 5.
float NavCrowd::MeasureRemaining(int slot) const {
  const dtCrowdAgent* ag = crowd_->getAgent(slot);
  const Vec3 pos = ToVec3(ag->npos);
  const Vec3 end = ToVec3(ag->corridor.getTarget());
  // With no corners worked out there are no legs to add, so the straight line has to do.
  if (ag->ncorners == 0) return glm::length(end - pos);
  float d = 0;
  Vec3 from = pos;
  for (int i = 0; i < ag->ncorners; ++i) {
    const Vec3 corner = ToVec3(&ag->cornerVerts[i * 3]);
    d += glm::length(corner - from);
    from = corner;
  }
  // The crowd looks only a few corners ahead; beyond them the straight line is the best
  // cheap estimate and is exact again once the end comes into view.
  if (!(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) d += glm::length(end - from);
  return d;
}

void NavCrowd::Step(float dt) {
  if (!crowd_ || !(dt > 0)) return;
  crowd_->update(dt, nullptr);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (!s.in_use) continue;
    const int slot = static_cast<int>(i);
    dtCrowdAgent* ag = crowd_->getEditableAgent(slot);

    // Stopped agents are skipped, so standing still on purpose does not count as being held off.
    // Without a valid path there is nothing to measure.
    if (s.has_destination && !s.arrived && !s.stopped && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
        !ag->targetReplan) {
      s.remaining = MeasureRemaining(slot);
      // With a best of 5.00, a reading of 4.97 is no progress but 4.94 is. The best stays put
      // meanwhile, so slow gains add up until they pass the threshold.
      if (s.remaining < s.best_remaining - kProgressMetres) {
        s.best_remaining = s.remaining;
        s.without_progress = 0;
      } else {
        s.without_progress += dt;
      }
      const bool close_to_end = s.remaining <= kArrivalToleranceMetres;
      // Both must hold: a walker stuck 1.2 m from its point for a second gives up there, while one
      // stuck 10 m away keeps trying.
      const bool held_off = s.without_progress >= kHeldOffSeconds && s.remaining <= kHeldOffMetres;
      if (held_off && !close_to_end && s.remaining > s.params.stopping_distance) {
        // As near as it gets: where it stands becomes the end of its walk.
        crowd_->resetMoveTarget(slot);
        // The destination moves to the agent, so it agrees with the remaining distance of 0.
        s.destination = ToVec3(ag->npos);
        s.remaining = 0;
        s.arrived = true;
        std::fill(std::begin(ag->vel), std::end(ag->vel), 0.0f);
        std::fill(std::begin(ag->dvel), std::end(ag->dvel), 0.0f);
      } else if (s.remaining <= s.params.stopping_distance || close_to_end) {
        s.arrived = true;
        // With a tiny stopping distance the agent is placed exactly on the end. With one of 2 it
        // halts where it is and keeps the distance it measured, say 1.9.
        if (close_to_end && s.params.stopping_distance < kArrivalToleranceMetres) {
          // Braking only approaches the end; set the agent on it.
          const Vec3 end = ToVec3(ag->corridor.getTarget());
          const dtPolyRef last = ag->corridor.getLastPoly();
          crowd_->resetMoveTarget(slot);
          ag->corridor.reset(last, &end.x);
          std::copy(&end.x, &end.x + 3, ag->npos);
          s.remaining = 0;
        } else {
          crowd_->resetMoveTarget(slot);
        }
        // A halted agent has to report zero velocity, and the turning code below then leaves its
        // heading alone.
        std::fill(std::begin(ag->vel), std::end(ag->vel), 0.0f);
      }
    }

    const Vec3 v = ToVec3(ag->vel);
    const float flat_speed = std::sqrt(v.x * v.x + v.z * v.z);
    // Climbing and falling do not count; a tiny sideways velocity would give a meaningless
    // direction.
    if (flat_speed > kTurnMinSpeed) {
      const float want = std::atan2(v.x, v.z) * kRadToDeg;
      // Wrapping picks the short way round. From 170 to -170 the difference is 20, not -340; at
      // 120 degrees per second and a dt of 0.05 the turn is limited to 6, giving 176.
      const float diff = WrapAngle180(want - s.heading);
      const float max_turn = std::max(s.params.angular_speed, 0.0f) * dt;
      s.heading = WrapAngle180(s.heading + std::clamp(diff, -max_turn, max_turn));
    }
  }
}

Vec3 NavCrowd::Position(NavAgentId id) const {
  return Find(id) ? ToVec3(crowd_->getAgent(id.slot)->npos) : Vec3(0);
}

Vec3 NavCrowd::Velocity(NavAgentId id) const {
  return Find(id) ? ToVec3(crowd_->getAgent(id.slot)->vel) : Vec3(0);
}

float NavCrowd::Heading(NavAgentId id) const {
  const Slot* s = Find(id);
  return s ? s->heading : 0.0f;
}

Vec3 NavCrowd::Destination(NavAgentId id) const {
  const Slot* s = Find(id);
  // A zero vector also stands for having no destination, so HasPath or PathPending is needed to
  // tell it from a real target at the origin.
  return s && s->has_destination ? s->destination : Vec3(0);
}

bool NavCrowd::HasPath(NavAgentId id) const {
  const Slot* s = Find(id);
  if (!s || !s->has_destination) return false;
  // Arrival resets Detour's move target, so its state no longer shows a path; the flag answers for
  // it.
  if (s->arrived) return true;
  return crowd_->getAgent(id.slot)->targetState == DT_CROWDAGENT_TARGET_VALID;
}

bool NavCrowd::PathPending(NavAgentId id) const {
  const Slot* s = Find(id);
  return s && s->has_destination && !s->arrived && IsPending(crowd_->getAgent(id.slot)->targetState);
}

bool NavCrowd::HasArrived(NavAgentId id) const {
  const Slot* s = Find(id);
  // Stays true until SetDestination, ResetPath or Warp clears it, or the slot is filled anew.
  return s && s->arrived;
}

float NavCrowd::RemainingDistance(NavAgentId id) const {
  const Slot* s = Find(id);
  // After a halt at the stopping distance this keeps the last measured value.
  return s && s->has_destination ? s->remaining : 0.0f;
}

}  // namespace vantage
