#pragma once
// The physics world: colliders, rigid bodies, ray casts, trigger contacts and character
// capsules on top of Bullet. World axes follow the game (y up); gravity is -9.81 on y.
//
// Everything is addressed by generational ids: an id of something removed reads as absent
// (calls on it are ignored and queries answer "nothing"), never as freed memory.
//
// Bullet types stay inside physics_world.cpp so that game code never includes them.
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "engine/core/math.h"

namespace vantage::physics {

// --- ids -------------------------------------------------------------------------------

struct ColliderId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 is never live
  explicit operator bool() const { return generation != 0; }
  friend auto operator<=>(const ColliderId&, const ColliderId&) = default;
};
struct BodyId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  friend auto operator<=>(const BodyId&, const BodyId&) = default;
};
struct CharacterId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  friend auto operator<=>(const CharacterId&, const CharacterId&) = default;
};

// --- shapes ----------------------------------------------------------------------------

// Sizes are in the collider's own space, before its pose's scale is applied.
struct BoxShape {
  Vec3 size{1, 1, 1};  // full edge lengths
};
struct SphereShape {
  float radius = 0.5f;
};
// Along the local y axis; `height` is the full length including both caps and is raised
// to 2 * radius when shorter.
struct CapsuleShape {
  float radius = 0.5f;
  float height = 2.0f;
};
// Static (or kinematic) triangle soup; never part of a dynamic body.
struct MeshShape {
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
};
using Shape = std::variant<BoxShape, SphereShape, CapsuleShape, MeshShape>;

// A world pose. Scale is the lossy world scale of the owner (non-uniform scale stretches a
// box or a mesh exactly; spheres take the largest axis, capsules the larger of x and z for
// their radius and y for their length).
struct Pose {
  Vec3 position{0, 0, 0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1, 1, 1};
};

using LayerMask = std::uint32_t;
inline constexpr LayerMask kAllLayers = 0xFFFFFFFFu;

// --- colliders -------------------------------------------------------------------------

enum class ColliderMotion {
  Static,     // never expected to move (cheapest); moving it is still allowed
  Kinematic,  // moved by its owner every step (animated body parts, driven cars)
};

struct ColliderDesc {
  Shape shape = BoxShape{};
  Vec3 center{0, 0, 0};  // offset of the shape in the owner's space (scaled with it)
  Pose pose;             // the owner's world pose
  ColliderMotion motion = ColliderMotion::Static;
  bool trigger = false;  // reports contacts, never blocks
  bool enabled = true;
  int layer = 0;         // 0..31
  std::uintptr_t user_data = 0;
};

// --- rigid bodies ----------------------------------------------------------------------

enum class ForceMode {
  Force,           // newtons, acts over the next step
  Acceleration,    // like Force, ignoring mass
  Impulse,         // newton-seconds, changes velocity at once
  VelocityChange,  // like Impulse, ignoring mass
};

struct BodyDesc {
  float mass = 1.0f;  // kilograms, > 0
  bool use_gravity = true;
  Pose pose;          // scale is ignored: a body carries its colliders' scale in them
  float linear_damping = 0.0f;
  float angular_damping = 0.05f;
  std::uintptr_t user_data = 0;
};

// --- queries ---------------------------------------------------------------------------

struct RayHit {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 1, 0};  // unit, facing the ray's origin
  float distance = 0;    // from the origin along the ray
  ColliderId collider;
  BodyId body;           // the dynamic body the collider belongs to, if any
  std::uintptr_t user_data = 0;  // the collider's
};

struct RayQuery {
  LayerMask layers = kAllLayers;
  bool hit_triggers = false;  // trigger volumes are for contacts, not for aiming
};

// One trigger contact: a pair that touched in the last step and did not touch in the step
// before. `trigger` is the trigger collider; when both are triggers, either.
struct TriggerContact {
  ColliderId trigger;
  ColliderId other;
};

// --- characters ------------------------------------------------------------------------

struct CharacterDesc {
  float radius = 0.5f;
  float height = 2.0f;         // full capsule length, y axis
  Vec3 center{0, 0, 0};        // capsule centre relative to the position
  Vec3 position{0, 0, 0};      // the owner's world position
  float slope_limit_degrees = 45.0f;  // steeper surfaces are walls, not ground
  float skin_width = 0.02f;    // gap kept from surfaces so sweeps never start inside them
  int layer = 0;
  std::uintptr_t user_data = 0;
};

// What a move touched, as with a walking capsule: below is the ground.
struct MoveFlags {
  bool below = false;
  bool sides = false;
  bool above = false;
};

