#pragma once
// Navigation in scenes: the markers that say what ground is walkable, the scene's baked
// mesh, walking agents, and the system that steps them once per frame.
//
// A city scene carries one NavMeshData naming its baked file (assets/navmesh/NAME.navmesh,
// written by vantage_bake_navmesh from the scene's NavWalkable and NavObstacle entities).
// When the scene is loaded the NavigationSystem loads that file; a missing or damaged file
// is a content error. A mesh baked from other geometry than the scene now holds is
// reported as stale (a warning: the old mesh still works, but needs a rebake).
//
// NavAgent moves its entity: each frame after the per-frame calls the system steps the
// crowd by the scaled frame time (nothing moves at time scale 0), then writes each agent's
// position and turns the entity to face its motion. Moving the entity from elsewhere
// places the agent at the new spot, and it walks on to its destination from there.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/core/system.h"
#include "engine/nav/nav_crowd.h"
#include "engine/nav/nav_mesh.h"

namespace vantage {

enum class NavShape { Box, Plane };
template <>
struct EnumNames<NavShape> {
  static constexpr std::array<std::pair<const char*, int>, 2> names{{{"box", 0}, {"plane", 1}}};
};

// Ground people may walk on: a box (its top face) or a plane (the entity's xz plane),
// centred on the entity, `size` in its local axes and scaled with it.
class NavWalkable : public Component {
 public:
  static void Bind(ClassBuilder<NavWalkable>& c);
  NavShape shape = NavShape::Box;
  Vec3 size{1, 1, 1};  // a plane uses x and z
};

// A solid box (a building, a wall, a kiosk) that takes away the ground it stands on.
class NavObstacle : public Component {
 public:
  static void Bind(ClassBuilder<NavObstacle>& c);
  Vec3 size{1, 1, 1};
};

// Which baked file belongs to this scene, relative to the asset folder.
class NavMeshData : public Component {
 public:
  static void Bind(ClassBuilder<NavMeshData>& c);
  // Not an asset field: the bake tool reads the scene before the file it writes exists.
  std::string file;
};

// The walkable geometry of every NavWalkable and NavObstacle under `roots` (active or
// not: level content that is switched on later still needs ground).
NavGeometry GatherNavGeometry(const std::vector<Entity*>& roots);

class NavigationSystem;

// A person (or anything) that walks the navigation mesh.
//
// Contract:
// - Enabled agents join the crowd of the current mesh; disabled ones leave it and forget
//   their path. An agent whose entity is off the mesh stays where it is until it is
//   moved near the mesh (one warning names it).
// - SetDestination returns false when the target is not near the mesh. Until the next
//   navigation step path_pending() is true.
// - On arrival the agent halts with remaining_distance() <= stopping_distance, keeps its
//   path (has_path()) and its velocity is zero.
// - Stop halts at once, keeping the path; Resume walks on. Both survive SetDestination.
// - Changes to the public fields take effect at the next navigation step.
class NavAgent : public Component {
 public:
  static void Bind(ClassBuilder<NavAgent>& c);

  float speed = 3.5f;              // metres per second
  float acceleration = 8.0f;       // metres per second squared
  float angular_speed = 120.0f;    // degrees per second
  float stopping_distance = 0.0f;  // metres
  float radius = 0.3f;
  float height = 1.8f;

  bool SetDestination(const Vec3& target);
  void Stop();
  void Resume();
  bool is_stopped() const { return stopped_; }
  void ResetPath();
  // Places the agent (and its entity) on the mesh point nearest `position`.
  bool Warp(const Vec3& position);

  Vec3 destination() const;
  float remaining_distance() const;
  bool has_path() const;
  bool path_pending() const;
  Vec3 velocity() const;
  bool on_nav_mesh() const;

  void OnEnabled() override;
  void OnDisabled() override;
  ~NavAgent() override;

 private:
  friend class NavigationSystem;
  NavAgentParams Params() const;
  NavCrowd* crowd() const;

  NavigationSystem* system_ = nullptr;
  NavAgentId id_;
  NavAgentParams applied_;
  unsigned written_version_ = 0;
  bool stopped_ = false;
  bool warned_off_mesh_ = false;
  // A destination asked for before the agent could join the crowd.
  bool wants_destination_ = false;
  Vec3 wanted_destination_{0};
};

class NavigationSystem : public System {
 public:
  explicit NavigationSystem(int max_agents = 128);
  ~NavigationSystem() override;

  const char* name() const override { return "navigation"; }
  int order() const override { return 200; }
  void AfterFrame(Engine& engine) override;
  void SceneLoaded(Engine& engine, const std::string& scene) override;

  // Steps the crowd by `dt` game seconds and moves the agents' entities; AfterFrame
  // calls it with the frame time.
  void Step(float dt);

  // Replaces the mesh and its crowd (empty: no navigation); enabled agents rejoin.
  void SetMesh(std::unique_ptr<NavMesh> mesh);
  const NavMesh* mesh() const { return mesh_.get(); }
  NavCrowd* crowd() const { return crowd_.get(); }
  int agent_count() const { return static_cast<int>(agents_.size()); }

 private:
  friend class NavAgent;
  void Attach(NavAgent& agent);
  void Detach(NavAgent& agent);
  bool Join(NavAgent& agent);
  void WriteBack(NavAgent& agent);

  int max_agents_;
  std::unique_ptr<NavMesh> mesh_;
  std::unique_ptr<NavCrowd> crowd_;
  std::vector<NavAgent*> agents_;
};

// Registers every navigation component class (and the waypoint mover's) with `registry`.
void RegisterNavComponents(Registry& registry);

}  // namespace vantage
