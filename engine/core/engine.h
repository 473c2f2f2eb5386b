#pragma once
// The engine: owner of every entity, the frame loop, time, scheduled calls, sequences,
// scenes and the services. One Engine runs at a time in a process (tests make them one
// after the other); Engine::Current() is that one.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/entity.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/system.h"
#include "engine/core/time.h"
#include "engine/input/input.h"

namespace vantage {

class PrefStore;
class SceneLoader;
class Device;
class InputState;

// A scene load that runs over several frames; poll progress() each frame.
class AsyncLoad {
 public:
  float progress() const { return progress_; }  // 0..1
  bool done() const { return done_; }
  bool failed() const { return failed_; }
  const std::string& scene() const { return scene_; }

 private:
  friend class Engine;
  std::string scene_;
  float progress_ = 0;
  bool done_ = false;
  bool failed_ = false;
};

struct EngineConfig {
  std::string asset_dir;          // folder with scenes/, templates/, sounds/...
  std::uint64_t seed = 1;
  Vec2 screen_size{1280, 720};    // headless screen; a window overrides it each frame
  // Entities an async load builds per frame: the load is spread over frames so the
  // loading screen can show progress.
  int async_entities_per_frame = 200;
};

class Engine {
 public:
  explicit Engine(EngineConfig config, Registry& registry);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();

  // --- frame loop ---
  // Steps one frame of `unscaled_delta` seconds (headless runs use 1/60).
  void Step(float unscaled_delta);
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  void set_time_scale(float scale) { time_.scale = scale < 0 ? 0 : scale; }

  // --- services ---
  Registry& registry() { return registry_; }
  Random& random() { return random_; }
  const EngineConfig& config() const { return config_; }
  PrefStore& prefs() { return *prefs_; }
  void set_prefs(PrefStore* prefs) { prefs_ = prefs; }
  InputState& input() { return *input_; }
  void set_input_source(InputSource* source) { input_source_ = source; }
  Device& device() { return *device_; }
  void set_device(std::unique_ptr<Device> device);
  Vec2 screen_size() const { return screen_size_; }
  void set_screen_size(Vec2 size) { screen_size_ = size; }

  // One object of each service type, reached by type: engine.Service<PhysicsSystem>().
  // What is always there: InstallStandardServices (engine/services/standard_services.h)
  // installs the interface, tweens, physics, navigation, animation, audio and rendering
  // (the headless renderer and the silent sound engine unless the program gives real
  // ones), and the program and every fixture that runs content call it before the first
  // scene. So game code never asks whether a service exists or whether it runs headless.
  // Asking for a service that was never installed is a programmer error: it names the
  // type and stops the program.
  template <class T> T& Service() const;
  // Makes `service` the T service, replacing an earlier one. A service that is a System
  // joins the frame loop too. Safe at any moment, from inside a frame as well: a system
  // that joins (or is replaced) while the loop walks the systems takes part from the next
  // walk on, and a replaced service lives until the end of the frame.
  template <class T> T& Install(std::unique_ptr<T> service);
  // A frame-loop participant that nobody looks up (a probe in a test, a tool's hook).
  // Safe from inside a frame, like Install.
  void AddSystem(std::unique_ptr<System> system);

  // --- entities ---
  Entity* Resolve(EntityHandle h) const;
  bool Alive(EntityHandle h) const { return Resolve(h) != nullptr; }
  // A new empty entity at the top level of the scene (active).
  Entity& CreateEntity(std::string name, Entity* parent = nullptr);
  // Destroys `e` and its subtree at the end of this frame, or after `delay` game seconds.
  void Destroy(Entity& e, float delay = 0);
  // A copy of a template at the top level (or under `parent`), created at once when active.
  Entity* Instantiate(const TemplateRef& templ, Entity* parent = nullptr);
  Entity* Instantiate(const TemplateRef& templ, const Vec3& position, const Quat& rotation,
                      Entity* parent = nullptr);
  // Loads and caches a template file (relative to the asset folder, ".json" optional).
  TemplateRef LoadTemplate(const std::string& path);
  const std::vector<Entity*>& scene_roots() const { return scene_roots_; }
  const std::vector<Entity*>& kept_roots() const { return kept_roots_; }
  // Depth-first over every live entity of the scene and the kept roots.
  void ForEachEntity(const std::function<void(Entity&)>& fn, bool include_inactive = true) const;
  Entity* FindEntity(std::string_view name) const;  // first by name, active or not
  template <class T> T* FindComponent(bool include_inactive = false) const;
  template <class T> std::vector<T*> FindComponents(bool include_inactive = false) const;

