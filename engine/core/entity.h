#pragma once
// An entity is a node of the scene graph: name, tag, layer, active flag, a transform
// relative to its parent, children, and components. Entities are owned by the Engine;
// hold an EntityHandle (or a Ref) across frames, an Entity& only within a call.
//
// Activation: an entity is active in the hierarchy when it and all its parents are
// active. Activating an entity creates (first time) and enables the components of its
// subtree, parent first; deactivating disables them and ends their sequences.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/core/value.h"

namespace vantage {

class Component;
class Engine;
struct ClassInfo;

class Entity {
 public:
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;
  ~Entity();

  EntityHandle handle() const { return handle_; }
  Engine& engine() const { return *engine_; }

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }  // 0..31
  void set_layer(int layer);

  // --- activation ---
  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);
  // Kept across scene loads (only meaningful on a root; a child's root is moved instead).
  void KeepAcrossLoads();
  bool kept_across_loads() const;
  bool destroy_pending() const { return destroy_pending_; }

  // --- hierarchy ---
  Entity* parent() const { return parent_; }
  const std::vector<Entity*>& children() const { return children_; }
  Entity* root();
  // Re-parents (nullptr: to the scene's top level). keep_world keeps the world pose.
  void SetParent(Entity* parent, bool keep_world = true);
  int sibling_index() const;
  // Direct child by name, or nullptr.
  Entity* FindChild(std::string_view name) const;
  // Depth-first search of the subtree (this entity excluded) by name.
  Entity* FindDescendant(std::string_view name) const;
  bool IsDescendantOf(const Entity& ancestor) const;

  // --- transform (local values are relative to the parent) ---
  const Vec3& local_position() const { return local_position_; }
  const Quat& local_rotation() const { return local_rotation_; }
  const Vec3& local_scale() const { return local_scale_; }
  void set_local_position(const Vec3& p);
  void set_local_rotation(const Quat& q);
  void set_local_scale(const Vec3& s);
  Vec3 local_euler() const { return QuatToEuler(local_rotation_); }
  void set_local_euler(const Vec3& euler_degrees) { set_local_rotation(EulerToQuat(euler_degrees)); }

  const Mat4& world_matrix() const;
  Vec3 position() const;
  Quat rotation() const;
  Vec3 euler() const { return QuatToEuler(rotation()); }
  Vec3 lossy_scale() const;
  void set_position(const Vec3& world);
  void set_rotation(const Quat& world);
  void set_euler(const Vec3& euler_degrees) { set_rotation(EulerToQuat(euler_degrees)); }
  Vec3 forward() const { return Forward(rotation()); }
  Vec3 right() const { return Right(rotation()); }
  Vec3 up() const { return Up(rotation()); }
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  Vec3 TransformDirection(const Vec3& local) const { return rotation() * local; }
  void Translate(const Vec3& world_delta) { set_position(position() + world_delta); }
  // Turns the forward axis towards `target` (world), up as close to world up as possible.
  void LookAt(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));
  // Monotonic counter bumped by every change of this entity's world pose (or a parent's).
  unsigned transform_version() const { return transform_version_; }
  // Bumped by every pose change of any entity, so a cache of poses can tell in one read
  // that nothing moved since it last looked.
  static unsigned long long transform_changes() { return transform_changes_; }

  // --- components ---
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T> T* Get() const;
  template <class T> void GetAll(std::vector<T*>& out) const;
  // This entity and its subtree; inactive ones only when include_inactive.
  template <class T> T* GetInChildren(bool include_inactive = false) const;
  template <class T> void GetAllInChildren(std::vector<T*>& out, bool include_inactive = false) const;
  // This entity and its parents.
  template <class T> T* GetInParent() const;
  // Adds a component at run time; it is created and enabled at once when the entity is
  // active. T must be registered.
  template <class T> T* Add();
  Component* AddByClass(const ClassInfo& info);

  // --- calls by name ---
  // Calls `method` on every component of this entity that has it. Returns whether one
  // answered; when none does and require_receiver is set, logs a content error.
  bool SendMessage(std::string_view method, const Value& arg = {}, bool require_receiver = false);
  // The same on this entity and every active entity of its subtree.
  bool BroadcastMessage(std::string_view method, const Value& arg = {}, bool require_receiver = false);

  // Path from the root, "Root/Child/Grandchild", for messages.
  std::string path() const;

 private:
  friend class Engine;
  friend class EntityBuilder;
  Entity(Engine& engine, EntityHandle handle);

  void MarkTransformDirty();
  void RefreshActiveInHierarchy(bool parent_active);
  Component* InsertComponent(std::unique_ptr<Component> c);

  Engine* engine_;
  EntityHandle handle_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool destroy_pending_ = false;
  bool detached_ = true;  // not yet part of a scene (being built) or being torn down
  Entity* parent_ = nullptr;
  std::vector<Entity*> children_;
  std::vector<std::unique_ptr<Component>> components_;

  Vec3 local_position_{0, 0, 0};
  Quat local_rotation_{1, 0, 0, 0};
  Vec3 local_scale_{1, 1, 1};
  mutable Mat4 world_{1.0f};
  mutable bool world_dirty_ = true;
  mutable unsigned transform_version_ = 1;
  static inline unsigned long long transform_changes_ = 0;
};

}  // namespace vantage

#include "engine/core/component.h"

namespace vantage {

template <class T> T* Entity::Get() const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T> void Entity::GetAll(std::vector<T*>& out) const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
}

template <class T> T* Entity::GetInChildren(bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy_) return nullptr;
  if (T* t = Get<T>()) return t;
  for (Entity* child : children_)
    if (T* t = child->GetInChildren<T>(include_inactive)) return t;
  return nullptr;
}

template <class T> void Entity::GetAllInChildren(std::vector<T*>& out, bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy_) return;
  GetAll<T>(out);
  for (Entity* child : children_) child->GetAllInChildren<T>(out, include_inactive);
}

template <class T> T* Entity::GetInParent() const {
  for (const Entity* e = this; e; e = e->parent_)
    if (T* t = e->Get<T>()) return t;
  return nullptr;
}

}  // namespace vantage
