/*
 * Connects scene entities to the walking crowd. SceneLoaded loads the baked mesh and SetMesh
 * builds a crowd on it; enabled agents attach to the system and get their crowd id when Join
 * succeeds, at the latest tried in Step. Each Step passes outside moves and changed parameters to
 * the crowd, advances it, then writes positions and headings back to the entities. The entity's
 * transform version, recorded after each write, tells the system's own moves from anyone else's.
 * Agent and system hold raw pointers to each other, and each side clears them when it goes away.
 */
#include "engine/nav/nav_components.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "engine/content/asset_path.h"
#include "engine/core/log.h"
#include "engine/nav/waypoint_mover.h"

namespace vantage {
namespace {

// Degrees about the y axis, 0 along +z and 90 along +x: a forward of (1, 0, 0) gives atan2(1, 0) =
// 90. The crowd measures headings the same way.
float YawOf(const Quat& rotation) {
  const Vec3 f = Forward(rotation);
  return std::atan2(f.x, f.z) * kRadToDeg;
}

// Walks the tree depth first. Marker sizes are local, so they are multiplied by the entity's world
// scale, and one entity may carry both markers.
void Gather(const Entity& e, NavGeometry& g) {
  const Vec3 scale = e.lossy_scale();
  if (const NavWalkable* w = e.Get<NavWalkable>()) {
    const Vec3 size = w->size * scale;
    if (w->shape == NavShape::Plane) g.AddWalkablePlane(e.position(), Vec2(size.x, size.z), e.rotation());
    else g.AddWalkableBoxTop(e.position(), size, e.rotation());
  }
  if (const NavObstacle* o = e.Get<NavObstacle>()) g.AddBlockingBox(e.position(), o->size * scale, e.rotation());
  for (const Entity* child : e.children()) Gather(*child, g);
}

}  // namespace

void NavWalkable::Bind(ClassBuilder<NavWalkable>& c) {
  c.Field("shape", &NavWalkable::shape);
  c.Field("size", &NavWalkable::size);
}

void NavObstacle::Bind(ClassBuilder<NavObstacle>& c) { c.Field("size", &NavObstacle::size); }

void NavMeshData::Bind(ClassBuilder<NavMeshData>& c) { c.Field("file", &NavMeshData::file); }

NavGeometry GatherNavGeometry(const std::vector<Entity*>& roots) {
  NavGeometry g;
  for (const Entity* r : roots) Gather(*r, g);
  return g;
}

// ---------------------------------------------------------------------------------------
// NavAgent

void NavAgent::Bind(ClassBuilder<NavAgent>& c) {
  c.Field("speed", &NavAgent::speed);
  c.Field("acceleration", &NavAgent::acceleration);
  c.Field("angular_speed", &NavAgent::angular_speed);
  c.Field("stopping_distance", &NavAgent::stopping_distance);
  c.Field("radius", &NavAgent::radius);
  c.Field("height", &NavAgent::height);
  c.Method("Stop", &NavAgent::Stop);
  c.Method("Resume", &NavAgent::Resume);
  c.Method("ResetPath", &NavAgent::ResetPath);
}

NavAgent::~NavAgent() {
  // Covers an agent destroyed while still attached; otherwise the system would keep a dangling
  // pointer.
  if (system_) system_->Detach(*this);
}

// A snapshot of the public fields. Step compares it with applied_ to notice edits, so a new
// tunable has to be copied here to have any effect.
NavAgentParams NavAgent::Params() const {
  NavAgentParams p;
  p.radius = radius;
  p.height = height;
  p.speed = speed;
  p.acceleration = acceleration;
  p.angular_speed = angular_speed;
  p.stopping_distance = stopping_distance;
  return p;
}

NavCrowd* NavAgent::crowd() const { return system_ ? system_->crowd() : nullptr; }

void NavAgent::OnEnabled() {
  system_ = &engine().Service<NavigationSystem>();
  system_->Attach(*this);
}

void NavAgent::OnDisabled() {
  if (system_) system_->Detach(*this);
  system_ = nullptr;
}

bool NavAgent::SetDestination(const Vec3& target) {
  if (!system_) return false;
  // Tries to join at once, so a destination can take effect without waiting for the next Step. If
  // Join replays an older wish, the new target then replaces it.
  if (!id_.Valid() && !system_->Join(*this)) {
    // Not on a mesh yet (the scene's mesh may still be coming): remember the wish.
    wants_destination_ = true;
    wanted_destination_ = target;
    return false;
  }
  wants_destination_ = false;
  // A valid id implies a live crowd, because ids are cleared before the crowd is destroyed.
  return crowd()->SetDestination(id_, target);
}

void NavAgent::Stop() {
  // Kept on the agent as well, so a stop asked for before joining is applied by Join.
  stopped_ = true;
  if (id_.Valid()) crowd()->Stop(id_);
}

void NavAgent::Resume() {
  stopped_ = false;
  if (id_.Valid()) crowd()->Resume(id_);
}

void NavAgent::ResetPath() {
  wants_destination_ = false;
  if (id_.Valid()) crowd()->ResetPath(id_);
}

bool NavAgent::Warp(const Vec3& position) {
  if (!id_.Valid()) {
    // Outside the crowd the entity goes to the exact position, and joining then snaps it to the
    // mesh. On false it stays where it was put.
    entity().set_position(position);
    return system_ && system_->Join(*this);
  }
  if (!crowd()->Warp(id_, position)) return false;
  // Also records the transform version, so the next Step does not take this for an outside move.
  system_->WriteBack(*this);
  return true;
}

Vec3 NavAgent::destination() const {
  if (wants_destination_) return wanted_destination_;
  return id_.Valid() ? crowd()->Destination(id_) : Vec3(0);
}

float NavAgent::remaining_distance() const { return id_.Valid() ? crowd()->RemainingDistance(id_) : 0.0f; }
bool NavAgent::has_path() const { return id_.Valid() && crowd()->HasPath(id_); }
bool NavAgent::path_pending() const { return wants_destination_ || (id_.Valid() && crowd()->PathPending(id_)); }
Vec3 NavAgent::velocity() const { return id_.Valid() ? crowd()->Velocity(id_) : Vec3(0); }
bool NavAgent::on_nav_mesh() const { return id_.Valid(); }

// ---------------------------------------------------------------------------------------
// NavigationSystem

NavigationSystem::NavigationSystem(int max_agents) : max_agents_(max_agents) {}

NavigationSystem::~NavigationSystem() {
  // Agents may outlive the system; a null pointer keeps their destructors from calling into it.
  for (NavAgent* a : agents_) {
    a->system_ = nullptr;
    a->id_ = {};
  }
}

void NavigationSystem::Attach(NavAgent& agent) {
  // Attaching twice must not list an agent twice, or Step would handle it twice.
  if (std::find(agents_.begin(), agents_.end(), &agent) == agents_.end()) agents_.push_back(&agent);
  agent.id_ = {};
  agent.warned_off_mesh_ = false;
  // Joining waits for the navigation step: during a scene load the agents are enabled
  // before the new scene's mesh is in place.
}

void NavigationSystem::Detach(NavAgent& agent) {
  if (crowd_ && agent.id_.Valid()) crowd_->Remove(agent.id_);
  agent.id_ = {};
  agent.wants_destination_ = false;
  std::erase(agents_, &agent);
}

bool NavigationSystem::Join(NavAgent& agent) {
  if (agent.id_.Valid()) return true;
  if (!crowd_) return false;
  Entity& e = agent.entity();
  // Recorded before adding, so the next Step sees no change to send.
  agent.applied_ = agent.Params();
  agent.id_ = crowd_->Add(e.position(), agent.applied_, YawOf(e.rotation()));
  if (!agent.id_.Valid()) {
    if (!agent.warned_off_mesh_) {
      log::Warning("NavAgent on \"", e.path(), "\" at (", e.position().x, ", ", e.position().y, ", ",
                   e.position().z, ") is not on the navigation mesh (or the crowd of ", max_agents_,
                   " is full); it stays put until it is moved onto walkable ground");
      agent.warned_off_mesh_ = true;
    }
    // Remembers where joining failed; Step tries again once this version has changed.
    agent.written_version_ = e.transform_version();
    return false;
  }
  // A new crowd agent starts out walking, so an earlier stop is replayed before any destination.
  if (agent.stopped_) crowd_->Stop(agent.id_);
  WriteBack(agent);
  if (agent.wants_destination_) {
    agent.wants_destination_ = false;
    crowd_->SetDestination(agent.id_, agent.wanted_destination_);
  }
  return true;
}

void NavigationSystem::WriteBack(NavAgent& agent) {
  Entity& e = agent.entity();
  e.set_position(crowd_->Position(agent.id_));
  // Sets a pure turn about y, so any tilt the entity had is replaced.
  e.set_rotation(glm::angleAxis(crowd_->Heading(agent.id_) * kDegToRad, Vec3(0, 1, 0)));
  agent.written_version_ = e.transform_version();
}

void NavigationSystem::SetMesh(std::unique_ptr<NavMesh> mesh) {
  // The old crowd's ids die with it.
  for (NavAgent* a : agents_) {
    // An agent still on its way keeps its goal as a wish, which Join hands to the next crowd. This
    // has to be read before the old crowd is destroyed.
    if (a->id_.Valid() && a->has_path() && !crowd_->HasArrived(a->id_)) {
      a->wants_destination_ = true;
      a->wanted_destination_ = crowd_->Destination(a->id_);
    }
    a->id_ = {};
    a->warned_off_mesh_ = false;
  }
  // The crowd refers to the mesh, so it goes first.
  crowd_.reset();
  mesh_ = std::move(mesh);
  // The last argument is the largest agent radius; the crowd clamps wider agents to it.
  if (mesh_) crowd_ = std::make_unique<NavCrowd>(*mesh_, max_agents_, 1.0f);
}

void NavigationSystem::SceneLoaded(Engine& engine, const std::string& scene) {
  const NavMeshData* data = engine.FindComponent<NavMeshData>(true);
  if (!data || data->file.empty()) {
    // Drops the previous scene's mesh too, so its agents cannot walk on ground that is gone.
    SetMesh(nullptr);
    return;
  }
  if (!IsSafeAssetPath(data->file)) {
    engine.ReportContentError("scene \"" + scene + "\": NavMeshData file \"" + data->file +
                              "\" must be a path inside the asset folder, without \"..\"");
    SetMesh(nullptr);
    return;
  }
  const std::string path = (std::filesystem::path(engine.config().asset_dir) / data->file).string();
  NavMeshResult loaded = LoadNavMeshFile(path);
  if (!loaded) {
    engine.ReportContentError("scene \"" + scene + "\": " + loaded.error);
    SetMesh(nullptr);
    return;
  }
  // Compares the scene's geometry now with what the mesh was baked from. A mismatch warns, and the
  // mesh is used all the same.
  const std::uint64_t now = GatherNavGeometry(engine.scene_roots()).Hash();
  if (now != loaded.mesh->SourceHash())
    log::Warning("scene \"", scene, "\": ", path,
                 " was baked from other walkable geometry than the scene now has; rebake it with "
                 "vantage_bake_navmesh");
  SetMesh(std::move(loaded.mesh));
}

void NavigationSystem::AfterFrame(Engine& engine) { Step(engine.time().delta); }

void NavigationSystem::Step(float dt) {
  // Written as !(dt > 0) so that NaN is turned away along with zero and negative times.
  if (!crowd_ || !(dt > 0)) return;
  // Index loop: a warning may not, but a future callback could, change the list.
  for (std::size_t i = 0; i < agents_.size(); ++i) {
    NavAgent& a = *agents_[i];
    Entity& e = a.entity();
    // An agent that has not yet failed on this mesh is tried right away. After a failure the flag
    // is set, and a changed transform version is what triggers the next try.
    if (!a.id_.Valid()) {
      // Off the mesh: try again only once something has moved the entity.
      if (!a.warned_off_mesh_ || e.transform_version() != a.written_version_) Join(a);
      continue;
    }
    if (e.transform_version() != a.written_version_) {
      // Someone placed the entity (a spawn, a cut-scene): walk on from there.
      const bool had_target = a.has_path() && !crowd_->HasArrived(a.id_);
      // Read before Warp, which clears the path in the crowd.
      const Vec3 target = crowd_->Destination(a.id_);
      if (!crowd_->Warp(a.id_, e.position())) {
        // Put off the mesh: leave the crowd rather than snap back.
        crowd_->Remove(a.id_);
        // Join searches with the same extents as the Warp that just failed. Its use here is to
        // give the warning and record the version, so the agent rests until it is moved again.
        a.id_ = {};
        Join(a);
        continue;
      }
      if (had_target) crowd_->SetDestination(a.id_, target);
      // The entity may stand slightly off the mesh here; WriteBack after the step puts it on the
      // crowd's position.
      a.written_version_ = e.transform_version();
    }
    const NavAgentParams p = a.Params();
    if (p != a.applied_) {
      a.applied_ = p;
      crowd_->SetParams(a.id_, p);
    }
  }
  crowd_->Step(dt);
  // Writing back comes after the whole crowd has moved, and the version it records hides these
  // moves from the next Step.
  for (NavAgent* a : agents_)
    if (a->id_.Valid()) WriteBack(*a);
}

// ---------------------------------------------------------------------------------------

void RegisterNavComponents(Registry& registry) {
  registry.Add<NavWalkable>("NavWalkable");
  registry.Add<NavObstacle>("NavObstacle");
  registry.Add<NavMeshData>("NavMeshData");
  registry.Add<NavAgent>("NavAgent");
  registry.Add<WaypointPath>("WaypointPath");
  registry.Add<WaypointMover>("WaypointMover");
}

}  // namespace vantage
