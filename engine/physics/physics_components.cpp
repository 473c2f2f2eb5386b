/*
 * Mirrors entities into a physics world and writes simulated bodies back to them. Components
 * create their counterparts in the world from their lifecycle calls and register with the system,
 * which on each step pushes changed entity poses in, steps the world and writes body poses out.
 * Remembered transform versions tell the system's own writes from moves made by other code, so
 * only the latter are pushed. A collider is either free and follows its entity, or attached to a
 * rigidbody at a stored offset. An empty id marks a component with no counterpart in the world.
 */
#include "engine/physics/physics_components.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/log.h"

namespace vantage {
namespace {

// Offsets of a collider inside its body closer than this are the same offset: the body
// writing its entity back must not make every child look moved.
constexpr float kOffsetTolerance = 1e-4f;

physics::Pose PoseOf(const Entity& e) {
  return physics::Pose{e.position(), e.rotation(), e.lossy_scale()};
}

// The integer must have been made from a Component*, as the OnCreated and OnEnabled methods do
// with a static_cast. Storing a derived pointer instead could give another address, and the cast
// back would not correct it.
Component* ComponentOf(std::uintptr_t user_data) { return reinterpret_cast<Component*>(user_data); }

// One source shared by every mesh collider in the process, constructed on first use, so the order
// of static initialisation does not matter.
MeshCollider::MeshSource& MeshSourceSlot() {
  static MeshCollider::MeshSource source;
  return source;
}

}  // namespace

// ------------------------------------------------------------------------------ system

PhysicsSystem::PhysicsSystem(Engine& engine) : engine_(engine) {
  // The handler only queues the pair with the engine and calls no component itself. It captures
  // this, so the system must stay at its address for as long as the world can report contacts.
  world_.SetContactHandler([this](const physics::TriggerContact& c) {
    Entity* trigger = EntityOfCollider(c.trigger);
    Entity* other = EntityOfCollider(c.other);
    // Two colliders of one entity touching each other are not news to anyone.
    if (!trigger || !other || trigger == other) return;
    engine_.QueueTriggerContact(trigger->handle(), other->handle());
  });
}

// The user data is a raw pointer, so a component has to take its collider out of the world before
// it dies; the OnDestroyed methods do that.
Entity* PhysicsSystem::EntityOfCollider(physics::ColliderId id) const {
  Component* owner = ComponentOf(world_.ColliderUserData(id));
  return owner ? &owner->entity() : nullptr;
}

// Tracking changes the vectors that SyncPoses and WriteAfterStep iterate, so none of these may be
// called from inside those loops. Untracking something that is not listed does nothing.
void PhysicsSystem::Track(Collider& c) { colliders_.push_back(&c); }
void PhysicsSystem::Untrack(Collider& c) { std::erase(colliders_, &c); }
void PhysicsSystem::Track(Rigidbody& b) { bodies_.push_back(&b); }
void PhysicsSystem::Untrack(Rigidbody& b) { std::erase(bodies_, &b); }
void PhysicsSystem::Track(CharacterController& c) { characters_.push_back(&c); }
void PhysicsSystem::Untrack(CharacterController& c) { std::erase(characters_, &c); }

void PhysicsSystem::PhysicsStep(Engine&, float step) {
  // Moves made by hand go in before the step; otherwise WriteAfterStep would overwrite them with
  // where the body was heading before.
  SyncPoses();
  world_.Step(step);
  WriteAfterStep();
}

void PhysicsSystem::SyncPoses() {
  // Bodies first: a body moved by hand is teleported before its colliders are looked at.
  for (Rigidbody* b : bodies_) {
    Entity& e = b->entity();
    // The stored version was read after the last exchange with the world, so an equal one means
    // there is nothing new to push.
    if (e.transform_version() == b->written_version_) continue;
    world_.SetBodyPose(b->id_, PoseOf(e));
    b->written_version_ = e.transform_version();
  }
  for (CharacterController* ch : characters_) {
    Entity& e = ch->entity();
    if (e.transform_version() == ch->written_version_) continue;
    world_.SetCharacterPosition(ch->id_, e.position());
    ch->written_version_ = e.transform_version();
  }
  for (Collider* c : colliders_) {
    Entity& e = c->entity();
    // Compared by value and outside the version check, so a layer change is seen even when the
    // entity has not moved.
    if (e.layer() != c->layer_) {
      world_.SetColliderLayer(c->id_, e.layer());
      c->layer_ = e.layer();
    }
    const unsigned version = e.transform_version();
    if (version == c->seen_version_) continue;
    // Noted before the offset is tested, so a child that merely rode along with its body is not
    // examined again until its version changes.
    c->seen_version_ = version;
    if (!c->body_) {
      world_.SetColliderPose(c->id_, PoseOf(e));
      continue;
    }
    // A part that moves inside its body (an animated limb of a thrown person).
    const Entity& be = c->body_->entity();
    // The offset is in the body's own frame, so moving body and child together leaves it
    // unchanged. With the body at (1,0,0) turned 90 degrees about y, a child at (1,0,-2) has the
    // offset (2,0,0). The body's scale is not divided out.
    const Quat inv = glm::inverse(be.rotation());
    const Vec3 offset = inv * (e.position() - be.position());
    const Quat turn = inv * e.rotation();
    // The dot product is the cosine of half the angle between the two turns, so the tolerance lets
    // through a turn of more than about 1.6 degrees. Both tests compare with the offset stored by
    // the last Attach, so small moves add up until they count instead of being lost.
    if (glm::length(offset - c->offset_position_) > kOffsetTolerance ||
        std::fabs(glm::dot(turn, c->offset_rotation_)) < 1 - kOffsetTolerance)
      c->body_->Attach(*c);
  }
}

void PhysicsSystem::WriteAfterStep() {
  for (Rigidbody* b : bodies_) {
    const physics::Pose p = world_.BodyPose(b->id_);
    Entity& e = b->entity();
    e.set_position(p.position);
    e.set_rotation(p.rotation);
    // Read after both writes, so the next SyncPoses does not take them for a move by hand and
    // teleport the body.
    b->written_version_ = e.transform_version();
  }
}

std::optional<RaycastHit> PhysicsSystem::Raycast(const Vec3& origin, const Vec3& direction,
                                                 float max_distance, const physics::RayQuery& query) const {
  // Catching up with moves the entities already made changes nothing a caller can see
  // but the answer, which must be about where things are now.
  const_cast<PhysicsSystem*>(this)->SyncPoses();
  const auto hit = world_.Raycast(origin, direction, max_distance, query);
  if (!hit) return std::nullopt;
  RaycastHit out;
  out.point = hit->point;
  out.normal = hit->normal;
  out.distance = hit->distance;
  Component* owner = ComponentOf(hit->user_data);
  // The dynamic_cast finds out which kind of component was hit. An owner of neither kind still
  // yields the point, normal and distance, with all three references left empty.
  if (auto* collider = dynamic_cast<Collider*>(owner)) {
    out.collider = Ref<Collider>(collider);
    out.rigidbody = Ref<Rigidbody>(collider->attached_rigidbody());
  } else if (auto* character = dynamic_cast<CharacterController*>(owner)) {
    out.character = Ref<CharacterController>(character);
  }
  return out;
}

Entity* RaycastHit::entity() const {
  if (Collider* c = collider.get()) return &c->entity();
  if (CharacterController* ch = character.get()) return &ch->entity();
  return nullptr;
}

// ------------------------------------------------------------------------------ colliders

void Collider::OnCreated() {
  PhysicsSystem& sys = engine().Service<PhysicsSystem>();
  physics::ColliderDesc d;
  d.shape = MakeShape();
  d.center = center;
  d.pose = PoseOf(entity());
  d.trigger = is_trigger;
  d.enabled = false;  // OnEnabled follows at once
  d.layer = entity().layer();
  d.user_data = reinterpret_cast<std::uintptr_t>(static_cast<Component*>(this));
  id_ = sys.world().AddCollider(d);
  // Without an id the collider is not tracked, and the later lifecycle calls and setters leave the
  // world alone.
  if (!id_) {
    log::Error("physics: the ", class_info().name, " on \"", entity().path(),
               "\" has no collider (see the line above for what to fix in its fields)");
    return;
  }
  layer_ = d.layer;
  seen_version_ = entity().transform_version();
  sys.Track(*this);
}

void Collider::OnEnabled() {
  if (!id_) return;
  PhysicsSystem& sys = engine().Service<PhysicsSystem>();
  // The entity may have moved since the last sync; without this a free collider would be switched
  // on at its old place. An attached one is positioned through its body instead.
  if (!body_) {
    sys.world().SetColliderPose(id_, PoseOf(entity()));
    seen_version_ = entity().transform_version();
  }
  sys.world().SetColliderEnabled(id_, true);
  // A body without an id is not simulating yet; its own OnEnabled claims the colliders below it.
  // Whichever of the two is enabled first, they end up attached.
  Rigidbody* rb = entity().GetInParent<Rigidbody>();
  if (rb && rb->id_ && rb != body_) rb->Attach(*this);
}

void Collider::OnDisabled() {
  if (!id_) return;
  // Only switched off: the collider stays tracked and keeps its body, so enabling it again needs
  // no new shape.
  engine().Service<PhysicsSystem>().world().SetColliderEnabled(id_, false);
}

void Collider::OnDestroyed() {
  if (!id_) return;
  PhysicsSystem& sys = engine().Service<PhysicsSystem>();
  // Leaves the body's list first, or ReleaseColliders would later follow a pointer to a destroyed
  // collider.
  if (body_) std::erase(body_->colliders_, this);
  body_ = nullptr;
  sys.world().RemoveCollider(id_);
  sys.Untrack(*this);
  id_ = {};
}

void Collider::SetTrigger(bool trigger) {
  // Kept even without an id, because OnCreated reads the field when it builds the collider.
  is_trigger = trigger;
  if (id_) engine().Service<PhysicsSystem>().world().SetColliderTrigger(id_, trigger);
}

void Collider::RebuildShape() {
  if (!id_) return;
  // A new shape is a new collider; keep its place in a body and its switch.
  PhysicsSystem& sys = engine().Service<PhysicsSystem>();
  Rigidbody* body = body_;
  // Read up front, since the new collider starts disabled and has to be switched on again only if
  // the component was on.
  const bool on = active_and_enabled();
  if (body) std::erase(body->colliders_, this);
  // Cleared so that OnEnabled sees a free collider: it then sends the pose and lets the body
  // attach and list it again.
  body_ = nullptr;
  sys.world().RemoveCollider(id_);
  sys.Untrack(*this);
  id_ = {};
  // Makes the collider afresh at the entity's current pose. For a component that is off, finding
  // the body again waits until it is next enabled.
  OnCreated();
  if (on) OnEnabled();
}

void BoxCollider::Bind(ClassBuilder<BoxCollider>& c) {
  BindCommon(c);
  c.Field("size", &BoxCollider::size);
}
physics::Shape BoxCollider::MakeShape() const { return physics::BoxShape{size}; }
// Before OnCreated there is no id, so the rebuild returns at once and only the field changes,
// ready for OnCreated to read. The sphere and mesh setters work the same way.
void BoxCollider::SetSize(const Vec3& s) {
  size = s;
  RebuildShape();
}

void SphereCollider::Bind(ClassBuilder<SphereCollider>& c) {
  BindCommon(c);
  c.Field("radius", &SphereCollider::radius);
}
physics::Shape SphereCollider::MakeShape() const { return physics::SphereShape{radius}; }
void SphereCollider::SetRadius(float r) {
  radius = r;
  RebuildShape();
}

void CapsuleCollider::Bind(ClassBuilder<CapsuleCollider>& c) {
  BindCommon(c);
  c.Field("radius", &CapsuleCollider::radius);
  c.Field("height", &CapsuleCollider::height);
}
physics::Shape CapsuleCollider::MakeShape() const { return physics::CapsuleShape{radius, height}; }

void MeshCollider::Bind(ClassBuilder<MeshCollider>& c) {
  BindCommon(c);
  c.Field("vertices", &MeshCollider::vertices);
  c.Field("triangles", &MeshCollider::triangles);
}

// Set this before the mesh colliders that need it are created: MakeShape asks the source while
// building a shape, and colliders that already exist are not rebuilt here.
void MeshCollider::SetMeshSource(MeshSource source) { MeshSourceSlot() = std::move(source); }

void MeshCollider::SetMesh(std::vector<Vec3> mesh_vertices, std::vector<int> mesh_triangles) {
  vertices = std::move(mesh_vertices);
  triangles = std::move(mesh_triangles);
  RebuildShape();
}

physics::Shape MeshCollider::MakeShape() const {
  physics::MeshShape mesh;
  // The component's own arrays win over the mesh source, and one filled array is enough. Vertices
  // without triangles therefore go to the world as they are instead of falling back to the source.
  if (!vertices.empty() || !triangles.empty()) {
    mesh.vertices = vertices;
    mesh.indices.reserve(triangles.size());
    for (int i : triangles) {
      // A negative index becomes one past every vertex, which the world reports.
      mesh.indices.push_back(i < 0 ? static_cast<std::uint32_t>(vertices.size())
                                   : static_cast<std::uint32_t>(i));
    }
    return mesh;
  }
  if (const MeshSource& source = MeshSourceSlot(); source && source(entity(), mesh.vertices, mesh.indices))
    return mesh;
  log::Error("physics: the MeshCollider on \"", entity().path(),
             "\" has no triangles: give it \"vertices\" and \"triangles\", or a drawn mesh");
  return mesh;
}

// ------------------------------------------------------------------------------ bodies

void Rigidbody::Bind(ClassBuilder<Rigidbody>& c) {
  c.Field("mass", &Rigidbody::mass);
  c.Field("use_gravity", &Rigidbody::use_gravity);
  c.Field("drag", &Rigidbody::drag);
  c.Field("angular_drag", &Rigidbody::angular_drag);
}

// The body exists only while the component is enabled, whereas a collider lives from OnCreated to
// OnDestroyed. Each enabling starts a new body from these fields, so the velocity it had before is
// not carried over.
void Rigidbody::OnEnabled() {
  PhysicsSystem& sys = engine().Service<PhysicsSystem>();
  physics::BodyDesc d;
  d.mass = mass;
  d.use_gravity = use_gravity;
  d.pose = PoseOf(entity());
  // Clamped for the world only; the field keeps its value, so a drag of 3 simulates as 1 and still
  // reads as 3.
  d.linear_damping = std::clamp(drag, 0.0f, 1.0f);
  d.angular_damping = std::clamp(angular_drag, 0.0f, 1.0f);
  d.user_data = reinterpret_cast<std::uintptr_t>(static_cast<Component*>(this));
  id_ = sys.world().AddBody(d);
  if (!id_) {
    log::Error("physics: the Rigidbody on \"", entity().path(), "\" does not simulate; fix its mass");
    return;
  }
  written_version_ = entity().transform_version();
  sys.Track(*this);
  // Needs id_, which Attach hands to the world. This picks up the colliders that were created
  // before the body was there.
  ClaimColliders();
}

void Rigidbody::OnDisabled() {
  if (!id_) return;
  PhysicsSystem& sys = engine().Service<PhysicsSystem>();
  // Before the body is removed, so its colliders are detached while id_ is still valid and go back
  // to following their own entities.
  ReleaseColliders();
  sys.world().RemoveBody(id_);
  sys.Untrack(*this);
  id_ = {};
}

void Rigidbody::ClaimColliders() {
  std::vector<Collider*> found;
  entity().GetAllInChildren<Collider>(found, true);
  // Asks the same question as Collider::OnEnabled, so both agree on the owner, and a collider that
  // belongs to another body nested further down is left to that one.
  for (Collider* c : found)
    if (c->id_ && c->entity().GetInParent<Rigidbody>() == this) Attach(*c);
}

// Serves two cases: adopting a collider that is free or held by another body, and refreshing the
// offset of one already held, which SyncPoses asks for when a part has moved within its body.
void Rigidbody::Attach(Collider& c) {
  PhysicsSystem& sys = engine().Service<PhysicsSystem>();
  if (c.body_ && c.body_ != this) std::erase(c.body_->colliders_, &c);
  const Entity& ce = c.entity();
  const Quat inv = glm::inverse(entity().rotation());
  c.offset_position_ = inv * (ce.position() - entity().position());
  c.offset_rotation_ = inv * ce.rotation();
  if (!c.body_) sys.world().SetColliderPose(c.id_, PoseOf(ce));  // carries its scale along
  if (!sys.world().AttachCollider(c.id_, id_, c.offset_position_, c.offset_rotation_)) return;
  c.seen_version_ = ce.transform_version();
  // On a refresh the collider is listed already; a second entry would make ReleaseColliders detach
  // it twice.
  if (c.body_ != this) colliders_.push_back(&c);
  c.body_ = this;
}

void Rigidbody::ReleaseColliders() {
  PhysicsSystem& sys = engine().Service<PhysicsSystem>();
  for (Collider* c : colliders_) {
    sys.world().DetachCollider(c->id_);
    c->body_ = nullptr;
    c->seen_version_ = 0;  // read its entity's pose again before the next step
  }
  colliders_.clear();
}

void Rigidbody::SetMass(float kilograms) {
  // The field is kept as well as sent, so a mass set while the body is disabled takes effect when
  // OnEnabled builds the next one. SetUseGravity does the same.
  mass = kilograms;
  if (id_) engine().Service<PhysicsSystem>().world().SetBodyMass(id_, kilograms);
}

void Rigidbody::SetUseGravity(bool on) {
  use_gravity = on;
  if (id_) engine().Service<PhysicsSystem>().world().SetBodyGravity(id_, on);
}

// Without a simulated body the velocities read as zero. Velocities set and forces added at that
// time are dropped, not stored for later, so apply them after the body is enabled.
Vec3 Rigidbody::velocity() const {
  return id_ ? engine().Service<PhysicsSystem>().world().BodyVelocity(id_) : Vec3(0);
}
void Rigidbody::set_velocity(const Vec3& v) {
  if (id_) engine().Service<PhysicsSystem>().world().SetBodyVelocity(id_, v);
}
Vec3 Rigidbody::angular_velocity() const {
  return id_ ? engine().Service<PhysicsSystem>().world().BodyAngularVelocity(id_) : Vec3(0);
}
void Rigidbody::set_angular_velocity(const Vec3& radians_per_second) {
  if (id_) engine().Service<PhysicsSystem>().world().SetBodyAngularVelocity(id_, radians_per_second);
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
  if (id_) engine().Service<PhysicsSystem>().world().AddForce(id_, force, mode);
}
void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& world_point, ForceMode mode) {
  if (id_) engine().Service<PhysicsSystem>().world().AddForceAtPosition(id_, force, world_point, mode);
}
void Rigidbody::AddRelativeForce(const Vec3& force, ForceMode mode) {
  if (id_) engine().Service<PhysicsSystem>().world().AddRelativeForce(id_, force, mode);
}
void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
  if (id_) engine().Service<PhysicsSystem>().world().AddTorque(id_, torque, mode);
}