  // --- scenes (assets/scenes/NAME.json; the list in assets/scenes/scene_list.json, which
  // may also name aliases: another name for a scene file) ---
  // The current scene is replaced at the start of the next frame.
  void LoadScene(const std::string& name);
  void LoadScene(int list_position);
  std::shared_ptr<AsyncLoad> LoadSceneAsync(const std::string& name);
  // A scene is being built in the background (between LoadSceneAsync and its swap).
  bool scene_loading() const { return pending_async_ != nullptr; }
  const std::string& scene_name() const { return scene_name_; }
  const std::vector<std::string>& scene_list() const { return scene_list_; }
  // Loads `name` now, before the first frame (the program's start). False on error.
  bool LoadFirstScene(const std::string& name);
  // Set when content failed to load; the program exits with it.
  const std::string& content_error() const { return content_error_; }
  void ReportContentError(std::string message);

  // --- scheduled calls and sequences (used through Component) ---
  void Schedule(Component& c, std::string_view method, float delay);
  void Schedule(Component& c, std::function<void()> fn, float delay);
  void CancelScheduled(const Component& c, std::string_view method);
  void CancelAllScheduled(const Component& c);
  bool IsScheduled(const Component& c, std::string_view method) const;
  SequenceId StartSequence(Component& c, Sequence seq);
  void StopSequence(const Component& c, SequenceId id);
  void StopSequences(const Component& c);
  void StopSequencesOf(const Entity& e);

  // Calls `method` of component `c` by name; false (and a log line when `log_missing`)
  // when its class has no such method or the argument does not fit.
  bool Call(Component& c, std::string_view method, const Value& arg, bool log_missing);

  // Trigger contacts found by physics during a step; dispatched after the step.
  void QueueTriggerContact(EntityHandle trigger, EntityHandle other);

  // Counters for tests and benchmarks.
  std::size_t live_entity_count() const { return live_entities_; }

 private:
  friend class Entity;
  friend class Component;
  friend class EntityBuilder;
  friend class SceneLoader;

  struct Slot {
    std::unique_ptr<Entity> entity;
    std::uint32_t generation = 1;
  };
  struct ScheduledCall {
    EntityHandle owner;
    Component* component;
    std::string_view method;  // the registry's own copy of the name, which outlives the engine
    std::function<void()> fn;
    double due;
    std::int64_t made_in_frame;
    std::uint64_t order;
  };
  struct RunningSequence {
    SequenceId id;
    EntityHandle owner;
    Component* component;
    coro::coroutine_handle<Sequence::promise_type> handle;
  };
  struct PendingAsync;

  Entity* NewEntity();
  void FreeEntity(Entity& e);
  // Lifecycle plumbing.
  void ActivateSubtree(Entity& e);       // e became active in the hierarchy
  void DeactivateSubtree(Entity& e);     // e stopped being active in the hierarchy
  void CreateComponent(Component& c);
  void SetComponentLive(Component& c, bool live);
  void QueueFirstActive(Component& c);
  void RunFirstActives();
  void DestroyNow(Entity& e);
  void CallDestroyed(Entity& e);
  void FlushDestroyed();
  void RunScheduled();
  void RunSequences();
  void ResumeSequence(coro::coroutine_handle<Sequence::promise_type> h);
  void StopHandle(coro::coroutine_handle<Sequence::promise_type> h);
  void RunPhysics();
  void RunFrameCalls();
  void CompactLists();
  void ApplyPendingScene();
  bool ReplaceSceneNow(const std::string& scene_file);
  Entity* InstantiateAt(const TemplateRef& templ, const Vec3* position, const Quat* rotation, Entity* parent);
  void AdvanceAsync();
  void UnloadScene();
  void AttachBuiltScene(std::vector<Entity*> roots, const std::string& name);
  void RemoveRoot(Entity& e);
  static void MarkAttached(Entity& e);
  void AddRoot(Entity& e);
  void ReadSceneList();
  const std::string& SceneFileOf(const std::string& name) const;

