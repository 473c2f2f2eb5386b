/*
 * Simulates bodies, colliders and characters on a Bullet discrete dynamics world, and answers rays
 * against it. The three kinds of record live in generational tables, and Bullet objects carry a
 * table tag and slot index so that contacts and ray hits can be traced back to a collider. A
 * collider is either a collision object of its own or a child of a body's compound; attaching or
 * detaching it rebuilds the body. Step advances Bullet once, then compares the touching trigger
 * pairs with those of the previous step to report new ones. Characters move between steps by
 * sweeping a capsule, and pose changes refresh Bullet's bounds at once, so later rays and sweeps
 * see them.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/core/log.h"

namespace vantage::physics {
namespace {

// Broadphase groups. Static and kinematic solids never pair with each other: moving body
// parts would otherwise build contact manifolds against every wall they pass.
constexpr int kGroupSolid = 1 << 0;
constexpr int kGroupDynamic = 1 << 1;
constexpr int kGroupTrigger = 1 << 2;
// Bullet pairs two objects only when each one's group is in the other's mask. The solid mask is 2
// | 4 = 6 and lacks the solid bit 1, so two solids fail the test (1 & 6 = 0), while a solid and a
// dynamic body pass it both ways (1 & 7 and 2 & 6).
constexpr int kMaskSolid = kGroupDynamic | kGroupTrigger;
constexpr int kMaskDynamic = kGroupSolid | kGroupDynamic | kGroupTrigger;
constexpr int kMaskTrigger = kGroupSolid | kGroupDynamic | kGroupTrigger;

// Which table a Bullet object's user index points into.
constexpr int kOwnerCollider = 1;
constexpr int kOwnerBody = 2;

// A contact point deeper than this counts as touching; Bullet keeps points a little apart
// too (up to its breaking threshold), and those are not a touch yet.
constexpr float kTouchDistance = 0.0f;
// Bullet degenerates on zero-sized shapes; a collapsed axis keeps this much.
constexpr float kMinScale = 1e-4f;
// Rays are finite in Bullet; an "endless" ray stops here.
constexpr float kLongestRay = 100000.0f;
constexpr float kBoxMargin = 0.04f;

btVector3 Bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
// The two quaternion types order their arguments differently: Bullet takes w last, Quat takes it
// first. Mixing them up still compiles and gives a wrong rotation, so conversions should go
// through this pair of helpers.
btQuaternion Bt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Vec3 ToVec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
Quat ToQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Lifts each axis to at least kMinScale in size and keeps its sign, so a mirrored axis stays
// mirrored: 0 becomes 0.0001 and -0.00001 becomes -0.0001.
Vec3 SafeScale(const Vec3& s) {
  auto axis = [](float v) {
    if (std::fabs(v) >= kMinScale) return v;
    return v < 0 ? -kMinScale : kMinScale;
  };
  return Vec3(axis(s.x), axis(s.y), axis(s.z));
}

// A quaternion too short to divide by, such as all zeros, turns into the identity rather than into
// NaNs that would spread through Bullet's transforms.
Quat Normalised(const Quat& q) {
  const float len = glm::length(q);
  return len > 1e-6f ? q / len : QuatIdentity();
}

// A generational table: removal bumps the slot's generation so old ids stop matching.
template <class T, class Id>
class Slots {
 public:
  // Reuses the most recently freed slot before growing the table. Growing may move the slots in
  // memory, so a pointer taken from Get or AtIndex must not be used after a later Insert.
  Id Insert(T value) {
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<std::uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    Slot& s = slots_[index];
    s.value = std::move(value);
    s.live = true;
    ++live_count_;
    return Id{index, s.generation};
  }
  // Gives null for an empty id, an index past the table, a freed slot, or a slot reused since the
  // id was handed out (its generation no longer matches).
  T* Get(Id id) {
    if (!id || id.index >= slots_.size()) return nullptr;
    Slot& s = slots_[id.index];
    return s.live && s.generation == id.generation ? &s.value : nullptr;
  }
  const T* Get(Id id) const { return const_cast<Slots*>(this)->Get(id); }
  // Checks that the slot is live but not its generation, because a Bullet object stores only the
  // index. The record in the slot owns that object, so the two go together.
  T* AtIndex(std::uint32_t index) {
    return index < slots_.size() && slots_[index].live ? &slots_[index].value : nullptr;
  }
  // Does no bounds or liveness check; call AtIndex on the same index first, as Resolve does.
  Id IdAt(std::uint32_t index) const { return Id{index, slots_[index].generation}; }
  void Erase(Id id) {
    if (!Get(id)) return;
    Slot& s = slots_[id.index];
    // Overwriting the value frees the Bullet objects the record owns, so callers must take them
    // out of the Bullet world before erasing.
    s.value = T{};
    s.live = false;
    // Generations start at 1 and skip 0 when the counter wraps, so no slot ever carries generation
    // 0.
    if (++s.generation == 0) s.generation = 1;
    free_.push_back(id.index);
    --live_count_;
  }
  std::size_t size() const { return live_count_; }

 private:
  struct Slot {
    T value{};
    std::uint32_t generation = 1;
    bool live = false;
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t live_count_ = 0;
};

// Fills `why` only when it returns false. The tests are written so that NaN and infinity fail
// along with zero and negative sizes. A capsule height of 0 passes, because BuildShape raises the
// height to at least two radii.
bool ValidShape(const Shape& shape, std::string& why) {
  auto positive = [](float v) { return std::isfinite(v) && v > 0; };
  if (const auto* box = std::get_if<BoxShape>(&shape)) {
    if (!positive(box->size.x) || !positive(box->size.y) || !positive(box->size.z)) {
      why = "a box needs three sizes > 0";
      return false;
    }
  } else if (const auto* sphere = std::get_if<SphereShape>(&shape)) {
    if (!positive(sphere->radius)) {
      why = "a sphere needs a radius > 0";
      return false;
    }
  } else if (const auto* capsule = std::get_if<CapsuleShape>(&shape)) {
    if (!positive(capsule->radius) || !std::isfinite(capsule->height) || capsule->height < 0) {
      why = "a capsule needs a radius > 0 and a height >= 0";
      return false;
    }
  } else if (const auto* mesh = std::get_if<MeshShape>(&shape)) {
    // The empty case needs its own test, since 0 % 3 is 0 and would pass as whole triangles.
    if (mesh->indices.empty() || mesh->indices.size() % 3 != 0) {
      why = "a mesh needs at least one triangle and three indices per triangle (it has " +
            std::to_string(mesh->indices.size()) + " indices)";
      return false;
    }
    // BuildShape reads vertices by these indices without checking them again. With 4 vertices the
    // indices 0 to 3 pass and 4 is refused.
    for (std::uint32_t i : mesh->indices)
      if (i >= mesh->vertices.size()) {
        why = "mesh index " + std::to_string(i) + " is past its " +
              std::to_string(mesh->vertices.size()) + " vertices";
        return false;
      }
    for (const Vec3& v : mesh->vertices)
      if (!Finite(v)) {
        why = "a mesh vertex is not a finite number";
        return false;
      }
  }
  return true;
}

}  // namespace

// ------------------------------------------------------------------------------ records

struct Collider {
  Shape shape;
  // In the owner's scaled axes: it is multiplied by the scale, then rotated, then added to the
  // position.
  Vec3 center{0, 0, 0};
  // While the collider is on a body, only the scale in here is used for placing it; position and
  // rotation follow from the body and the offsets, and DetachCollider writes the resulting pose
  // back.
  Pose pose;  // the owner's
  ColliderMotion motion = ColliderMotion::Static;
  bool trigger = false;
  bool enabled = true;
  int layer = 0;
  std::uintptr_t user_data = 0;

  // Built from `shape` at `built_scale`; a mesh keeps its unscaled tree and wraps it.
  std::unique_ptr<btTriangleMesh> mesh_data;
  // Points into mesh_data without owning it, and the scaled wrapper in bt_shape points at this
  // tree in the same way, so both must stay alive as long as a shape built from them is in use.
  std::unique_ptr<btBvhTriangleMeshShape> mesh_tree;
  std::unique_ptr<btCollisionShape> bt_shape;
  // The scale as it was passed in, before SafeScale. SetColliderPose compares against it to tell
  // whether the shape must be rebuilt.
  Vec3 built_scale{0, 0, 0};

  // Standalone: its own object. On a body: a child of the body's compound.
  std::unique_ptr<btCollisionObject> object;
  // Speaks only of the collider's own object; it stays false while the collider is part of a body,
  // even when that body is in the world.
  bool in_world = false;
  // Remembers what was counted when the object was added. SetColliderTrigger changes `trigger`
  // before Refresh removes the object, so counting down by the new value would put
  // triggers_in_world out of step.
  bool counted_as_trigger = false;  // while in the world
  BodyId body;
  Vec3 offset_position{0, 0, 0};
  Quat offset_rotation{1, 0, 0, 0};
};

// The rigid body holds a plain pointer to the shape in use, either the compound or the
// placeholder. RebuildBody is the one place that swaps them, with the body out of the world.
struct Body {
  std::unique_ptr<btRigidBody> rigid;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> placeholder;  // stands in while the body has no collider
  // Holds disabled colliders too, whereas child_colliders lists only those built into the
  // compound, so positions in the two lists do not correspond.
  std::vector<ColliderId> attached;
  std::vector<ColliderId> child_colliders;  // compound child index -> collider
  float mass = 1;
  bool use_gravity = true;
  float linear_damping = 0;
  float angular_damping = 0.05f;
  std::uintptr_t user_data = 0;
};

// Pairs a kinematic collider, which rays, bodies and triggers meet, with a separate capsule of the
// same size used for sweeping. `position` is the owner's point and the capsule's middle is
// `position + center`; code that changes the position must also push it to the collider.
struct Character {
  ColliderId collider;
  std::unique_ptr<btCapsuleShape> sweep_shape;
  float radius = 0.5f;
  float height = 2.0f;
  Vec3 center{0, 0, 0};
  Vec3 position{0, 0, 0};
  // Cosine of the slope limit. A surface counts as ground when its normal's y is at least this: a
  // limit of 45 degrees gives about 0.707, and level floor has 1.
  float min_ground_normal_y = 0.7f;
  float skin = 0.02f;
  bool enabled = true;
  bool grounded = false;
};

// Solids pair only with bodies and triggers (the masks above), and never with each other.
// While the world holds neither, no pair can pass the filter, so the step skips the search
// and only keeps the tree tidy for rays.
class SolidsOnlyBroadphase final : public btDbvtBroadphase {
 public:
  // Set by PhysicsWorld::Step before each step from the number of bodies and standalone triggers.
  bool pairs_possible = true;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override {
    // The search runs in the step, for everything moved since the last one at once; a move
    // itself only refreshes the tree (see the constructor of PhysicsWorld::Impl).
    m_deferedcollide = pairs_possible;
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
    // Turned back on even when the search was skipped; with it off, Bullet would search for pairs
    // on every single move between steps.
    m_deferedcollide = true;
  }
};

// A pair without order: GatherContacts stores the smaller id first, so the same two colliders give
// the same key whichever way round Bullet reports them.
struct PairKey {
  ColliderId a, b;
  friend bool operator==(const PairKey&, const PairKey&) = default;
};
struct PairKeyHash {
  std::size_t operator()(const PairKey& k) const noexcept {
    std::hash<ColliderId> h;
    return h(k.a) * 1000003u ^ h(k.b);
  }
};

// Bullet's pools hold 4096 contact manifolds and pair algorithms by default, about 4 MB
// built (and so resident) up front. The game's scenes have a handful of touching pairs at
// a time; past the pool Bullet allocates each further one on its own, so a busy scene
// still works.
namespace {
btDefaultCollisionConstructionInfo SmallPools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  return info;
}
}  // namespace

// Member order matters. The world refers to the dispatcher, broadphase, solver and config, so they
// are declared before it and destroyed after it. The tables come after the world and so are
// destroyed first, which is why the destructor must empty the world beforehand.
struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config{SmallPools()};
  btCollisionDispatcher dispatcher{&config};
  SolidsOnlyBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  Slots<Collider, ColliderId> colliders;
  Slots<Body, BodyId> bodies;
  Slots<Character, CharacterId> characters;
  std::unordered_set<PairKey, PairKeyHash> touching;  // trigger pairs in the last step
  // Triggers on bodies need no counting, because a single body already makes Step run the pair
  // search.
  int triggers_in_world = 0;  // standalone trigger colliders

  Impl() {
    world.setGravity(btVector3(0, kGravity, 0));
    // Poses only change through this class, which refreshes the bounds it moves.
    world.setForceUpdateAllAabbs(false);
    // A moved bound updates the tree at once (so rays see it where it is) but leaves the
    // pair search to the step, one tree-against-tree pass for everything that moved,
    // rather than one search per move: people move dozens of parts every frame.
    broadphase.m_deferedcollide = true;
  }

  // Each removal shrinks Bullet's array, so the walk goes from the end down and skips nothing. The
  // records' own pointers free the objects afterwards, when the tables are destroyed.
  ~Impl() {
    // Bullet objects must leave the world before they are freed.
    for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i)
      world.removeCollisionObject(world.getCollisionObjectArray()[i]);
  }

  // --- shapes ---
  void BuildShape(Collider& c, const Vec3& raw_scale) {
    // Primitive shapes use the absolute scale, as mirroring does not change them; a mesh gets the
    // signed scale, because its triangles do mirror.
    const Vec3 s = SafeScale(raw_scale);
    const Vec3 a = glm::abs(s);
    // Keeps the raw value on purpose. With the clamped one, an axis scaled to 0 would compare as 0
    // against 0.0001 and rebuild the shape on every pose update.
    c.built_scale = raw_scale;
    if (const auto* box = std::get_if<BoxShape>(&c.shape)) {
      // Bullet wants half extents: a size of 2 under a scale of 3 gives 3.
      const Vec3 half = box->size * a * 0.5f;
      auto shape = std::make_unique<btBoxShape>(Bt(half));
      const float smallest = std::min({half.x, half.y, half.z});
      shape->setMargin(std::min(kBoxMargin, smallest * 0.25f));
      c.bt_shape = std::move(shape);
    } else if (const auto* sphere = std::get_if<SphereShape>(&c.shape)) {
      // A sphere cannot stretch, so the largest axis scale decides: radius 0.5 under scale (1, 2,
      // 1) becomes 1.
      c.bt_shape = std::make_unique<btSphereShape>(sphere->radius * std::max({a.x, a.y, a.z}));
    } else if (const auto* capsule = std::get_if<CapsuleShape>(&c.shape)) {
      // Bullet's capsule height leaves out the caps, hence the subtraction below. Radius 0.5 and
      // height 2 at scale 1 give a cylinder of 1. Under scale (2, 1, 1) the radius becomes 1 and
      // the total stays 2, so the cylinder is 0 and the capsule is a ball.
      const float r = capsule->radius * std::max(a.x, a.z);
      const float total = std::max(capsule->height * a.y, 2 * r);
      c.bt_shape = std::make_unique<btCapsuleShape>(r, total - 2 * r);
    } else if (const auto* mesh = std::get_if<MeshShape>(&c.shape)) {
      // The tree is built once, from unscaled vertices, and kept through later scale changes,
      // which then cost only a new wrapper and not another pass over the triangles.
      if (!c.mesh_tree) {
        c.mesh_data = std::make_unique<btTriangleMesh>(true, false);
        for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3)
          c.mesh_data->addTriangle(Bt(mesh->vertices[mesh->indices[i]]),
                                   Bt(mesh->vertices[mesh->indices[i + 1]]),
                                   Bt(mesh->vertices[mesh->indices[i + 2]]));
        c.mesh_tree = std::make_unique<btBvhTriangleMeshShape>(c.mesh_data.get(), true);
      }
      if (s == Vec3(1, 1, 1))
        c.bt_shape.reset();  // the tree itself
      else
        c.bt_shape = std::make_unique<btScaledBvhTriangleMeshShape>(c.mesh_tree.get(), Bt(s));
    }
  }
  // Needs BuildShape to have run. An empty bt_shape stands for a mesh at scale 1, which uses its
  // tree directly.
  static btCollisionShape* ShapeOf(Collider& c) {
    return c.bt_shape ? c.bt_shape.get() : c.mesh_tree.get();
  }

  // Applies scale, then rotation, then position. With centre (0, 1, 0), scale 2, no rotation and
  // position (5, 0, 0) the object lands at (5, 2, 0).
  static btTransform StandaloneTransform(const Collider& c) {
    const Quat r = Normalised(c.pose.rotation);
    const Vec3 origin = c.pose.position + r * (c.center * SafeScale(c.pose.scale));
    return btTransform(Bt(r), Bt(origin));
  }

  // --- standalone colliders in the world ---
  void AddToWorld(Collider& c, ColliderId id) {
    // Does nothing for a collider that is already in, disabled or carried by a body, so callers
    // such as Refresh and DetachCollider need not test for these.
    if (c.in_world || !c.enabled || c.body) return;
    if (!c.object) {
      c.object = std::make_unique<btCollisionObject>();
      c.object->setUserIndex(kOwnerCollider);
      c.object->setUserIndex2(static_cast<int>(id.index));
    }
    // Shape and transform are set on every add, since both may have changed while the object was
    // out of the world.
    c.object->setCollisionShape(ShapeOf(c));
    c.object->setWorldTransform(StandaloneTransform(c));
    // The same object is reused across re-adds, so flags left from an earlier trigger or motion
    // setting are cleared before the present ones go in.
    int flags = c.object->getCollisionFlags() &
                ~(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_STATIC_OBJECT);
    // Bullet still finds contacts for such an object, which GatherContacts needs, but does not
    // push anything apart.
    if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= c.motion == ColliderMotion::Kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT
                                                   : btCollisionObject::CF_STATIC_OBJECT;
    c.object->setCollisionFlags(flags);
    // Triggers must stay awake to find solids, which may all be asleep; moving solids stay
    // awake so that bodies they push wake up. Still scenery sleeps and costs nothing a step.
    const bool awake = c.trigger || c.motion == ColliderMotion::Kinematic;
    c.object->forceActivationState(awake ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    if (c.trigger)
      world.addCollisionObject(c.object.get(), kGroupTrigger, kMaskTrigger);
    else
      world.addCollisionObject(c.object.get(), kGroupSolid, kMaskSolid);
    world.updateSingleAabb(c.object.get());
    c.in_world = true;
    c.counted_as_trigger = c.trigger;
    if (c.trigger) ++triggers_in_world;
  }
  void RemoveFromWorld(Collider& c) {
    if (!c.in_world) return;
    world.removeCollisionObject(c.object.get());
    c.in_world = false;
    if (c.counted_as_trigger) --triggers_in_world;
    c.counted_as_trigger = false;
  }
  // Re-adding is how Bullet takes a new shape, flags or group.
  void Refresh(Collider& c, ColliderId id) {
    // A collider on a body has no object of its own in the world; its change reaches Bullet
    // through the body's compound.
    if (c.body) {
      RebuildBody(c.body);
      return;
    }
    RemoveFromWorld(c);
    AddToWorld(c, id);
  }

  // --- bodies ---
  void RebuildBody(BodyId id) {
    // Rebuilds compound, inertia, flags and collision group from the attached list, and adds the
    // body to the world whether or not it was there before; AddBody relies on that for the first
    // insertion. The btRigidBody itself is kept, so pose and velocity carry over.
    Body* b = bodies.Get(id);
    if (!b) return;
    const bool was_in_world = b->rigid->isInWorld();
    if (was_in_world) world.removeRigidBody(b->rigid.get());

    b->compound = std::make_unique<btCompoundShape>();
    b->child_colliders.clear();
    bool all_triggers = true;
    for (ColliderId cid : b->attached) {
      Collider* c = colliders.Get(cid);
      if (!c || !c->enabled) continue;
      const Vec3 scale = SafeScale(c->pose.scale);
      const Quat r = Normalised(c->offset_rotation);
      // The collider's scale applies to its centre only; offset_position is used as given, in the
      // body's axes. Offset (1, 0, 0), centre (0, 1, 0) and scale 2 without rotation put the child
      // at (1, 2, 0).
      btTransform local(Bt(r), Bt(c->offset_position + r * (c->center * scale)));
      b->compound->addChildShape(local, ShapeOf(*c));
      // Must stay in step with addChildShape: Bullet reports a child by its position in the
      // compound, and Resolve looks that number up here. Disabled colliders are left out of both.
      b->child_colliders.push_back(cid);
      all_triggers = all_triggers && c->trigger;
    }
    // An empty compound has no extent to take an inertia from, so the small placeholder sphere
    // stands in.
    const bool empty = b->child_colliders.empty();
    btCollisionShape* shape = empty ? static_cast<btCollisionShape*>(b->placeholder.get())
                                    : static_cast<btCollisionShape*>(b->compound.get());
    btVector3 inertia(0, 0, 0);
    shape->calculateLocalInertia(b->mass, inertia);
    b->rigid->setCollisionShape(shape);
    b->rigid->setMassProps(b->mass, inertia);
    // setMassProps changes only the inertia in the body's own axes; this brings the world-space
    // tensor in line with the present rotation.
    b->rigid->updateInertiaTensor();
    int flags = b->rigid->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // Response is a setting of the body as a whole: it goes off when no enabled collider is left
    // or when all of them are triggers.
    if (empty || all_triggers) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b->rigid->setCollisionFlags(flags);

    if (empty)
      world.addRigidBody(b->rigid.get(), 0, 0);  // touches nothing, still falls
    else if (all_triggers)
      world.addRigidBody(b->rigid.get(), kGroupTrigger, kMaskTrigger);
    else
      world.addRigidBody(b->rigid.get(), kGroupDynamic, kMaskDynamic);
    // Comes after the add because Bullet gives a body the world's gravity on entry unless the flag
    // set in here is already on. It also needs the mass, which was set above.
    ApplyGravity(*b);
    b->rigid->activate(true);
    world.updateSingleAabb(b->rigid.get());
  }
  // Gravity is held per body, with the world's own switched off for it, so one body can float
  // while the others fall.
  void ApplyGravity(Body& b) {
    b.rigid->setFlags(b.rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.rigid->setGravity(b.use_gravity ? btVector3(0, kGravity, 0) : btVector3(0, 0, 0));
  }

  // Works out where the body carries the collider: the offset is turned by the body's rotation and
  // added to its origin. A body at (10, 0, 0) turned 90 degrees about y, with offset (0, 0, 1),
  // puts it at (11, 0, 0). Without a body the stored pose is returned.
  Pose AttachedPose(const Collider& c) const {
    const Body* b = bodies.Get(c.body);
    if (!b) return c.pose;
    const btTransform& t = b->rigid->getWorldTransform();
    const Quat br = ToQuat(t.getRotation());
    Pose p;
    p.position = ToVec(t.getOrigin()) + br * c.offset_position;
    p.rotation = br * c.offset_rotation;
    p.scale = c.pose.scale;
    return p;
  }

  // --- resolving Bullet's answers back to colliders ---
  ColliderId Resolve(const btCollisionObject* obj, int child_index) {
    // The tag picks the table and the second index the slot. An object this class did not tag
    // keeps Bullet's default of -1, matches neither table and resolves to the empty id.
    const auto index = static_cast<std::uint32_t>(obj->getUserIndex2());
    if (obj->getUserIndex() == kOwnerCollider) {
      return colliders.AtIndex(index) ? colliders.IdAt(index) : ColliderId{};
    }
    if (obj->getUserIndex() == kOwnerBody) {
      Body* b = bodies.AtIndex(index);
      if (!b || b->child_colliders.empty()) return {};
      // Falls back to the first child when Bullet gives no usable child index, such as the -1 a
      // ray passes when it has no shape details.
      const std::size_t i =
          child_index >= 0 && static_cast<std::size_t>(child_index) < b->child_colliders.size()
              ? static_cast<std::size_t>(child_index)
              : 0;
      return b->child_colliders[i];
    }
    return {};
  }

  void GatherContacts(std::vector<TriggerContact>& began) {
    // Collects all pairs touching now and replaces the old set at the end. A pair that parts and
    // meets again is therefore reported again, while a lasting touch is reported once.
    std::unordered_set<PairKey, PairKeyHash> now;
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
      btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
      const btCollisionObject* o0 = manifold->getBody0();
      const btCollisionObject* o1 = manifold->getBody1();
      if (!o0->hasContactResponse() && !o1->hasContactResponse()) {
        // Two trigger bodies: fine, handled below like any other pair.
      }
      for (int p = 0; p < manifold->getNumContacts(); ++p) {
        const btManifoldPoint& pt = manifold->getContactPoint(p);
        // Bullet's distance is negative for overlap, so -0.01 counts and 0.01 does not; exactly 0
        // counts as touching.
        if (pt.getDistance() > kTouchDistance) continue;
        ColliderId a = Resolve(o0, pt.m_index0);
        ColliderId b = Resolve(o1, pt.m_index1);
        const Collider* ca = colliders.Get(a);
        const Collider* cb = colliders.Get(b);
        if (!ca || !cb || a == b) continue;
        if (!ca->trigger && !cb->trigger) continue;
        // Puts the trigger first, as TriggerContact expects. When both are triggers, Bullet's
        // order stays and the pair still yields a single contact.
        if (!ca->trigger) std::swap(a, b);
        const PairKey key = a < b ? PairKey{a, b} : PairKey{b, a};
        // One pair can have several contact points, or several manifolds; only the first gets
        // through.
        if (!now.insert(key).second) continue;
        if (!touching.contains(key)) began.push_back(TriggerContact{a, b});
      }
    }
    touching = std::move(now);
  }
};

// ------------------------------------------------------------------------------ world

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}

PhysicsWorld::~PhysicsWorld() {
  // Characters and bodies reference colliders; tear down in dependency order.
  impl_.reset();
}

// The pointer belongs to this object and is good only as long as it lives.
void* PhysicsWorld::bullet_world() const { return &impl_->world; }
std::size_t PhysicsWorld::collider_count() const { return impl_->colliders.size(); }
std::size_t PhysicsWorld::body_count() const { return impl_->bodies.size(); }

void PhysicsWorld::Step(float step) {
  // Written as a negated comparison so that NaN is refused too. A refused step leaves the step
  // count and the last contacts untouched.
  if (!(step > 0) || !std::isfinite(step)) {
    log::Error("physics: step of ", step, " s refused; a step must be a positive number of seconds");
    return;
  }
  impl_->broadphase.pairs_possible = impl_->bodies.size() > 0 || impl_->triggers_in_world > 0;
  // maxSubSteps 0: exactly one internal step of `step`, no interpolation.
  impl_->world.stepSimulation(step, 0);
  ++steps_;
  last_contacts_.clear();
  impl_->GatherContacts(last_contacts_);
  if (!contact_handler_) return;
  // Handlers may remove colliders or add contacts of their own: walk a copy.
  const std::vector<TriggerContact> contacts = last_contacts_;
  for (const TriggerContact& c : contacts) {
    // An earlier handler in this loop may have removed either collider. The generation check also
    // catches a slot that has since been given to a new collider.
    if (!IsValid(c.trigger) || !IsValid(c.other)) continue;
    contact_handler_(c);
  }
}

// --- colliders ---

ColliderId PhysicsWorld::AddCollider(const ColliderDesc& desc) {
  // Everything is checked before anything is stored, so a refusal leaves the world unchanged and
  // returns the empty id.
  std::string why;
  if (!ValidShape(desc.shape, why)) {
    log::Error("physics: collider refused: ", why);
    return {};
  }
  // A layer is a bit position in a ray's 32-bit layer mask, hence the range.
  if (desc.layer < 0 || desc.layer > 31) {
    log::Error("physics: collider refused: layer ", desc.layer, " is outside 0..31");
    return {};
  }
  if (!Finite(desc.center) || !Finite(desc.pose.position) || !Finite(desc.pose.rotation) ||
      !Finite(desc.pose.scale)) {
    log::Error("physics: collider refused: its pose or centre is not a finite number");
    return {};
  }
  Collider c;
  c.shape = desc.shape;
  c.center = desc.center;
  c.pose = desc.pose;
  c.motion = desc.motion;
  c.trigger = desc.trigger;
  c.enabled = desc.enabled;
  c.layer = desc.layer;
  c.user_data = desc.user_data;
  const ColliderId id = impl_->colliders.Insert(std::move(c));
  Collider& stored = *impl_->colliders.Get(id);
  // Built even for a disabled collider, so that enabling it later only has to add it to the world.
  impl_->BuildShape(stored, stored.pose.scale);
  impl_->AddToWorld(stored, id);
  return id;
}

void PhysicsWorld::RemoveCollider(ColliderId id) {
  Collider* c = impl_->colliders.Get(id);
  if (!c) return;
  // Detaching first drops the shape from the body's compound before it is freed. It also puts the
  // collider back into the world on its own, which is why RemoveFromWorld still has to follow.
  if (c->body) DetachCollider(id);
  c = impl_->colliders.Get(id);
  if (!c) return;
  impl_->RemoveFromWorld(*c);
  impl_->colliders.Erase(id);
}

bool PhysicsWorld::IsValid(ColliderId id) const { return impl_->colliders.Get(id) != nullptr; }

void PhysicsWorld::SetColliderPose(ColliderId id, const Pose& owner_pose) {
  Collider* c = impl_->colliders.Get(id);
  // The body decides where its colliders are, so a pose for an attached one is ignored without a
  // message.
  if (!c || c->body) return;
  if (!Finite(owner_pose.position) || !Finite(owner_pose.rotation) || !Finite(owner_pose.scale)) {
    log::Error("physics: collider pose refused: not a finite number");
    return;
  }
  const bool rescale = owner_pose.scale != c->built_scale;
  c->pose = owner_pose;
  if (rescale) {
    // Bullet's object holds a plain pointer to the shape, so Refresh has to follow directly to
    // hand it the new one.
    impl_->BuildShape(*c, owner_pose.scale);
    impl_->Refresh(*c, id);
    return;
  }
  // A collider that has never been in the world has no object yet; the stored pose is applied when
  // AddToWorld creates it.
  if (!c->object) return;
  c->object->setWorldTransform(Impl::StandaloneTransform(*c));
  if (c->in_world) impl_->world.updateSingleAabb(c->object.get());
}

Pose PhysicsWorld::ColliderPose(ColliderId id) const {
  const Collider* c = impl_->colliders.Get(id);
  if (!c) return {};
  return c->body ? impl_->AttachedPose(*c) : c->pose;
}

void PhysicsWorld::SetColliderEnabled(ColliderId id, bool enabled) {
  Collider* c = impl_->colliders.Get(id);
  if (!c || c->enabled == enabled) return;
  c->enabled = enabled;
  if (c->body) {
    // The collider stays in the body's attached list; the rebuild adds or drops its child shape,
    // which also changes the body's inertia.
    impl_->RebuildBody(c->body);
  } else if (enabled) {
    impl_->AddToWorld(*c, id);
  } else {
    impl_->RemoveFromWorld(*c);
  }
}

bool PhysicsWorld::ColliderEnabled(ColliderId id) const {
  const Collider* c = impl_->colliders.Get(id);
  return c && c->enabled;
}

void PhysicsWorld::SetColliderTrigger(ColliderId id, bool trigger) {
  Collider* c = impl_->colliders.Get(id);
  if (!c || c->trigger == trigger) return;
  c->trigger = trigger;
  // Trigger state decides both the collision group and the response flag, and those are fixed when
  // the object is added.
  impl_->Refresh(*c, id);
}

bool PhysicsWorld::ColliderTrigger(ColliderId id) const {
  const Collider* c = impl_->colliders.Get(id);
  return c && c->trigger;
}

void PhysicsWorld::SetColliderLayer(ColliderId id, int layer) {
  Collider* c = impl_->colliders.Get(id);
  if (!c) return;
  if (layer < 0 || layer > 31) {
    log::Error("physics: layer ", layer, " is outside 0..31; the collider keeps layer ", c->layer);
    return;
  }
  // No refresh needed: layers play no part in Bullet's groups, and Accepts reads the value anew
  // for each ray.
  c->layer = layer;
}

int PhysicsWorld::ColliderLayer(ColliderId id) const {
  const Collider* c = impl_->colliders.Get(id);
  return c ? c->layer : 0;
}

std::uintptr_t PhysicsWorld::ColliderUserData(ColliderId id) const {
  const Collider* c = impl_->colliders.Get(id);
  return c ? c->user_data : 0;
}

BodyId PhysicsWorld::ColliderBody(ColliderId id) const {
  const Collider* c = impl_->colliders.Get(id);
  return c ? c->body : BodyId{};
}

// --- bodies ---

BodyId PhysicsWorld::AddBody(const BodyDesc& desc) {
  if (!(desc.mass > 0) || !std::isfinite(desc.mass)) {
    log::Error("physics: body refused: mass ", desc.mass, " must be a positive number of kilograms");
    return {};
  }
  if (!Finite(desc.pose.position) || !Finite(desc.pose.rotation)) {
    log::Error("physics: body refused: its pose is not a finite number");
    return {};
  }
  Body b;
  b.mass = desc.mass;
  b.use_gravity = desc.use_gravity;
  b.linear_damping = desc.linear_damping;
  b.angular_damping = desc.angular_damping;
  b.user_data = desc.user_data;
  b.placeholder = std::make_unique<btSphereShape>(0.05f);
  b.compound = std::make_unique<btCompoundShape>();
  btVector3 inertia(0, 0, 0);
  b.placeholder->calculateLocalInertia(desc.mass, inertia);
  // The null motion state means Bullet copies the pose nowhere else; BodyPose reads it straight
  // from the rigid body.
  btRigidBody::btRigidBodyConstructionInfo info(desc.mass, nullptr, b.placeholder.get(), inertia);
  info.m_startWorldTransform =
      btTransform(Bt(Normalised(desc.pose.rotation)), Bt(desc.pose.position));
  info.m_linearDamping = desc.linear_damping;
  info.m_angularDamping = desc.angular_damping;
  b.rigid = std::make_unique<btRigidBody>(info);
  b.rigid->setUserIndex(kOwnerBody);
  // Moving the record into the table leaves the Bullet objects where they are, since it holds them
  // by pointer. The slot index is known only from here on, so the second user index is set
  // afterwards.
  const BodyId id = impl_->bodies.Insert(std::move(b));
  Body& stored = *impl_->bodies.Get(id);
  stored.rigid->setUserIndex2(static_cast<int>(id.index));
  impl_->RebuildBody(id);
  return id;
}

void PhysicsWorld::RemoveBody(BodyId id) {
  Body* b = impl_->bodies.Get(id);
  if (!b) return;
  // A copy, because DetachCollider erases from the body's own list. The colliders outlive the body
  // and stay where it last carried them.
  const std::vector<ColliderId> attached = b->attached;
  for (ColliderId c : attached) DetachCollider(c);
  b = impl_->bodies.Get(id);
  if (!b) return;
  if (b->rigid->isInWorld()) impl_->world.removeRigidBody(b->rigid.get());
  impl_->bodies.Erase(id);
}

bool PhysicsWorld::IsValid(BodyId id) const { return impl_->bodies.Get(id) != nullptr; }

bool PhysicsWorld::AttachCollider(ColliderId collider, BodyId body, const Vec3& offset_position,
                                  const Quat& offset_rotation) {
  Collider* c = impl_->colliders.Get(collider);
  Body* b = impl_->bodies.Get(body);
  if (!c || !b) return false;
  // Bullet's triangle tree shapes are meant for objects that do not move under forces; they give
  // no usable inertia for a dynamic body.
  if (std::holds_alternative<MeshShape>(c->shape)) {
    log::Error("physics: a mesh collider cannot be part of a moving body; use boxes, spheres "
               "or capsules for it");
    return false;
  }
  if (!Finite(offset_position) || !Finite(offset_rotation)) {
    log::Error("physics: collider offset refused: not a finite number");
    return false;
  }
  // Attaching again to the same body only updates the offset; going on would list the collider
  // twice and add its shape twice.
  if (c->body == body) {
    c->offset_position = offset_position;
    c->offset_rotation = offset_rotation;
    impl_->RebuildBody(body);
    return true;
  }
  if (c->body) DetachCollider(collider);
  // Needed after a detach as well, since DetachCollider puts the collider back into the world as
  // an object of its own.
  impl_->RemoveFromWorld(*c);
  c->body = body;
  c->offset_position = offset_position;
  c->offset_rotation = offset_rotation;
  b->attached.push_back(collider);
  impl_->RebuildBody(body);
  return true;
}

void PhysicsWorld::DetachCollider(ColliderId collider) {
  Collider* c = impl_->colliders.Get(collider);
  if (!c || !c->body) return;
  const BodyId body = c->body;
  // The pose must be read while the collider still names its body; after the next line only the
  // stored, outdated pose would be left. Clearing the body also has to come before AddToWorld,
  // which turns away attached colliders.
  if (impl_->bodies.Get(body)) c->pose = impl_->AttachedPose(*c);
  c->body = {};
  if (Body* b = impl_->bodies.Get(body)) {
    std::erase(b->attached, collider);
    impl_->RebuildBody(body);
  }
  impl_->AddToWorld(*c, collider);
}

Pose PhysicsWorld::BodyPose(BodyId id) const {
  const Body* b = impl_->bodies.Get(id);
  if (!b) return {};
  const btTransform& t = b->rigid->getWorldTransform();
  Pose p;
  p.position = ToVec(t.getOrigin());
  p.rotation = ToQuat(t.getRotation());
  return p;
}

// Places the body at once and leaves its velocity alone, so a moving body goes on moving from the
// new spot. The scale in the pose is not used.
void PhysicsWorld::SetBodyPose(BodyId id, const Pose& pose) {
  Body* b = impl_->bodies.Get(id);
  if (!b) return;
  if (!Finite(pose.position) || !Finite(pose.rotation)) {
    log::Error("physics: body pose refused: not a finite number");
    return;
  }
  b->rigid->setWorldTransform(btTransform(Bt(Normalised(pose.rotation)), Bt(pose.position)));
  b->rigid->activate(true);
  if (b->rigid->isInWorld()) impl_->world.updateSingleAabb(b->rigid.get());
}

Vec3 PhysicsWorld::BodyVelocity(BodyId id) const {
  const Body* b = impl_->bodies.Get(id);
  return b ? ToVec(b->rigid->getLinearVelocity()) : Vec3(0);
}

void PhysicsWorld::SetBodyVelocity(BodyId id, const Vec3& velocity) {
  Body* b = impl_->bodies.Get(id);
  if (!b || !Finite(velocity)) return;
  b->rigid->setLinearVelocity(Bt(velocity));
  // Bullet does not move sleeping bodies, so the setters that should cause motion wake the body.
  b->rigid->activate(true);
}

Vec3 PhysicsWorld::BodyAngularVelocity(BodyId id) const {
  const Body* b = impl_->bodies.Get(id);
  return b ? ToVec(b->rigid->getAngularVelocity()) : Vec3(0);
}

void PhysicsWorld::SetBodyAngularVelocity(BodyId id, const Vec3& radians_per_second) {
  Body* b = impl_->bodies.Get(id);
  if (!b || !Finite(radians_per_second)) return;
  b->rigid->setAngularVelocity(Bt(radians_per_second));
  b->rigid->activate(true);
}

void PhysicsWorld::SetBodyMass(BodyId id, float mass) {
  Body* b = impl_->bodies.Get(id);
  if (!b) return;
  if (!(mass > 0) || !std::isfinite(mass)) {
    log::Error("physics: mass ", mass, " refused; it must be a positive number of kilograms");
    return;
  }
  b->mass = mass;
  // Inertia grows with mass, so the whole body is rebuilt rather than the mass alone changed.
  impl_->RebuildBody(id);
}

float PhysicsWorld::BodyMass(BodyId id) const {
  const Body* b = impl_->bodies.Get(id);
  return b ? b->mass : 0.0f;
}

void PhysicsWorld::SetBodyGravity(BodyId id, bool use_gravity) {
  Body* b = impl_->bodies.Get(id);
  if (!b) return;
  b->use_gravity = use_gravity;
  impl_->ApplyGravity(*b);
  // A body asleep in mid-air without gravity would otherwise not start to fall.
  b->rigid->activate(true);
}

bool PhysicsWorld::BodyGravity(BodyId id) const {
  const Body* b = impl_->bodies.Get(id);
  return b && b->use_gravity;
}

std::uintptr_t PhysicsWorld::BodyUserData(BodyId id) const {
  const Body* b = impl_->bodies.Get(id);
  return b ? b->user_data : 0;
}

namespace {
// Acceleration and velocity change are force and impulse scaled by the mass.
btVector3 Scaled(const btVector3& v, ForceMode mode, float mass) {
  // Bullet divides by the mass when it applies a force or impulse, so multiplying here cancels
  // that out: a VelocityChange of 3 on a 2 kg body becomes an impulse of 6 and changes its speed
  // by 3.
  return mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange ? v * mass : v;
}
bool IsImpulse(ForceMode mode) {
  return mode == ForceMode::Impulse || mode == ForceMode::VelocityChange;
}
}  // namespace

// An impulse changes the velocity straight away, while a force is summed up and acts during the
// next step. Values that are not finite are dropped without a message.
void PhysicsWorld::AddForce(BodyId id, const Vec3& force, ForceMode mode) {
  Body* b = impl_->bodies.Get(id);
  if (!b || !Finite(force)) return;
  const btVector3 f = Scaled(Bt(force), mode, b->mass);
  if (IsImpulse(mode)) b->rigid->applyCentralImpulse(f);
  else b->rigid->applyCentralForce(f);
  b->rigid->activate(true);
}

void PhysicsWorld::AddForceAtPosition(BodyId id, const Vec3& force, const Vec3& world_point,
                                      ForceMode mode) {
  Body* b = impl_->bodies.Get(id);
  if (!b || !Finite(force) || !Finite(world_point)) return;
  const btVector3 f = Scaled(Bt(force), mode, b->mass);
  // Bullet wants the point relative to the centre of mass: a centre at (0, 1, 0) and a point at
  // (0, 3, 0) give an arm of (0, 2, 0).
  const btVector3 arm = Bt(world_point) - b->rigid->getCenterOfMassPosition();
  if (IsImpulse(mode)) b->rigid->applyImpulse(f, arm);
  else b->rigid->applyForce(f, arm);
  b->rigid->activate(true);
}

void PhysicsWorld::AddRelativeForce(BodyId id, const Vec3& force, ForceMode mode) {
  Body* b = impl_->bodies.Get(id);
  if (!b || !Finite(force)) return;
  // Only the rotation is applied, since a force has a direction but no place. AddForce then does
  // the scaling by mode and the waking.
  AddForce(id, ToVec(b->rigid->getWorldTransform().getBasis() * Bt(force)), mode);
}

void PhysicsWorld::AddTorque(BodyId id, const Vec3& torque, ForceMode mode) {
  Body* b = impl_->bodies.Get(id);
  if (!b || !Finite(torque)) return;
  const btVector3 t = Scaled(Bt(torque), mode, b->mass);
  if (IsImpulse(mode)) b->rigid->applyTorqueImpulse(t);
  else b->rigid->applyTorque(t);
  b->rigid->activate(true);
}

// --- ray casts ---

namespace {

// Finds the closest collider the query accepts, in two stages: needsCollision drops whole objects
// cheaply by filter and bounds, then addSingleResult judges each exact hit, down to the single
// child of a body.
struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(PhysicsWorld::Impl& impl_in, const RayQuery& query_in, const btVector3& from,
              const btVector3& to)
      : ClosestRayResultCallback(from, to), impl(impl_in), query(query_in),
        direction((to - from).normalized()),
        slack_fraction(btScalar(0.001) / std::max((to - from).length(), btScalar(1e-6))) {
    // The default convex ray test stops within about a centimetre of the surface; shots
    // and their marks want the surface itself.
    m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }

  // Layer 3 is accepted when bit 3 (value 8) of the query's layers is set.
  bool Accepts(const Collider& c) const {
    if (!c.enabled) return false;
    if (c.trigger && !query.hit_triggers) return false;
    return (query.layers >> c.layer) & 1u;
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (obj->getUserIndex() == kOwnerCollider) {
      const Collider* c = impl.colliders.AtIndex(static_cast<std::uint32_t>(obj->getUserIndex2()));
      if (!c || !Accepts(*c)) return false;
    } else if (obj->getUserIndex() != kOwnerBody) {  // a body's children are filtered one by one
      return false;
    }
    return !BeyondClosestHit(*proxy);
  }

  // The broadphase offers everything whose bounds the whole ray crosses, in tree order. A
  // shape lies inside its bounds, so bounds the ray enters only past the closest hit so far
  // cannot hold a closer one: skip their exact (and costly) test. A millimetre of slack
  // keeps rounding from ever dropping a hit.
  bool BeyondClosestHit(const btBroadphaseProxy& proxy) const {
    // The fraction is 1 until something is hit, so there is nothing to compare with yet.
    if (m_closestHitFraction >= 1) return false;
    const btVector3 along = m_rayToWorld - m_rayFromWorld;
    btScalar enter = 0;
    // Tracks the stretch of the ray that lies inside the bounds, as fractions of its length,
    // narrowing it one axis at a time. With the closest hit at 0.4 on a ray of 10 units, `leave`
    // starts at 0.4001; bounds entered at 0.5 are skipped.
    btScalar leave = m_closestHitFraction + slack_fraction;
    for (int axis = 0; axis < 3; ++axis) {
      const btScalar from = m_rayFromWorld[axis];
      // The ray runs parallel to this pair of faces, so dividing would blow up: it is either
      // between them all the way or never.
      if (std::fabs(along[axis]) < btScalar(1e-12)) {
        if (from < proxy.m_aabbMin[axis] || from > proxy.m_aabbMax[axis]) return true;
        continue;
      }
      btScalar near = (proxy.m_aabbMin[axis] - from) / along[axis];
      btScalar far = (proxy.m_aabbMax[axis] - from) / along[axis];
      if (near > far) std::swap(near, far);
      enter = std::max(enter, near);
      leave = std::min(leave, far);
      if (enter > leave) return true;
    }
    return false;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    int child = -1;
    // A shape part of -1 marks the index as a child of a compound; otherwise it numbers a triangle
    // of a mesh and says nothing about children.
    if (r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1)
      child = r.m_localShapeInfo->m_triangleIndex;
    const ColliderId id = impl.Resolve(r.m_collisionObject, child);
    const Collider* c = impl.colliders.Get(id);
    // Returning the present closest fraction unchanged discards this hit and lets the search go on
    // as if it had not happened.
    if (!c || !Accepts(*c)) return m_closestHitFraction;
    // A shot fired from inside a solid (the shooter's own capsule) must not stop there.
    if (StartsInside(*c, r.m_collisionObject, child)) return m_closestHitFraction;
    hit = id;
    const btScalar fraction = ClosestRayResultCallback::addSingleResult(r, normal_in_world);
    // Bullet's convex ray test now and then reports the far face's normal; a surface met by
    // a ray from outside faces the ray.
    if (m_hitNormalWorld.dot(direction) > 0) m_hitNormalWorld = -m_hitNormalWorld;
    return fraction;
  }

  // Takes the ray's start into the shape's own axes and tests it against the exact shape. The
  // comparisons are strict, so a ray starting right on the surface is not inside and can still
  // hit.
  bool StartsInside(const Collider& c, const btCollisionObject* obj, int child) const {
    const btCollisionShape* shape = impl.ShapeOf(const_cast<Collider&>(c));
    btTransform t = obj->getWorldTransform();
    if (obj->getUserIndex() == kOwnerBody) {
      const Body* b = impl.bodies.AtIndex(static_cast<std::uint32_t>(obj->getUserIndex2()));
      if (!b || child < 0 || child >= b->compound->getNumChildShapes()) return false;
      t = t * b->compound->getChildTransform(child);
    }
    const btVector3 p = t.invXform(m_rayFromWorld);
    switch (shape->getShapeType()) {
      case BOX_SHAPE_PROXYTYPE: {
        const btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
        return std::fabs(p.x()) < h.x() && std::fabs(p.y()) < h.y() && std::fabs(p.z()) < h.z();
      }
      case SPHERE_SHAPE_PROXYTYPE:
        return p.length() < static_cast<const btSphereShape*>(shape)->getRadius();
      case CAPSULE_SHAPE_PROXYTYPE: {
        const auto* capsule = static_cast<const btCapsuleShape*>(shape);
        const btScalar half = capsule->getHalfHeight();
        // Nearest point on the capsule's inner segment. With half height 0.5 and radius 0.5, the
        // point (0.2, 0.9, 0) is measured from (0, 0.5, 0), a distance of about 0.45, and so lies
        // inside.
        const btVector3 axis(0, std::clamp(p.y(), -half, half), 0);
        return (p - axis).length() < capsule->getRadius();
      }
      default:
        return false;  // a triangle mesh has no inside
    }
  }

  PhysicsWorld::Impl& impl;
  RayQuery query;
  btVector3 direction;
  btScalar slack_fraction;  // a millimetre, as a share of the ray
  ColliderId hit;
};

}  // namespace

std::optional<RayHit> PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction,
                                            float max_distance, const RayQuery& query) const {
  if (!Finite(origin) || !Finite(direction)) {
    log::Error("physics: ray refused: its origin or direction is not a finite number");
    return std::nullopt;
  }
  const float length = glm::length(direction);
  if (!(length > 1e-12f)) {
    log::Error("physics: ray refused: its direction is zero; give a direction to cast along");
    return std::nullopt;
  }
  // Tested separately because NaN would pass the `<= 0` test below and end up in the ray's end
  // point.
  if (std::isnan(max_distance)) {
    log::Error("physics: ray refused: its length is not a number");
    return std::nullopt;
  }
  // An empty ray is no error and simply hits nothing; an infinite length is accepted and cut to
  // kLongestRay.
  if (max_distance <= 0) return std::nullopt;
  const float reach = std::min(max_distance, kLongestRay);
  const Vec3 unit = direction / length;
  const btVector3 from = Bt(origin);
  const btVector3 to = Bt(origin + unit * reach);
  RayCallback cb(*impl_, query, from, to);
  impl_->world.rayTest(from, to, cb);
  if (!cb.hasHit() || !cb.hit) return std::nullopt;
  RayHit hit;
  hit.point = ToVec(cb.m_hitPointWorld);
  hit.normal = glm::normalize(ToVec(cb.m_hitNormalWorld));
  // The fraction is a share of the ray actually cast: 0.25 on a reach of 20 is a distance of 5.
  hit.distance = cb.m_closestHitFraction * reach;
  hit.collider = cb.hit;
  const Collider* c = impl_->colliders.Get(cb.hit);
  hit.body = c->body;
  hit.user_data = c->user_data;
  return hit;
}

// --- characters ---

namespace {

// Finds the first surface that blocks a character's capsule. The character's own collider is left
// out, or each sweep would start against it, and so are objects without contact response, which
// keeps triggers from stopping a move.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  SweepCallback(PhysicsWorld::Impl& impl_in, const btCollisionObject* self_in, const btVector3& from,
                const btVector3& to)
      : ClosestConvexResultCallback(from, to), impl(impl_in), self(self_in),
        direction((to - from).normalized()) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return obj != self && obj->hasContactResponse();
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    // Bullet may give the normal in the hit object's axes; it must be in world axes before it is
    // compared with the direction of travel.
    const btVector3 n = normal_in_world
                            ? r.m_hitNormalLocal
                            : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Surfaces we are moving away from (touching at the start) must not stop us.
    if (n.dot(direction) >= 0) return m_closestHitFraction;
    return ClosestConvexResultCallback::addSingleResult(r, normal_in_world);
  }

  PhysicsWorld::Impl& impl;
  const btCollisionObject* self;
  btVector3 direction;
};

// Limits how many surfaces one move can slide along, for instance in a corner; any movement left
// after that is dropped.
constexpr int kMaxSlideIterations = 4;

}  // namespace

CharacterId PhysicsWorld::AddCharacter(const CharacterDesc& desc) {
  if (!(desc.radius > 0) || !std::isfinite(desc.radius) || !std::isfinite(desc.height) ||
      !(desc.skin_width > 0) || !std::isfinite(desc.skin_width) ||
      !(desc.slope_limit_degrees > 0 && desc.slope_limit_degrees < 90)) {
    log::Error("physics: character refused: it needs a radius > 0, a finite height, a skin "
               "width > 0 and a slope limit between 0 and 90 degrees");
    return {};
  }
  ColliderDesc cd;
  // A capsule cannot be shorter than its two caps, so radius 0.5 with height 0.3 becomes a ball of
  // height 1. The sweep shape below uses the same figure, so both capsules match.
  cd.shape = CapsuleShape{desc.radius, std::max(desc.height, 2 * desc.radius)};
  cd.center = desc.center;
  cd.pose.position = desc.position;
  cd.motion = ColliderMotion::Kinematic;
  cd.layer = desc.layer;
  cd.user_data = desc.user_data;
  // Centre, position and layer are checked in there; a refusal is passed on as an empty character
  // id.
  const ColliderId collider = AddCollider(cd);
  if (!collider) return {};
  Character ch;
  ch.collider = collider;
  ch.radius = desc.radius;
  ch.height = std::max(desc.height, 2 * desc.radius);
  ch.sweep_shape = std::make_unique<btCapsuleShape>(ch.radius, ch.height - 2 * ch.radius);
  ch.center = desc.center;
  ch.position = desc.position;
  ch.min_ground_normal_y = std::cos(desc.slope_limit_degrees * kDegToRad);
  ch.skin = desc.skin_width;
  return impl_->characters.Insert(std::move(ch));
}

void PhysicsWorld::RemoveCharacter(CharacterId id) {
  Character* ch = impl_->characters.Get(id);
  if (!ch) return;
  RemoveCollider(ch->collider);
  impl_->characters.Erase(id);
}

bool PhysicsWorld::IsValid(CharacterId id) const { return impl_->characters.Get(id) != nullptr; }

MoveFlags PhysicsWorld::MoveCharacter(CharacterId id, const Vec3& displacement) {
  Character* ch = impl_->characters.Get(id);
  if (!ch || !ch->enabled) return {};
  if (!Finite(displacement)) {
    log::Error("physics: character move refused: the displacement is not a finite number");
    return {};
  }
  Collider* col = impl_->colliders.Get(ch->collider);
  const btCollisionObject* self = col ? col->object.get() : nullptr;
  MoveFlags flags;
  Vec3 centre = ch->position + ch->center;
  Vec3 remaining = displacement;
  // The capsule is swept without rotation, so it stays upright whatever the surface.
  const btQuaternion upright(0, 0, 0, 1);

  auto sweep = [&](const Vec3& from, const Vec3& to, Vec3& normal, float& fraction) {
    const btTransform a(upright, Bt(from));
    const btTransform b(upright, Bt(to));
    SweepCallback cb(*impl_, self, a.getOrigin(), b.getOrigin());
    impl_->world.convexSweepTest(ch->sweep_shape.get(), a, b, cb);
    if (!cb.hasHit()) return false;
    normal = glm::normalize(ToVec(cb.m_hitNormalWorld));
    fraction = cb.m_closestHitFraction;
    return true;
  };

  for (int i = 0; i < kMaxSlideIterations; ++i) {
    // Each round sweeps along what is left of the move, stops short of the first surface and turns
    // the rest along it. A round without a hit takes the whole remainder and ends the loop.
    const float length = glm::length(remaining);
    if (length < 1e-6f) break;
    const Vec3 dir = remaining / length;
    Vec3 normal;
    float fraction = 1;
    // Sweep a skin further than asked so the capsule stops a skin short of the surface.
    if (!sweep(centre, centre + dir * (length + ch->skin), normal, fraction)) {
      centre += remaining;
      break;
    }
    // For a move of 1 with skin 0.02, a hit at fraction 0.5 lies 0.51 ahead and the capsule
    // travels 0.49. A surface already nearer than the skin gives 0, never a step back.
    const float travel = std::max(0.0f, fraction * (length + ch->skin) - ch->skin);
    centre += dir * travel;
    if (normal.y >= ch->min_ground_normal_y) flags.below = true;
    else if (normal.y <= -ch->min_ground_normal_y) flags.above = true;
    else flags.sides = true;
    remaining = dir * (length - travel);
    // Takes out the part heading into the surface: (1, -1, 0) left over on a floor with normal (0,
    // 1, 0) becomes (1, 0, 0).
    remaining -= normal * glm::dot(remaining, normal);
  }

  bool grounded = flags.below;
  if (!grounded) {
    // Standing still on the ground is still standing on it.
    Vec3 normal;
    float fraction = 1;
    // The capsule rests about one skin above the floor, so the probe reaches down two skins to
    // meet it. A hit sets only the grounded state; the returned flags describe just what the move
    // itself ran into.
    if (sweep(centre, centre - Vec3(0, 2 * ch->skin, 0), normal, fraction) &&
        normal.y >= ch->min_ground_normal_y)
      grounded = true;
  }
  ch->grounded = grounded;
  ch->position = centre - ch->center;
  // Brings the collider along so that rays see the character in its new place right away. Copying
  // the old pose keeps the scale, which spares a rebuild of the shape.
  if (col) {
    Pose p = col->pose;
    p.position = ch->position;
    SetColliderPose(ch->collider, p);
  }
  return flags;
}

bool PhysicsWorld::CharacterGrounded(CharacterId id) const {
  const Character* ch = impl_->characters.Get(id);
  // Tells the outcome of the last move, not a fresh probe, so it stays the same until the next
  // MoveCharacter, a teleport or a disable.
  return ch && ch->enabled && ch->grounded;
}

Vec3 PhysicsWorld::CharacterPosition(CharacterId id) const {
  const Character* ch = impl_->characters.Get(id);
  return ch ? ch->position : Vec3(0);
}

void PhysicsWorld::SetCharacterPosition(CharacterId id, const Vec3& position) {
  Character* ch = impl_->characters.Get(id);
  if (!ch || !Finite(position)) return;
  ch->position = position;
  // A teleport sweeps nothing, so what is underfoot is unknown until the next move.
  ch->grounded = false;
  if (const Collider* col = impl_->colliders.Get(ch->collider)) {
    Pose p = col->pose;
    p.position = position;
    SetColliderPose(ch->collider, p);
  }
}

void PhysicsWorld::SetCharacterEnabled(CharacterId id, bool enabled) {
  Character* ch = impl_->characters.Get(id);
  if (!ch || ch->enabled == enabled) return;
  ch->enabled = enabled;
  // Cleared so that switching the character on again does not bring back an old answer.
  if (!enabled) ch->grounded = false;
  SetColliderEnabled(ch->collider, enabled);
}

bool PhysicsWorld::CharacterEnabled(CharacterId id) const {
  const Character* ch = impl_->characters.Get(id);
  return ch && ch->enabled;
}

ColliderId PhysicsWorld::CharacterCollider(CharacterId id) const {
  const Character* ch = impl_->characters.Get(id);
  return ch ? ch->collider : ColliderId{};
}

}  // namespace vantage::physics