// ------------------------------------------------------------------------------ character

void CharacterController::Bind(ClassBuilder<CharacterController>& c) {
  c.Field("radius", &CharacterController::radius);
  c.Field("height", &CharacterController::height);
  c.Field("center", &CharacterController::center);
  c.Field("slope_limit", &CharacterController::slope_limit);
  c.Field("skin_width", &CharacterController::skin_width);
}

void CharacterController::OnCreated() {
  PhysicsSystem& sys = engine().Service<PhysicsSystem>();
  physics::CharacterDesc d;
  d.radius = radius;
  d.height = height;
  d.center = center;
  // Only the position is passed, here and in SyncPoses; turning or scaling the entity does not
  // reach the character.
  d.position = entity().position();
  d.slope_limit_degrees = slope_limit;
  d.skin_width = skin_width;
  d.layer = entity().layer();
  d.user_data = reinterpret_cast<std::uintptr_t>(static_cast<Component*>(this));
  id_ = sys.world().AddCharacter(d);
  if (!id_) {
    log::Error("physics: the CharacterController on \"", entity().path(), "\" does not work; fix its fields");
    return;
  }
  written_version_ = entity().transform_version();
  sys.Track(*this);
}

void CharacterController::OnEnabled() {
  // The character itself was made in OnCreated and stays in the world until OnDestroyed; enabling
  // and disabling only flip its switch.
  if (id_) engine().Service<PhysicsSystem>().world().SetCharacterEnabled(id_, true);
}