  EngineConfig config_;
  Registry& registry_;
  Random random_;
  Time time_;
  Vec2 screen_size_;
  PrefStore* prefs_ = nullptr;
  std::unique_ptr<PrefStore> own_prefs_;
  InputSource* input_source_ = nullptr;
  std::unique_ptr<InputState> input_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<SceneLoader> loader_;
  struct ServiceEntry {
    std::type_index type;
    std::shared_ptr<void> object;
    System* system;  // the same object when the service takes part in the frame loop
  };
  void* FindService(std::type_index type) const;
  [[noreturn]] void MissingService(const char* type_name) const;
  void InstallService(std::type_index type, std::shared_ptr<void> object, System* system);
  void JoinLoop(System* system);
  void LeaveLoop(System* system);
  template <class F> void WalkSystems(F&& fn);
  void SettleSystems();

  std::vector<ServiceEntry> services_;  // in the order installed; torn down in reverse
  std::vector<std::unique_ptr<System>> loose_systems_;
  // The frame loop's systems by order(). While the loop walks them (walking_systems_ > 0)
  // the list keeps its size and order: joins wait in joining_ and leaves leave a null.
  std::vector<System*> systems_;
  std::vector<System*> joining_;
  int walking_systems_ = 0;
  bool systems_have_gaps_ = false;
  std::vector<std::shared_ptr<void>> retired_services_;  // replaced this frame

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_slots_;
  std::size_t live_entities_ = 0;
  std::vector<Entity*> scene_roots_;
  std::vector<Entity*> kept_roots_;
  std::vector<EntityHandle> destroy_queue_;

  std::vector<Component*> frame_list_;
  std::vector<Component*> physics_list_;
  bool lists_dirty_ = false;
  std::vector<Component*> first_active_queue_;

  std::vector<ScheduledCall> scheduled_;
  std::vector<ScheduledCall>* running_scheduled_ = nullptr;  // the due calls being run
  std::vector<ScheduledCall> due_scratch_;  // kept so a frame with calls due allocates nothing
  std::uint64_t schedule_order_ = 0;
  std::vector<RunningSequence> sequences_;
  SequenceId next_sequence_ = 1;
  std::vector<coro::coroutine_handle<Sequence::promise_type>> running_sequences_;
  std::vector<coro::coroutine_handle<Sequence::promise_type>> stopped_while_running_;
  double physics_accumulator_ = 0;
  std::vector<std::pair<EntityHandle, EntityHandle>> trigger_contacts_;
  std::vector<std::pair<EntityHandle, EntityHandle>> contacts_scratch_;

  std::string scene_name_;
  std::vector<std::string> scene_list_;
  std::map<std::string, std::string> scene_aliases_;
  std::string pending_scene_;
  std::unique_ptr<PendingAsync> pending_async_;
  std::string content_error_;
};

template <class T> T& Engine::Service() const {
  void* found = FindService(std::type_index(typeid(T)));
  if (!found) MissingService(typeid(T).name());
  return *static_cast<T*>(found);
}

template <class T> T& Engine::Install(std::unique_ptr<T> service) {
  T& ref = *service;
  System* as_system = nullptr;
  if constexpr (std::is_base_of_v<System, T>) as_system = service.get();
  InstallService(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(service)), as_system);
  return ref;
}

template <class T> T* Engine::FindComponent(bool include_inactive) const {
  T* found = nullptr;
  ForEachEntity([&](Entity& e) {
    if (!found && (include_inactive || e.active_in_hierarchy())) found = e.Get<T>();
  });
  return found;
}

template <class T> std::vector<T*> Engine::FindComponents(bool include_inactive) const {
  std::vector<T*> out;
  ForEachEntity([&](Entity& e) {
    if (include_inactive || e.active_in_hierarchy()) e.GetAll<T>(out);
  });
  return out;
}

template <class T> T* Entity::Add() {
  const ClassInfo* info = engine_->registry().Find<T>();
  if (!info) {
    log::Error("component ", typeid(T).name(), " is not registered; add it to the registration list");
    return nullptr;
  }
  return static_cast<T*>(AddByClass(*info));
}

template <class T> T* Component::Get() const { return entity_->Get<T>(); }

}  // namespace vantage