// --- the world -------------------------------------------------------------------------

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  static constexpr float kFixedStep = 0.02f;
  static constexpr float kGravity = -9.81f;

  // Advances the simulation by exactly `step` seconds (> 0), then gathers the trigger
  // contacts that began in it. Contacts are delivered to the handler after the step, never
  // from inside Bullet; the handler may add, remove or switch off anything.
  void Step(float step = kFixedStep);
  using ContactHandler = std::function<void(const TriggerContact&)>;
  void SetContactHandler(ContactHandler handler) { contact_handler_ = std::move(handler); }
  // The contacts that began in the last step (also those that were delivered).
  const std::vector<TriggerContact>& last_contacts() const { return last_contacts_; }
  std::uint64_t steps() const { return steps_; }

  // --- colliders ---
  // A shape with a size <= 0 or not finite, a mesh with no triangle or an index out of
  // range, or a layer outside 0..31 is refused: the result is an empty id and an error
  // is logged.
  ColliderId AddCollider(const ColliderDesc& desc);
  void RemoveCollider(ColliderId id);
  bool IsValid(ColliderId id) const;
  // Moves a collider with its owner. A collider attached to a body follows the body and
  // ignores this.
  void SetColliderPose(ColliderId id, const Pose& owner_pose);
  // Its owner's pose as last set or, on a body, as the body carries it.
  Pose ColliderPose(ColliderId id) const;
  // A disabled collider is out of the world: no ray hits it, nothing touches it.
  void SetColliderEnabled(ColliderId id, bool enabled);
  bool ColliderEnabled(ColliderId id) const;
  void SetColliderTrigger(ColliderId id, bool trigger);
  bool ColliderTrigger(ColliderId id) const;
  void SetColliderLayer(ColliderId id, int layer);
  int ColliderLayer(ColliderId id) const;
  std::uintptr_t ColliderUserData(ColliderId id) const;
  BodyId ColliderBody(ColliderId id) const;

  // --- rigid bodies ---
  // A mass <= 0 or not finite is refused (empty id, logged).
  BodyId AddBody(const BodyDesc& desc);
  // Removes the body; its colliders stay, as static colliders where the body left them.
  void RemoveBody(BodyId id);
  bool IsValid(BodyId id) const;
  // The collider becomes part of the body, placed at `offset` from the body's pose (the
  // collider keeps its own scale). A mesh collider cannot join a body (refused, logged).
  bool AttachCollider(ColliderId collider, BodyId body, const Vec3& offset_position,
                      const Quat& offset_rotation);
  // Back to a standalone collider at its current world pose.
  void DetachCollider(ColliderId collider);

  Pose BodyPose(BodyId id) const;
  void SetBodyPose(BodyId id, const Pose& pose);  // a teleport: velocities are kept
  Vec3 BodyVelocity(BodyId id) const;
  void SetBodyVelocity(BodyId id, const Vec3& velocity);
  Vec3 BodyAngularVelocity(BodyId id) const;
  void SetBodyAngularVelocity(BodyId id, const Vec3& radians_per_second);
  void SetBodyMass(BodyId id, float mass);
  float BodyMass(BodyId id) const;
  void SetBodyGravity(BodyId id, bool use_gravity);
  bool BodyGravity(BodyId id) const;
  std::uintptr_t BodyUserData(BodyId id) const;

  // Forces in world space unless named otherwise; Force and Acceleration act during the
  // next step and are then cleared.
  void AddForce(BodyId id, const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(BodyId id, const Vec3& force, const Vec3& world_point,
                          ForceMode mode = ForceMode::Force);
  // `force` is given in the body's own axes.
  void AddRelativeForce(BodyId id, const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(BodyId id, const Vec3& torque, ForceMode mode = ForceMode::Force);

  // --- ray casts ---
  // The closest hit within `max_distance` of `origin` along `direction`. The direction
  // need not be unit length (it is only a direction); a zero or non-finite direction or
  // origin is refused (logged, no hit). A collider the ray starts inside is not hit.
  std::optional<RayHit> Raycast(const Vec3& origin, const Vec3& direction, float max_distance,
                                const RayQuery& query = {}) const;

  // --- characters ---
  // An upright capsule moved by sweeps; it is also a collider (kinematic, solid) that rays
  // and triggers see.
  CharacterId AddCharacter(const CharacterDesc& desc);
  void RemoveCharacter(CharacterId id);
  bool IsValid(CharacterId id) const;
  // Slides the capsule by `displacement` along what it meets. A switched-off character
  // does not move and reports nothing.
  MoveFlags MoveCharacter(CharacterId id, const Vec3& displacement);
  bool CharacterGrounded(CharacterId id) const;
  Vec3 CharacterPosition(CharacterId id) const;
  void SetCharacterPosition(CharacterId id, const Vec3& position);  // teleport
  // Off: it neither moves nor collides, and is not grounded.
  void SetCharacterEnabled(CharacterId id, bool enabled);
  bool CharacterEnabled(CharacterId id) const;
  ColliderId CharacterCollider(CharacterId id) const;

  // Counts for tests and tools.
  std::size_t collider_count() const;
  std::size_t body_count() const;

  // For benchmarks that compare against raw Bullet on the same world: the
  // btDiscreteDynamicsWorld*, as void* so that this header stays free of Bullet.
  void* bullet_world() const;

  struct Impl;  // opaque: Bullet's side of the world

 private:
  std::unique_ptr<Impl> impl_;
  ContactHandler contact_handler_;
  std::vector<TriggerContact> last_contacts_;
  std::uint64_t steps_ = 0;
};

}  // namespace vantage::physics

template <>
struct std::hash<vantage::physics::ColliderId> {
  std::size_t operator()(const vantage::physics::ColliderId& h) const noexcept {
    // Widened before the shift: size_t is 32 bits on some targets (WebAssembly).
    return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(h.generation) << 32) | h.index);
  }
};