void CharacterController::OnDisabled() {
  if (id_) engine().Service<PhysicsSystem>().world().SetCharacterEnabled(id_, false);
}

void CharacterController::OnDestroyed() {
  if (!id_) return;
  PhysicsSystem& sys = engine().Service<PhysicsSystem>();
  sys.world().RemoveCharacter(id_);
  sys.Untrack(*this);
  id_ = {};
}

physics::MoveFlags CharacterController::Move(const Vec3& displacement) {
  // A character that is missing or inactive does not move, and the empty flags report no contact.
  if (!id_ || !active_and_enabled()) return {};
  physics::PhysicsWorld& world = engine().Service<PhysicsSystem>().world();
  Entity& e = entity();
  // An entity placed by hand since the last exchange is handed over first; otherwise the move
  // would start from the old spot and the write below would undo the placement.
  if (e.transform_version() != written_version_) world.SetCharacterPosition(id_, e.position());
  const physics::MoveFlags flags = world.MoveCharacter(id_, displacement);
  // The entity takes the position the world arrived at, which obstacles can make shorter than the
  // displacement asked for.
  e.set_position(world.CharacterPosition(id_));
  // Marks the write as the character's own, so the next SyncPoses does not send it back as a
  // teleport.
  written_version_ = e.transform_version();
  return flags;
}

bool CharacterController::is_grounded() const {
  return id_ && engine().Service<PhysicsSystem>().world().CharacterGrounded(id_);
}

physics::ColliderId CharacterController::collider_id() const {
  return id_ ? engine().Service<PhysicsSystem>().world().CharacterCollider(id_) : physics::ColliderId{};
}

// ------------------------------------------------------------------------------ registry

void RegisterPhysicsComponents(Registry& registry) {
  registry.Add<BoxCollider>("BoxCollider");
  registry.Add<SphereCollider>("SphereCollider");
  registry.Add<CapsuleCollider>("CapsuleCollider");
  registry.Add<MeshCollider>("MeshCollider");
  registry.Add<Rigidbody>("Rigidbody");
  registry.Add<CharacterController>("CharacterController");
}

}  // namespace vantage
