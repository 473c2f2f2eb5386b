#pragma once
// A component is game or engine behaviour attached to an entity. The engine calls it:
//   OnCreated      once, when its entity is first active in the hierarchy (at scene load,
//                  at copy time, or the first time an inactive entity is activated)
//   OnEnabled      right after OnCreated, and each time it becomes active and enabled again
//   OnDisabled     when it stops being active and enabled, and before destruction
//   OnFirstActive  once, before its first OnFrame, after every component created in the
//                  same load has been created
//   OnFrame        each frame while active and enabled (time().delta is the frame time)
//   OnPhysicsStep  each fixed physics step while active and enabled
//   OnTriggerContact  the first touch of a trigger collider with another collider
//   OnDestroyed    when the entity is destroyed (only if it was ever created)
// Enable and disable calls fire only on a real change of state.
//
// Every component class is registered in the Registry with a type name, its loadable
// fields and its methods callable by name (see registry.h).
#include <string>
#include <string_view>

#include "engine/core/sequence.h"
#include "engine/core/value.h"

namespace vantage {

class Engine;
class Entity;
struct ClassInfo;
struct Time;

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  Entity& entity() const { return *entity_; }
  Engine& engine() const;
  const Time& time() const;
  const ClassInfo& class_info() const { return *class_info_; }

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool active_and_enabled() const { return active_and_enabled_; }
  bool created() const { return created_; }

  template <class T> T* Get() const;  // sibling component on the same entity

  // --- scheduled calls of this component's methods by name, in game time ---
  // A 0 delay runs on the next frame. Calls due at the same moment run in the order made.
  void Schedule(std::string_view method, float delay_seconds);
  void CancelScheduled(std::string_view method);
  void CancelAllScheduled();
  bool IsScheduled(std::string_view method) const;

  // --- timed sequences (coroutines): run at once up to their first wait ---
  // They stop when this component's entity is deactivated or destroyed.
  SequenceId StartSequence(Sequence sequence);
  void StopSequence(SequenceId id);
  void StopAllSequences();

  // Calls one of this component's registered methods by name; false when it has none.
  bool CallMethod(std::string_view method, const Value& arg = {});

 public:
  // Lifecycle hooks, called by the engine only. Declare overrides public too: the registry
  // looks at them to know which classes need per-frame and per-step calls.
  virtual void OnCreated() {}
  virtual void OnEnabled() {}
  virtual void OnDisabled() {}
  virtual void OnFirstActive() {}
  virtual void OnFrame() {}
  virtual void OnPhysicsStep() {}
  virtual void OnTriggerContact(Entity& /*other*/) {}
  virtual void OnDestroyed() {}

 private:
  friend class Engine;
  friend class Entity;
  friend class Registry;

  Entity* entity_ = nullptr;
  const ClassInfo* class_info_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool start_queued_ = false;
  bool active_and_enabled_ = false;
  int frame_slot_ = -1;    // index in the engine's per-frame list
  int physics_slot_ = -1;  // index in the engine's per-step list
};

}  // namespace vantage
