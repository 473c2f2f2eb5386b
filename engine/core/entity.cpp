/*
 * Keeps the scene tree, its active flags and its world poses consistent as entities are moved,
 * switched or re-parented. Each entity stores its pose relative to its parent; every setter ends
 * in MarkTransformDirty, and world_matrix rebuilds the cached matrix on the next read. Activation
 * works downwards: SetActive and SetParent compare the wanted state with active_in_hierarchy_ and
 * hand a change to the engine, which handles the subtree. While detached_ is set the engine is not
 * told of such changes. Calls by name go through SendMessage, which BroadcastMessage repeats down
 * the tree.
 */
#include "engine/core/entity.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace vantage {

Entity::Entity(Engine& engine, EntityHandle handle) : engine_(&engine), handle_(handle) {}
Entity::~Entity() = default;

void Entity::set_layer(int layer) { layer_ = std::clamp(layer, 0, 31); }

// Records the entity's own flag first, even when the state in the hierarchy stays the same.
// Switching on a child of an inactive parent gives now = false, equal to active_in_hierarchy_, so
// the engine is not called.
void Entity::SetActive(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  if (detached_) return;
  const bool parent_active = parent_ ? parent_->active_in_hierarchy_ : true;
  const bool now = active && parent_active;
  if (now == active_in_hierarchy_) return;
  if (now) engine_->ActivateSubtree(*this);
  else engine_->DeactivateSubtree(*this);
}

void Entity::KeepAcrossLoads() {
  Entity* r = root();
  if (r->detached_) return;
  auto& scene = engine_->scene_roots_;
  auto it = std::find(scene.begin(), scene.end(), r);
  // A root already moved to kept_roots_ is not found here, so a second call does nothing.
  if (it != scene.end()) {
    scene.erase(it);
    engine_->kept_roots_.push_back(r);
  }
}

bool Entity::kept_across_loads() const {
  const Entity* r = this;
  while (r->parent_) r = r->parent_;
  const auto& kept = engine_->kept_roots_;
  return std::find(kept.begin(), kept.end(), r) != kept.end();
}

Entity* Entity::root() {
  Entity* r = this;
  while (r->parent_) r = r->parent_;
  return r;
}

void Entity::SetParent(Entity* parent, bool keep_world) {
  if (parent == parent_) return;
  // A cycle would make root(), path() and the pose walks run forever. IsDescendantOf does not
  // count an entity as its own descendant, hence the separate test for this.
  if (parent && (parent == this || parent->IsDescendantOf(*this))) {
    log::Error("cannot make \"", name_, "\" a child of its own descendant \"", parent->name_, "\"");
    return;
  }
  // The world pose and the kept state are both read through parent_, so they must be taken before
  // the link changes.
  const Vec3 world_pos = position();
  const Quat world_rot = rotation();
  const Vec3 world_scale = lossy_scale();
  const bool kept = kept_across_loads();

  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  } else if (!detached_) {
    engine_->RemoveRoot(*this);
  }
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
  } else if (!detached_) {
    engine_->AddRoot(*this);
    // KeepAcrossLoads looks the root up in scene_roots_, so AddRoot has to come first. This lets a
    // child of a kept root stay kept once it is a root itself.
    if (kept) KeepAcrossLoads();
  }
  if (keep_world) {
    if (parent_) {
      const Quat parent_rot = parent_->rotation();
      local_rotation_ = glm::normalize(glm::inverse(parent_rot) * world_rot);
      local_position_ = parent_->InverseTransformPoint(world_pos);
      const Vec3 ps = parent_->lossy_scale();
      // World scale 6 under a parent scale of 2 becomes local 3; a parent axis of 0 gives 0
      // instead of a division by zero.
      local_scale_ = Vec3(ps.x != 0 ? world_scale.x / ps.x : 0, ps.y != 0 ? world_scale.y / ps.y : 0,
                          ps.z != 0 ? world_scale.z / ps.z : 0);
    } else {
      local_position_ = world_pos;
      local_rotation_ = world_rot;
      local_scale_ = world_scale;
    }
  }
  // Needed without keep_world too: the same local values give another world pose under another
  // parent.
  MarkTransformDirty();
  // Done last, so whatever activation runs already sees the new parent and pose.
  if (!detached_) {
    const bool parent_active = parent_ ? parent_->active_in_hierarchy_ : true;
    const bool now = active_self_ && parent_active;
    if (now != active_in_hierarchy_) {
      if (now) engine_->ActivateSubtree(*this);
      else engine_->DeactivateSubtree(*this);
    }
  }
}

