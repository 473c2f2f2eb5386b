#pragma once
// A crowd of walking agents on one navigation mesh (DetourCrowd underneath), with the
// agent semantics the game relies on: a destination, a stopping distance, a remaining
// distance that falls to the stopping distance on arrival, stop and resume, and a
// heading that turns towards the motion at a limited rate.
//
// Contract:
// - Add places the agent on the mesh point nearest to the given position; it fails
//   (an invalid id) when no mesh is near or the crowd is full.
// - Ids are generational: calls with a removed agent's id do nothing and read as empty.
// - SetDestination snaps the target to the mesh; the path is planned during the next
//   Step (PathPending until then). An unreachable target is replaced by the nearest
//   reachable point, where the agent then arrives.
// - An agent has arrived when its remaining distance is at most its stopping distance
//   (or within kArrivalToleranceMetres of the end, when the stopping distance is smaller):
//   it halts there, keeps its path, and its remaining distance stays at the arrival value.
// - Stop halts at once and keeps the path; Resume continues it.
// - Step(0) changes nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"

class dtCrowd;

namespace vantage {

class NavMesh;

inline constexpr float kArrivalToleranceMetres = 0.05f;

struct NavAgentParams {
  float radius = 0.3f;
  float height = 1.8f;
  float speed = 3.5f;                  // metres per second
  float acceleration = 8.0f;           // metres per second squared
  float angular_speed = 120.0f;        // degrees per second
  float stopping_distance = 0.0f;      // metres
  friend bool operator==(const NavAgentParams&, const NavAgentParams&) = default;
};

struct NavAgentId {
  int slot = -1;
  std::uint32_t generation = 0;
  bool Valid() const { return slot >= 0; }
  friend bool operator==(const NavAgentId&, const NavAgentId&) = default;
};

class NavCrowd {
 public:
  // `mesh` must outlive the crowd. `max_agent_radius` bounds every agent's radius.
  explicit NavCrowd(const NavMesh& mesh, int max_agents = 128, float max_agent_radius = 1.0f);
  ~NavCrowd();
  NavCrowd(const NavCrowd&) = delete;
  NavCrowd& operator=(const NavCrowd&) = delete;

  NavAgentId Add(const Vec3& position, const NavAgentParams& params, float heading_degrees = 0);
  void Remove(NavAgentId id);
  bool Contains(NavAgentId id) const;
  int AgentCount() const;

  void SetParams(NavAgentId id, const NavAgentParams& params);
  const NavAgentParams* Params(NavAgentId id) const;

  // False when the id is stale or no mesh is near `target`.
  bool SetDestination(NavAgentId id, const Vec3& target);
  // Forgets the destination and the path.
  void ResetPath(NavAgentId id);
  void Stop(NavAgentId id);
  void Resume(NavAgentId id);
  bool IsStopped(NavAgentId id) const;
  // Moves the agent to the mesh point nearest `position`, dropping its path.
  bool Warp(NavAgentId id, const Vec3& position);

  void Step(float dt);

  Vec3 Position(NavAgentId id) const;
  Vec3 Velocity(NavAgentId id) const;
  // Yaw in degrees (0 faces +z, positive turns right), following the motion.
  float Heading(NavAgentId id) const;
  Vec3 Destination(NavAgentId id) const;
  bool HasPath(NavAgentId id) const;
  bool PathPending(NavAgentId id) const;
  bool HasArrived(NavAgentId id) const;
  // Along the path to its end; 0 with no destination.
  float RemainingDistance(NavAgentId id) const;

  dtCrowd* Detour() const { return crowd_; }

 private:
  struct Slot;
  Slot* Find(NavAgentId id);
  const Slot* Find(NavAgentId id) const;
  void ApplyParams(int slot);
  float MeasureRemaining(int slot) const;

  const NavMesh& mesh_;
  dtCrowd* crowd_ = nullptr;
  std::vector<Slot> slots_;
  float max_agent_radius_;
};

}  // namespace vantage
