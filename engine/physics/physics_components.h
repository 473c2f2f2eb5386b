#pragma once
// Physics on entities: collider, rigid body and character components, and the system that
// steps the world in the engine's physics phase.
//
// Poses: a collider with no rigid body above it reads its entity's world pose and scale
// before every step (so colliders on animated children follow their parents). A rigid body
// takes every collider of its entity and of its subtree (down to another rigid body) and,
// after each step, writes its pose to its entity; moving that entity by hand teleports it.
//
// Trigger contacts are gathered during the step and handed to the engine, which calls
// OnTriggerContact on both entities after the step — once, when a contact begins.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/core/registry.h"
#include "engine/physics/physics_world.h"

namespace vantage {

class Rigidbody;
class CharacterController;
class PhysicsSystem;

// ------------------------------------------------------------------------------ colliders

// Base of the four collider shapes. Switching the component off (or deactivating its
// entity) takes the collider out of the world: rays pass it and nothing touches it.
class Collider : public Component {
 public:
  bool is_trigger = false;
  Vec3 center{0, 0, 0};  // shape offset in the entity's own (scaled) space

  template <class T>
  static void BindCommon(ClassBuilder<T>& c) {
    c.Field("is_trigger", &Collider::is_trigger);
    c.Field("center", &Collider::center);
  }

  // Empty until the component is created, and after it is destroyed.
  physics::ColliderId id() const { return id_; }
  void SetTrigger(bool trigger);
  // The rigid body this collider moves with, or null.
  Rigidbody* attached_rigidbody() const { return body_; }

  void OnCreated() override;
  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;

 protected:
  virtual physics::Shape MakeShape() const = 0;
  // Call after changing shape fields at run time.
  void RebuildShape();

 private:
  friend class PhysicsSystem;
  friend class Rigidbody;
  physics::ColliderId id_;
  Rigidbody* body_ = nullptr;
  Vec3 offset_position_{0, 0, 0};
  Quat offset_rotation_{1, 0, 0, 0};
  unsigned seen_version_ = 0;
  int layer_ = 0;
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1, 1, 1};
  static void Bind(ClassBuilder<BoxCollider>& c);
  void SetSize(const Vec3& s);

 protected:
  physics::Shape MakeShape() const override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  static void Bind(ClassBuilder<SphereCollider>& c);
  void SetRadius(float r);

 protected:
  physics::Shape MakeShape() const override;
};

// Stands along the entity's y axis; `height` includes both caps.
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;
  static void Bind(ClassBuilder<CapsuleCollider>& c);

 protected:
  physics::Shape MakeShape() const override;
};

// A static triangle mesh in the entity's own space: `vertices` and `triangles` (three
// vertex indices each) from content, or SetMesh from code. With both empty it asks the mesh
// source (installed by the renderer or the app) for the entity's drawn mesh.
class MeshCollider : public Collider {
 public:
  std::vector<Vec3> vertices;
  std::vector<int> triangles;
  static void Bind(ClassBuilder<MeshCollider>& c);
  void SetMesh(std::vector<Vec3> mesh_vertices, std::vector<int> mesh_triangles);

  using MeshSource =
      std::function<bool(const Entity&, std::vector<Vec3>& vertices, std::vector<std::uint32_t>& indices)>;
  static void SetMeshSource(MeshSource source);

 protected:
  physics::Shape MakeShape() const override;
};

// ------------------------------------------------------------------------------ bodies

using physics::ForceMode;

// A dynamic body. Adding one at run time turns the colliders below it into a moving,
// falling object (a shot car).
class Rigidbody : public Component {
 public:
  float mass = 1.0f;
  bool use_gravity = true;
  float drag = 0.0f;
  float angular_drag = 0.05f;
  static void Bind(ClassBuilder<Rigidbody>& c);

  physics::BodyId id() const { return id_; }

  void SetMass(float kilograms);
  void SetUseGravity(bool on);
  Vec3 velocity() const;
  void set_velocity(const Vec3& v);
  Vec3 angular_velocity() const;
  void set_angular_velocity(const Vec3& radians_per_second);

  // World-space force; Force and Acceleration act during the next physics step.
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vec3& force, const Vec3& world_point, ForceMode mode = ForceMode::Force);
  // In the body's own axes.
  void AddRelativeForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);

  void OnEnabled() override;
  void OnDisabled() override;

 private:
  friend class PhysicsSystem;
  friend class Collider;
  void ClaimColliders();
  void Attach(Collider& c);
  void ReleaseColliders();
  physics::BodyId id_;
  std::vector<Collider*> colliders_;
  unsigned written_version_ = 0;
};

// ------------------------------------------------------------------------------ character

// An upright capsule moved by Move; also a solid collider that rays and triggers meet.
class CharacterController : public Component {
 public:
  float radius = 0.5f;
  float height = 2.0f;
  Vec3 center{0, 0, 0};
  float slope_limit = 45.0f;  // degrees: steeper is a wall
  float skin_width = 0.02f;
  static void Bind(ClassBuilder<CharacterController>& c);

  // Slides by `displacement` (world units) and moves the entity with it. Does nothing while
  // the component is off.
  physics::MoveFlags Move(const Vec3& displacement);
  bool is_grounded() const;
  physics::CharacterId id() const { return id_; }
  physics::ColliderId collider_id() const;

  void OnCreated() override;
  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;

 private:
  friend class PhysicsSystem;
  physics::CharacterId id_;
  unsigned written_version_ = 0;
};

// ------------------------------------------------------------------------------ system

// A ray's hit on an entity's collider. The references read as null once their entity is
// gone, so a hit may be kept for later frames.
struct RaycastHit {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 1, 0};
  float distance = 0;
  Ref<Collider> collider;               // null when a character's capsule was hit
  Ref<CharacterController> character;   // set when it was
  Ref<Rigidbody> rigidbody;             // the body the collider moves with, if any
  // The entity of whatever was hit, or null once it is destroyed.
  Entity* entity() const;
};

class PhysicsSystem : public System {
 public:
  explicit PhysicsSystem(Engine& engine);

  const char* name() const override { return "physics"; }
  void PhysicsStep(Engine& engine, float step) override;

  physics::PhysicsWorld& world() { return world_; }
  const physics::PhysicsWorld& world() const { return world_; }

  // See PhysicsWorld::Raycast: the direction need not be unit length; triggers are skipped
  // unless the query asks for them. Colliders whose entities moved since the last step are
  // brought up to date first, so a ray meets everything where it is drawn this frame.
  std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction, float max_distance,
                                    const physics::RayQuery& query = {}) const;

 private:
  friend class Collider;
  friend class Rigidbody;
  friend class CharacterController;
  void Track(Collider& c);
  void Untrack(Collider& c);
  void Track(Rigidbody& b);
  void Untrack(Rigidbody& b);
  void Track(CharacterController& c);
  void Untrack(CharacterController& c);
  // Pushes entity moves into the world: poses only, the step does the pair search.
  void SyncPoses();
  void WriteAfterStep();
  Entity* EntityOfCollider(physics::ColliderId id) const;

  Engine& engine_;
  physics::PhysicsWorld world_;
  std::vector<Collider*> colliders_;
  std::vector<Rigidbody*> bodies_;
  std::vector<CharacterController*> characters_;
};

// Registers BoxCollider, SphereCollider, CapsuleCollider, MeshCollider, Rigidbody and
// CharacterController.
void RegisterPhysicsComponents(Registry& registry);

}  // namespace vantage