// A top-level entity gives 0, whatever its place among the roots.
int Entity::sibling_index() const {
  if (!parent_) return 0;
  const auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

Entity* Entity::FindChild(std::string_view name) const {
  for (Entity* c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

// Goes all the way down one child before trying the next, so a match deep under the first child
// wins over a second child of that name.
Entity* Entity::FindDescendant(std::string_view name) const {
  for (Entity* c : children_) {
    if (c->name_ == name) return c;
    if (Entity* d = c->FindDescendant(name)) return d;
  }
  return nullptr;
}

bool Entity::IsDescendantOf(const Entity& ancestor) const {
  for (const Entity* p = parent_; p; p = p->parent_)
    if (p == &ancestor) return true;
  return false;
}

// Does not stop at children that are already dirty: each entity's transform_version_ must rise
// with every change. Moving an entity with two leaf children adds 3 to transform_changes_.
void Entity::MarkTransformDirty() {
  world_dirty_ = true;
  ++transform_version_;
  ++transform_changes_;
  for (Entity* c : children_) c->MarkTransformDirty();
}

void Entity::set_local_position(const Vec3& p) {
  local_position_ = p;
  MarkTransformDirty();
}
void Entity::set_local_rotation(const Quat& q) {
  local_rotation_ = glm::normalize(q);
  MarkTransformDirty();
}
void Entity::set_local_scale(const Vec3& s) {
  local_scale_ = s;
  MarkTransformDirty();
}

// Fills the cache on demand, asking the parent first, so a chain of dirty parents is rebuilt from
// the top down. Code that writes a local value without calling MarkTransformDirty would leave a
// stale matrix here.
const Mat4& Entity::world_matrix() const {
  if (world_dirty_) {
    Mat4 local = glm::translate(Mat4(1.0f), local_position_) * glm::mat4_cast(local_rotation_) *
                 glm::scale(Mat4(1.0f), local_scale_);
    world_ = parent_ ? parent_->world_matrix() * local : local;
    world_dirty_ = false;
  }
  return world_;
}


Vec3 Entity::position() const { return Vec3(world_matrix()[3]); }

// Multiplies the local rotations up the chain instead of reading the matrix, so scale cannot
// distort the result.
Quat Entity::rotation() const {
  Quat q = local_rotation_;
  for (const Entity* p = parent_; p; p = p->parent_) q = p->local_rotation_ * q;
  return glm::normalize(q);
}

// Multiplies scales axis by axis and ignores the rotations between them, so it is exact only while
// the axes line up.
Vec3 Entity::lossy_scale() const {
  Vec3 s = local_scale_;
  for (const Entity* p = parent_; p; p = p->parent_) s *= p->local_scale_;
  return s;
}

// Under an unrotated parent at x = 10 with scale 2, world x = 14 is stored as local x = 2.
void Entity::set_position(const Vec3& world) {
  local_position_ = parent_ ? parent_->InverseTransformPoint(world) : world;
  MarkTransformDirty();
}

void Entity::set_rotation(const Quat& world) {
  local_rotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : glm::normalize(world);
  MarkTransformDirty();
}

Vec3 Entity::TransformPoint(const Vec3& local) const { return Vec3(world_matrix() * Vec4(local, 1.0f)); }

Vec3 Entity::InverseTransformPoint(const Vec3& world) const {
  return Vec3(glm::inverse(world_matrix()) * Vec4(world, 1.0f));
}

// A target at the entity's own position has no direction; LookRotation then returns the identity,
// which becomes the world rotation.
void Entity::LookAt(const Vec3& target, const Vec3& up) { set_rotation(LookRotation(target - position(), up)); }

// The entity owns the component. The returned pointer survives growth of components_, since only
// the unique_ptr moves.
Component* Entity::InsertComponent(std::unique_ptr<Component> c) {
  c->entity_ = this;
  components_.push_back(std::move(c));
  return components_.back().get();
}

Component* Entity::AddByClass(const ClassInfo& info) {
  Component* c = InsertComponent(info.create());
  // Otherwise the component is just stored, and its creation waits until the entity is activated.
  if (!detached_ && active_in_hierarchy_) engine_->CreateComponent(*c);
  return c;
}

bool Entity::SendMessage(std::string_view method, const Value& arg, bool require_receiver) {
  bool answered = false;
  if (!active_in_hierarchy_) {
    if (require_receiver) log::Error("message \"", method, "\" sent to inactive \"", path(), "\"");
    return false;
  }
  // Index loop: a receiver may add components.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (c.class_info_ && c.class_info_->FindMethod(method)) {
      answered |= engine_->Call(c, method, arg, true);
    }
  }
  if (!answered && require_receiver)
    log::Error("message \"", method, "\" sent to \"", path(), "\" has no receiver: no component there has a method of that name");
  return answered;
}

bool Entity::BroadcastMessage(std::string_view method, const Value& arg, bool require_receiver) {
  bool answered = false;
  if (active_in_hierarchy_) {
    // The flag is not passed down, so a broadcast nobody answers logs one error at its start, not
    // one per entity.
    answered = SendMessage(method, arg, false);
    // Iterates over a copy because a receiver may add or re-parent children, which would
    // invalidate iterators into children_.
    const std::vector<Entity*> kids = children_;
    for (Entity* c : kids)
      if (engine_->Alive(c->handle_)) answered |= c->BroadcastMessage(method, arg, false);
  }
  if (!answered && require_receiver)
    log::Error("message \"", method, "\" broadcast from \"", path(), "\" has no receiver");
  return answered;
}

std::string Entity::path() const {
  return parent_ ? parent_->path() + "/" + name_ : name_;
}

}  // namespace vantage
