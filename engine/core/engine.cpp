/*
 * Runs the frame loop and owns the entities, services, systems, scheduled calls and sequences it
 * works on. Step drives a frame in a fixed order: scene changes, first-active calls, scheduled
 * calls, sequences, physics, per-frame calls, destruction, rendering. Callbacks may create,
 * destroy or cancel things in the middle of a loop, so lists are walked by index, removed entries
 * become null until a later clean-up, and entities are held across callbacks by generation-checked
 * handles. Scenes and templates are built detached by the SceneLoader and only then attached and
 * activated here.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cxxabi.h>
#include <fstream>

#include "engine/content/scene_loader.h"
#include "engine/input/input_state.h"
#include "engine/platform/device.h"
#include "engine/prefs/pref_store.h"

namespace vantage {
namespace {
// Set by the constructor and cleared at the very end of the destructor. The free functions below
// have no engine argument and answer through it, with 0 or false when no engine exists.
Engine* g_current = nullptr;
// Scheduled calls and waits compare game times that are sums of frame times.
constexpr double kTimeEpsilon = 1e-7;
// Upper limit on the catch-up steps of one slow frame; RunPhysics drops the time still owed when
// it is reached.
constexpr int kMaxPhysicsStepsPerFrame = 8;
}  // namespace

namespace sequence_detail {
double CurrentGameTime() { return g_current ? g_current->time().time : 0.0; }
std::int64_t CurrentFrame() { return g_current ? g_current->time().frame : 0; }
}  // namespace sequence_detail

bool EntityAlive(EntityHandle h) { return g_current && g_current->Alive(h); }
EntityHandle HandleOf(const Entity& e) { return e.handle(); }
EntityHandle HandleOf(const Component& c) { return c.entity().handle(); }

struct Engine::PendingAsync {
  std::shared_ptr<AsyncLoad> op;
  std::unique_ptr<SceneBuild> build;
  // Set by the Step that completes the build; Finish and the scene swap follow one frame later.
  bool built = false;
};

Engine::Engine(EngineConfig config, Registry& registry)
    : config_(std::move(config)), registry_(registry), random_(config_.seed), screen_size_(config_.screen_size) {
  assert(!g_current && "one Engine at a time");
  g_current = this;
  own_prefs_ = MakeMemoryPrefStore();
  prefs_ = own_prefs_.get();
  input_ = std::make_unique<InputState>();
  device_ = std::make_unique<Device>();
  loader_ = std::make_unique<SceneLoader>(*this, config_.asset_dir);
  ReadSceneList();
}

Engine::~Engine() {
  // Tear down with callbacks so components release what they hold, kept roots too.
  for (Entity* r : std::vector<Entity*>(scene_roots_)) DestroyNow(*r);
  for (Entity* r : std::vector<Entity*>(kept_roots_)) DestroyNow(*r);
  for (auto& s : sequences_)
    if (s.handle) s.handle.destroy();
  sequences_.clear();
  // The walk lists hold plain pointers, so they are emptied before the containers that own the
  // systems and services.
  systems_.clear();
  joining_.clear();
  loose_systems_.clear();
  retired_services_.clear();
  while (!services_.empty()) services_.pop_back();  // the last installed goes first
  pending_async_.reset();
  // Detached leftovers (a build that never finished).
  for (auto& slot : slots_) slot.entity.reset();
  // Cleared last, because destructors run above may still ask whether a handle is alive.
  g_current = nullptr;
}

Engine* Engine::Current() { return g_current; }

void Engine::set_device(std::unique_ptr<Device> device) { device_ = std::move(device); }

// ------------------------------------------------------------------ services

void* Engine::FindService(std::type_index type) const {
  for (const ServiceEntry& s : services_)
    if (s.type == type) return s.object.get();
  return nullptr;
}

void Engine::MissingService(const char* type_name) const {
  int status = 0;
  // The demangler returns a malloc'd buffer, so std::free is its deleter; when it fails, the raw
  // type name is logged instead.
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type_name, nullptr, nullptr, &status), std::free);
  log::Error("no ", status == 0 && readable ? readable.get() : type_name, " service is installed on this engine; call InstallStandardServices ",
             "(engine/services/standard_services.h) before the first scene, or Install it");
  std::abort();
}

void Engine::InstallService(std::type_index type, std::shared_ptr<void> object, System* system) {
  for (ServiceEntry& s : services_) {
    if (s.type != type) continue;
    if (s.system) LeaveLoop(s.system);
    // Whoever called into the old one may still be on the stack: it goes at the frame's end.
    retired_services_.push_back(std::move(s.object));
    // The entry is reused in place, so a replacement keeps the old service's position in the
    // lookup and in the reverse-order teardown.
    s.object = std::move(object);
    s.system = system;
    if (system) JoinLoop(system);
    return;
  }
  services_.push_back(ServiceEntry{type, std::move(object), system});
  if (system) JoinLoop(system);
}

void Engine::AddSystem(std::unique_ptr<System> system) {
  JoinLoop(system.get());
  loose_systems_.push_back(std::move(system));
}

// While a walk is in progress the system is parked in joining_, because inserting and sorting
// would shift the indexes the walk relies on. It then gets its first call in a later walk.
void Engine::JoinLoop(System* system) {
  if (walking_systems_ > 0) {
    joining_.push_back(system);
    return;
  }
  systems_.push_back(system);
  SettleSystems();
}

// Also covers a system that is still parked and never entered the list. A listed one is replaced
// by null rather than erased, so a walk in progress neither skips nor repeats its neighbours.
void Engine::LeaveLoop(System* system) {
  std::erase(joining_, system);
  auto it = std::find(systems_.begin(), systems_.end(), system);
  if (it == systems_.end()) return;
  *it = nullptr;
  systems_have_gaps_ = true;
  if (walking_systems_ == 0) SettleSystems();
}

// Walks can nest when a system's callback leads to another walk. The counter lets only the
// outermost one settle the list, once no index into it is in use.
template <class F> void Engine::WalkSystems(F&& fn) {
  ++walking_systems_;
  for (std::size_t i = 0; i < systems_.size(); ++i)
    if (System* s = systems_[i]) fn(*s);
  if (--walking_systems_ == 0 && (systems_have_gaps_ || !joining_.empty())) SettleSystems();
}

void Engine::SettleSystems() {
  if (systems_have_gaps_) std::erase(systems_, nullptr);
  systems_have_gaps_ = false;
  systems_.insert(systems_.end(), joining_.begin(), joining_.end());
  joining_.clear();
  // The sort is stable, so systems with equal order() run in the order they joined.
  std::stable_sort(systems_.begin(), systems_.end(),
                   [](const System* a, const System* b) { return a->order() < b->order(); });
}

void Engine::ReadSceneList() {
  const std::string file = config_.asset_dir + "/scenes/scene_list.json";
  std::ifstream in(file);
  if (!in) return;  // a test engine without content
  try {
    Json j = Json::parse(in);
    for (const auto& s : j.at("scenes")) scene_list_.push_back(s.get<std::string>());
    if (j.contains("aliases"))
      for (auto it = j["aliases"].begin(); it != j["aliases"].end(); ++it)
        scene_aliases_[it.key()] = it.value().get<std::string>();
  } catch (const std::exception& e) {
    ReportContentError(file + ": " + e.what() + " (expected {\"scenes\": [\"Name\", ...]})");
  }
}

void Engine::ReportContentError(std::string message) {
  log::Error(message);
  // Only the first error is kept, since later ones are often consequences of it; all of them are
  // logged.
  if (content_error_.empty()) content_error_ = std::move(message);
}

// ------------------------------------------------------------------ entities

Entity* Engine::Resolve(EntityHandle h) const {
  if (!h || h.index >= slots_.size()) return nullptr;
  const Slot& s = slots_[h.index];
  // A handle is good only while its generation matches the slot's. If slot 5 was at generation 2
  // when its entity was freed, it is now at 3, so an old handle {5, 2} gives null even after the
  // slot holds a new entity.
  return (s.generation == h.generation && s.entity) ? s.entity.get() : nullptr;
}

Entity* Engine::NewEntity() {
  std::uint32_t index;
  if (!free_slots_.empty()) {
    index = free_slots_.back();
    free_slots_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({});
  }
  // Taken only after the push_back above, which may move the slots. The entities themselves are
  // separate allocations, so pointers to them survive that move.
  Slot& s = slots_[index];
  s.entity.reset(new Entity(*this, EntityHandle{index, s.generation}));
  ++live_entities_;
  return s.entity.get();
}

// Releases memory and list entries without any callbacks; DestroyNow makes those first. References
// to the entity and its components are invalid afterwards.
void Engine::FreeEntity(Entity& e) {
  // Children first; the list is copied because freeing edits it.
  for (Entity* c : std::vector<Entity*>(e.children_)) FreeEntity(*c);
  for (auto& comp : e.components_) {
    Component* c = comp.get();
    // Nulled, not erased, because a frame or physics loop may be walking this list by index;
    // CompactLists closes the gaps at the end of the frame.
    if (c->frame_slot_ >= 0) frame_list_[static_cast<std::size_t>(c->frame_slot_)] = nullptr, lists_dirty_ = true;
    if (c->physics_slot_ >= 0) physics_list_[static_cast<std::size_t>(c->physics_slot_)] = nullptr, lists_dirty_ = true;
    if (c->start_queued_)
      std::replace(first_active_queue_.begin(), first_active_queue_.end(), c, static_cast<Component*>(nullptr));
  }
  if (e.parent_) {
    auto& siblings = e.parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &e), siblings.end());
  } else {
    RemoveRoot(e);
  }
  Slot& s = slots_[e.handle_.index];
  // Raising the generation invalidates all handles to this slot. A counter that wraps around
  // continues at 1, skipping 0.
  if (++s.generation == 0) s.generation = 1;
  free_slots_.push_back(e.handle_.index);
  --live_entities_;
  s.entity.reset();
}

Entity& Engine::CreateEntity(std::string name, Entity* parent) {
  Entity* e = NewEntity();
  e->name_ = std::move(name);
  // A new entity has no components yet, so its active state can be written directly without
  // running ActivateSubtree.
  e->detached_ = false;
  if (parent) {
    e->parent_ = parent;
    parent->children_.push_back(e);
    e->active_in_hierarchy_ = parent->active_in_hierarchy_;
  } else {
    scene_roots_.push_back(e);
    e->active_in_hierarchy_ = true;
  }
  return *e;
}

void Engine::RemoveRoot(Entity& e) {
  scene_roots_.erase(std::remove(scene_roots_.begin(), scene_roots_.end(), &e), scene_roots_.end());
  kept_roots_.erase(std::remove(kept_roots_.begin(), kept_roots_.end(), &e), kept_roots_.end());
}

void Engine::AddRoot(Entity& e) { scene_roots_.push_back(&e); }

// A delayed destroy counts in game time and keeps only the handle, so nothing happens if the
// entity is gone by then. It has no component, so the component-based cancel calls do not match
// it. Without a delay the entity lives on until FlushDestroyed near the end of the frame.
void Engine::Destroy(Entity& e, float delay) {
  if (delay > 0) {
    const EntityHandle h = e.handle();
    ScheduledCall call{h, nullptr, "", [this, h] {
                         if (Entity* target = Resolve(h)) Destroy(*target);
                       },
                       time_.time + delay, time_.frame, schedule_order_++};
    scheduled_.push_back(std::move(call));
    return;
  }
  // Keeps an entity from being queued twice when several callers destroy it in the same frame.
  if (e.destroy_pending_) return;
  e.destroy_pending_ = true;
  destroy_queue_.push_back(e.handle());
}

void Engine::MarkAttached(Entity& e) {
  e.detached_ = false;
  for (Entity* c : e.children()) MarkAttached(*c);
}

Entity* Engine::Instantiate(const TemplateRef& templ, Entity* parent) {
  return InstantiateAt(templ, nullptr, nullptr, parent);
}

Entity* Engine::Instantiate(const TemplateRef& templ, const Vec3& position, const Quat& rotation, Entity* parent) {
  return InstantiateAt(templ, &position, &rotation, parent);
}

Entity* Engine::InstantiateAt(const TemplateRef& templ, const Vec3* position, const Quat* rotation, Entity* parent) {
  if (!templ) {
    log::Error("Instantiate called with an empty template reference");
    return nullptr;
  }
  std::string error;
  Entity* e = loader_->BuildTemplate(templ, error);
  if (!e) {
    ReportContentError(error);
    return nullptr;
  }
  MarkAttached(*e);
  e->parent_ = parent;
  if (parent) parent->children_.push_back(e);
  else scene_roots_.push_back(e);
  // Placed before it is activated so its components see their pose when created.
  if (position) e->set_position(*position);
  if (rotation) e->set_rotation(*rotation);
  // The parent was assigned directly above, so the transform is marked stale here even when no
  // pose was given.
  e->MarkTransformDirty();
  const bool parent_active = parent ? parent->active_in_hierarchy_ : true;
  // OnCreated and OnEnabled run inside this call, before the caller receives the pointer.
  // OnFirstActive waits for the next RunFirstActives.
  if (e->active_self_ && parent_active) ActivateSubtree(*e);
  return e;
}

TemplateRef Engine::LoadTemplate(const std::string& path) {
  std::string error;
  TemplateRef t = loader_->LoadTemplate(path, error);
  if (!t) ReportContentError(error);
  return t;
}

static void Walk(Entity& e, const std::function<void(Entity&)>& fn, bool include_inactive) {
  // An inactive entity hides its whole subtree, so the walk stops here instead of testing each
  // child.
  if (!include_inactive && !e.active_in_hierarchy()) return;
  fn(e);
  for (std::size_t i = 0; i < e.children().size(); ++i) Walk(*e.children()[i], fn, include_inactive);
}

void Engine::ForEachEntity(const std::function<void(Entity&)>& fn, bool include_inactive) const {
  for (std::size_t i = 0; i < scene_roots_.size(); ++i) Walk(*scene_roots_[i], fn, include_inactive);
  for (std::size_t i = 0; i < kept_roots_.size(); ++i) Walk(*kept_roots_[i], fn, include_inactive);
}

// Returns the first match with parents before their children, and scene roots before kept roots.
// The walk has no early exit, so it visits the remaining entities even after a match.
Entity* Engine::FindEntity(std::string_view name) const {
  Entity* found = nullptr;
  ForEachEntity([&](Entity& e) {
    if (!found && e.name() == name) found = &e;
  });
  return found;
}

// ------------------------------------------------------------------ lifecycle

void Engine::CreateComponent(Component& c) {
  if (c.created_) return;
  // Set before any callback, so an activation triggered from inside OnCreated cannot create the
  // component a second time.
  c.created_ = true;
  if (c.class_info_->has_frame) {
    c.frame_slot_ = static_cast<int>(frame_list_.size());
    frame_list_.push_back(&c);
  }
  if (c.class_info_->has_physics_step) {
    c.physics_slot_ = static_cast<int>(physics_list_.size());
    physics_list_.push_back(&c);
  }
  // If OnCreated leads to the entity being freed, c is freed with it; only a handle taken
  // beforehand can tell.
  const EntityHandle owner = c.entity().handle();
  if (c.class_info_->instance_rule) c.class_info_->instance_rule(c, InstanceMoment::kCreate);
  c.OnCreated();
  if (!Alive(owner)) return;
  // A component that disabled itself or deactivated its entity during OnCreated does not go live,
  // and its OnEnabled waits for a later activation.
  if (c.enabled_ && c.entity().active_in_hierarchy_) SetComponentLive(c, true);
}

// The single place where a component's live state changes. The equality test makes OnEnabled and
// OnDisabled alternate, and the flag is written before the callbacks so that a nested request for
// the same state returns at once. The instance rule runs before OnEnabled but after OnDisabled.
void Engine::SetComponentLive(Component& c, bool live) {
  if (c.active_and_enabled_ == live) return;
  c.active_and_enabled_ = live;
  if (live) {
    QueueFirstActive(c);
    if (c.class_info_->instance_rule) c.class_info_->instance_rule(c, InstanceMoment::kEnable);
    c.OnEnabled();
  } else {
    c.OnDisabled();
    if (c.class_info_->instance_rule) c.class_info_->instance_rule(c, InstanceMoment::kDisable);
  }
}

void Engine::QueueFirstActive(Component& c) {
  if (c.started_ || c.start_queued_) return;
  c.start_queued_ = true;
  first_active_queue_.push_back(&c);
}

void Engine::RunFirstActives() {
  // The queue grows while it runs: a first-active call may create components.
  for (std::size_t i = 0; i < first_active_queue_.size(); ++i) {
    Component* c = first_active_queue_[i];
    if (!c) continue;
    // Cleared even when the component is skipped below, otherwise QueueFirstActive would refuse to
    // queue it when it goes live again.
    c->start_queued_ = false;
    if (!c->active_and_enabled_ || c->started_) continue;  // queued again when it goes live
    c->started_ = true;
    if (c->class_info_->instance_rule) c->class_info_->instance_rule(*c, InstanceMoment::kFirstActive);
    c->OnFirstActive();
  }
  first_active_queue_.clear();
}

void Engine::ActivateSubtree(Entity& e) {
  e.active_in_hierarchy_ = true;
  const EntityHandle h = e.handle();
  for (std::size_t i = 0; i < e.components_.size(); ++i) {
    // Checked before each component, because the previous one's callback may have destroyed or
    // deactivated this entity; the rest must then stay untouched.
    if (!Alive(h) || !e.active_in_hierarchy_) return;
    Component& c = *e.components_[i];
    if (!c.created_) CreateComponent(c);
    else if (c.enabled_) SetComponentLive(c, true);
  }
  const std::vector<Entity*> kids = e.children_;
  for (Entity* child : kids) {
    if (!Alive(h) || !e.active_in_hierarchy_) return;
    // An earlier callback may have moved this child to another parent or already activated it.
    if (child->parent_ == &e && child->active_self_ && !child->active_in_hierarchy_) ActivateSubtree(*child);
  }
}

void Engine::DeactivateSubtree(Entity& e) {
  e.active_in_hierarchy_ = false;
  // Sequences end before OnDisabled runs. Scheduled calls are not touched: RunScheduled tests only
  // that the owner is alive, so they still fire on an inactive entity.
  StopSequencesOf(e);
  for (std::size_t i = 0; i < e.components_.size(); ++i) {
    Component& c = *e.components_[i];
    if (c.active_and_enabled_) SetComponentLive(c, false);
  }
  const std::vector<Entity*> kids = e.children_;
  for (Entity* child : kids)
    if (child->parent_ == &e && child->active_in_hierarchy_) DeactivateSubtree(*child);
}

// Goes parent first, while FreeEntity later frees children first, so during these callbacks the
// whole subtree still exists. Components that were never created are passed over, but systems hear
// about each entity either way.
void Engine::CallDestroyed(Entity& e) {
  for (std::size_t i = 0; i < e.components().size(); ++i) {
    Component& c = *e.components()[i];
    if (!c.created()) continue;
    c.OnDestroyed();
    if (c.class_info().instance_rule) c.class_info().instance_rule(c, InstanceMoment::kDestroy);
  }
  WalkSystems([&](System& s) { s.EntityDestroyed(*this, e); });
  const std::vector<Entity*> kids = e.children();
  for (Entity* c : kids) CallDestroyed(*c);
}

// The order is disable, destroy callbacks, then free. Callbacks can themselves free the entity, so
// the handle is resolved again before each later stage.
void Engine::DestroyNow(Entity& e) {
  const EntityHandle h = e.handle();
  if (e.active_in_hierarchy_) DeactivateSubtree(e);
  if (!Alive(h)) return;
  CallDestroyed(e);
  if (Entity* still = Resolve(h)) FreeEntity(*still);
}

void Engine::FlushDestroyed() {
  // The queue may grow while it is walked, so entities destroyed from OnDestroyed go in the same
  // flush. A child queued together with its parent no longer resolves once the parent is gone and
  // is skipped.
  for (std::size_t i = 0; i < destroy_queue_.size(); ++i)
    if (Entity* e = Resolve(destroy_queue_[i])) DestroyNow(*e);
  destroy_queue_.clear();
}

void Engine::CompactLists() {
  if (!lists_dirty_) return;
  // Moves the remaining components forward in order and updates their stored index. A list of [A,
  // null, C] becomes [A, C], with C's slot going from 2 to 1. Must not run while either list is
  // being walked.
  auto compact = [](std::vector<Component*>& list, int Component::*slot) {
    std::size_t out = 0;
    for (Component* c : list)
      if (c) {
        c->*slot = static_cast<int>(out);
        list[out++] = c;
      }
    list.resize(out);
  };
  compact(frame_list_, &Component::frame_slot_);
  compact(physics_list_, &Component::physics_slot_);
  lists_dirty_ = false;
}

// ------------------------------------------------------------------ calls by name

bool Engine::Call(Component& c, std::string_view method, const Value& arg, bool log_missing) {
  const MethodInfo* m = c.class_info_ ? c.class_info_->FindMethod(method) : nullptr;
  if (!m) {
    if (log_missing)
      log::Error(c.class_info_ ? c.class_info_->name : "?", " on \"", c.entity().path(), "\" has no method \"",
                 method, "\"; register it in the class's Bind table");
    return false;
  }
  if (KindOf(arg) == m->arg) {  // nothing to convert, nothing to copy
    m->call(c, arg);
    return true;
  }
  Value converted;
  if (!ConvertValue(arg, m->arg, converted)) {
    log::Error(c.class_info_->name, ".", method, " takes ", ArgKindName(m->arg), ", not ",
               ArgKindName(KindOf(arg)));
    return false;
  }
  m->call(c, converted);
  return true;
}

void Engine::Schedule(Component& c, std::string_view method, float delay) {
  // Looked up now, so an unknown name is reported when it is scheduled rather than when it falls
  // due.
  const MethodInfo* info = c.class_info_ ? c.class_info_->FindMethod(method) : nullptr;
  if (!info) {
    log::Error(c.class_info_ ? c.class_info_->name : "?", " schedules \"", method,
               "\", which it does not have; register it in the class's Bind table");
    return;
  }
  scheduled_.push_back(ScheduledCall{c.entity().handle(), &c, info->name, {},
                                     time_.time + std::max(0.0f, delay), time_.frame, schedule_order_++});
}

void Engine::Schedule(Component& c, std::function<void()> fn, float delay) {
  // The method name stays empty, so cancelling by a method's name leaves this call alone while
  // CancelAllScheduled removes it.
  scheduled_.push_back(ScheduledCall{c.entity().handle(), &c, "", std::move(fn),
                                     time_.time + std::max(0.0f, delay), time_.frame, schedule_order_++});
}

void Engine::CancelScheduled(const Component& c, std::string_view method) {
  auto match = [&](const ScheduledCall& s) { return s.component == &c && s.method == method; };
  std::erase_if(scheduled_, match);
  // Calls already taken out by RunScheduled are blanked in place, since erasing them would shift
  // the list it is walking.
  if (running_scheduled_)
    for (auto& s : *running_scheduled_)
      if (match(s)) s = ScheduledCall{s.owner, nullptr, "", {}, s.due, s.made_in_frame, s.order};
}

void Engine::CancelAllScheduled(const Component& c) {
  auto match = [&](const ScheduledCall& s) { return s.component == &c; };
  std::erase_if(scheduled_, match);
  if (running_scheduled_)
    for (auto& s : *running_scheduled_)
      if (match(s)) s = ScheduledCall{s.owner, nullptr, "", {}, s.due, s.made_in_frame, s.order};
}

// Calls that RunScheduled has already taken out to run this frame no longer count as scheduled.
bool Engine::IsScheduled(const Component& c, std::string_view method) const {
  return std::any_of(scheduled_.begin(), scheduled_.end(),
                     [&](const ScheduledCall& s) { return s.component == &c && s.method == method && Alive(s.owner); });
}

void Engine::RunScheduled() {
  // Take what is due now, in due order (ties in the order they were made); calls made
  // while these run wait for a later frame, and a cancel during the run still holds.
  std::vector<ScheduledCall> due;
  // Borrows the buffer kept from the previous run to save an allocation; it is handed back empty
  // at the end.
  due.swap(due_scratch_);
  for (auto it = scheduled_.begin(); it != scheduled_.end();) {
    if (!Alive(it->owner)) {
      it = scheduled_.erase(it);
    } else if (it->made_in_frame < time_.frame && it->due <= time_.time + kTimeEpsilon) {
      // Both tests must pass. A 0 delay made in frame 10 is already due but waits for frame 11. A
      // call due at 1.5 runs when the summed time reads 1.49999995, because the tolerance absorbs
      // rounding.
      due.push_back(std::move(*it));
      it = scheduled_.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(due.begin(), due.end(), [](const ScheduledCall& a, const ScheduledCall& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  running_scheduled_ = &due;
  for (std::size_t i = 0; i < due.size(); ++i) {
    ScheduledCall& call = due[i];
    if (call.component == nullptr && call.method.empty() && !call.fn) continue;  // cancelled
    if (!Alive(call.owner)) continue;
    if (call.fn) call.fn();
    else Call(*call.component, call.method, {}, true);
  }
  running_scheduled_ = nullptr;
  due.clear();
  due_scratch_.swap(due);
}

SequenceId Engine::StartSequence(Component& c, Sequence seq) {
  // Takes the coroutine out of the Sequence; from here on the engine must destroy it. A return of
  // 0 means that nothing was started.
  auto handle = seq.Release();
  if (!handle) return 0;
  if (!c.entity().active_in_hierarchy()) {
    log::Warning(c.class_info_->name, " on \"", c.entity().path(), "\" starts a sequence while inactive; it does not run");
    handle.destroy();
    return 0;
  }
  const SequenceId id = next_sequence_++;
  // Listed before its first run, so the sequence can already be found and stopped while that run
  // is in progress.
  sequences_.push_back(RunningSequence{id, c.entity().handle(), &c, handle});
  ResumeSequence(handle);  // runs up to its first wait
  return id;
}

// Callers clear the handle in the list entry before passing it here, so RunSequences skips that
// entry and later erases it.
void Engine::StopHandle(coro::coroutine_handle<Sequence::promise_type> h) {
  // A running sequence (or one that started the running one) cannot be freed under
  // its own feet: it is marked and freed when it next suspends.
  if (std::find(running_sequences_.begin(), running_sequences_.end(), h) != running_sequences_.end())
    stopped_while_running_.push_back(h);
  else
    h.destroy();
}

void Engine::ResumeSequence(coro::coroutine_handle<Sequence::promise_type> h) {
  // Works as a stack: a running sequence may start another, and then both are on it and neither
  // may be freed.
  running_sequences_.push_back(h);
  h.resume();
  running_sequences_.pop_back();
  auto mark = std::find(stopped_while_running_.begin(), stopped_while_running_.end(), h);
  const bool stopped = mark != stopped_while_running_.end();
  if (stopped) stopped_while_running_.erase(mark);
  // A sequence stopped while it ran (it deactivated its own entity, say) is freed only
  // now that it is suspended again.
  if (stopped || h.done()) {
    // Blanks the list entry before the coroutine is freed, so no entry keeps a dangling handle.
    for (auto& s : sequences_)
      if (s.handle == h) s.handle = {};
    h.destroy();
  }
}

void Engine::StopSequence(const Component& c, SequenceId id) {
  for (auto& s : sequences_)
    if (s.id == id && s.component == &c && s.handle) {
      StopHandle(std::exchange(s.handle, {}));
    }
}

void Engine::StopSequences(const Component& c) {
  for (auto& s : sequences_)
    if (s.component == &c && s.handle) {
      StopHandle(std::exchange(s.handle, {}));
    }
}

void Engine::StopSequencesOf(const Entity& e) {
  for (auto& s : sequences_)
    if (s.owner == e.handle() && s.handle) {
      StopHandle(std::exchange(s.handle, {}));
    }
}

void Engine::RunSequences() {
  // A resumed sequence may start others, which appends to this list and can move it; hence the
  // index and the copied handle.
  for (std::size_t i = 0; i < sequences_.size(); ++i) {
    auto h = sequences_[i].handle;
    if (!h) continue;
    if (!Alive(sequences_[i].owner)) {
      h.destroy();
      sequences_[i].handle = {};
      continue;
    }
    auto& p = h.promise();
    // Both the frame and the time condition must be met: a sequence with resume_after_frame 7
    // resumes in frame 8 at the earliest, and later if resume_at has not been reached.
    if (time_.frame <= p.resume_after_frame || time_.time + kTimeEpsilon < p.resume_at) continue;
    ResumeSequence(h);
  }
  std::erase_if(sequences_, [](const RunningSequence& s) { return !s.handle; });
}

void Engine::QueueTriggerContact(EntityHandle trigger, EntityHandle other) {
  trigger_contacts_.emplace_back(trigger, other);
}

// ------------------------------------------------------------------ frame

void Engine::RunPhysics() {
  // While the game is paused no steps run, and queued trigger contacts stay queued too.
  if (time_.scale <= 0) return;
  // Unused time carries over. With a fixed_delta of 0.02, a frame of 0.05 runs two steps and
  // leaves 0.01 for the next frame.
  physics_accumulator_ += time_.delta;
  const float frame_delta = time_.delta;
  int steps = 0;
  while (physics_accumulator_ + kTimeEpsilon >= time_.fixed_delta && steps < kMaxPhysicsStepsPerFrame) {
    physics_accumulator_ -= time_.fixed_delta;
    ++steps;
    // Physics callbacks see the step length as time().delta; the frame's own value is put back
    // after the loop.
    time_.delta = time_.fixed_delta;
    const std::size_t n = physics_list_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = physics_list_[i];
      if (c && c->active_and_enabled_ && c->started_) c->OnPhysicsStep();
    }
    WalkSystems([&](System& s) { s.PhysicsStep(*this, time_.fixed_delta); });
    // Contacts are delivered after the step, to both sides.
    std::vector<std::pair<EntityHandle, EntityHandle>> contacts;
    contacts.swap(contacts_scratch_);
    // Contacts queued while these are being delivered land in the emptied list and wait for the
    // next step.
    contacts.swap(trigger_contacts_);
    for (const auto& [a, b] : contacts) {
      for (int side = 0; side < 2; ++side) {
        Entity* self = Resolve(side == 0 ? a : b);
        Entity* other = Resolve(side == 0 ? b : a);
        if (!self || !other || !self->active_in_hierarchy()) continue;
        for (std::size_t k = 0; k < self->components().size(); ++k) {
          Component& c = *self->components()[k];
          // Only creation is tested, so disabled components on an active entity receive contacts
          // too. The other entity is resolved again each time because a previous callback may have
          // freed it.
          if (c.created() && Resolve(side == 0 ? b : a)) c.OnTriggerContact(*other);
        }
      }
    }
    contacts.clear();
    contacts_scratch_.swap(contacts);
  }
  // With a fixed_delta of 0.02, a one-second frame runs 8 steps, or 0.16 seconds, and gives up the
  // other 0.84 instead of slowing the following frames as well.
  if (steps == kMaxPhysicsStepsPerFrame) physics_accumulator_ = 0;  // a long stall: drop the backlog
  time_.delta = frame_delta;
}

void Engine::RunFrameCalls() {
  // Components made during this loop start next frame; the list may grow meanwhile.
  const std::size_t n = frame_list_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = frame_list_[i];
    if (c && c->active_and_enabled_ && c->started_) c->OnFrame();
  }
}

void Engine::Step(float unscaled_delta) {
  ++time_.frame;
  time_.unscaled_delta = unscaled_delta;
  time_.unscaled_time += unscaled_delta;
  // The scale affects only time and delta; the unscaled values keep advancing during a pause.
  time_.delta = unscaled_delta * time_.scale;
  time_.time += time_.delta;

  InputFrame frame;
  if (input_source_) input_source_->Poll(frame, time_.frame, time_.unscaled_time, screen_size_);
  input_->Begin(frame, screen_size_);

  // Scene changes come first, so the whole frame runs in one scene. The pending scene is applied
  // after the async one and therefore wins if both are ready.
  AdvanceAsync();
  ApplyPendingScene();
  RunFirstActives();

  WalkSystems([&](System& s) { s.PreFrame(*this); });

  RunScheduled();
  RunSequences();
  // Repeated after each stage that may create components, so their OnFirstActive comes before the
  // next stage, and a component made by a scheduled call can get its physics step and OnFrame in
  // this same frame.
  RunFirstActives();
  RunPhysics();
  RunFirstActives();
  RunFrameCalls();
  WalkSystems([&](System& s) { s.AfterFrame(*this); });
  // Runs after all gameplay calls, so pointers to entities destroyed this frame stay usable until
  // here, and before Render, so they are no longer drawn. CompactLists then removes the gaps this
  // leaves.
  FlushDestroyed();
  CompactLists();
  WalkSystems([&](System& s) { s.Render(*this); });
  retired_services_.clear();
}

// ------------------------------------------------------------------ scenes

const std::string& Engine::SceneFileOf(const std::string& name) const {
  auto it = scene_aliases_.find(name);
  // Aliases are followed one level only; an unknown name is taken as the file name itself.
  return it == scene_aliases_.end() ? name : it->second;
}

// Only remembers the name. The swap happens in ApplyPendingScene, outside gameplay callbacks, and
// a later request replaces an earlier one.
void Engine::LoadScene(const std::string& name) { pending_scene_ = SceneFileOf(name); }

void Engine::LoadScene(int list_position) {
  if (list_position < 0 || list_position >= static_cast<int>(scene_list_.size())) {
    ReportContentError("scene list position " + std::to_string(list_position) +
                       " does not exist; assets/scenes/scene_list.json has " + std::to_string(scene_list_.size()) +
                       " scenes");
    return;
  }
  pending_scene_ = scene_list_[static_cast<std::size_t>(list_position)];
}

std::shared_ptr<AsyncLoad> Engine::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<AsyncLoad>();
  op->scene_ = SceneFileOf(name);
  std::string error;
  auto build = loader_->BeginScene(op->scene_, error);
  if (!build) {
    // A failed start still returns an operation, already marked done and failed, so callers can
    // poll it without testing for null.
    op->failed_ = true;
    op->done_ = true;
    ReportContentError(error);
    return op;
  }
  pending_async_ = std::make_unique<PendingAsync>();
  pending_async_->op = op;
  pending_async_->build = std::move(build);
  return op;
}

void Engine::AdvanceAsync() {
  if (!pending_async_) return;
  PendingAsync& p = *pending_async_;
  if (!p.built) {
    // Build part of the scene this frame; the swap waits for the next frame so that
    // the last progress value is seen once.
    p.built = p.build->Step(config_.async_entities_per_frame);
    // Build progress fills only the first 0.9: a half-built scene reports 0.45, and 1 is set when
    // the swap takes place.
    p.op->progress_ = std::min(0.9f, p.build->progress() * 0.9f);
    return;
  }
  std::vector<Entity*> roots;
  std::string error;
  auto op = p.op;
  const bool ok = p.build->Finish(roots, error);
  // Cleared before the swap, so a load started from a callback of the new scene is not thrown
  // away. This invalidates p, which is why op was copied.
  pending_async_.reset();
  if (!ok) {
    op->failed_ = true;
    op->done_ = true;
    ReportContentError(error);
    return;
  }
  op->progress_ = 1;
  op->done_ = true;
  UnloadScene();
  AttachBuiltScene(std::move(roots), op->scene_);
}

void Engine::ApplyPendingScene() {
  if (pending_scene_.empty()) return;
  // The name is emptied before loading, so a LoadScene call made by the new scene's callbacks
  // survives for the next frame.
  ReplaceSceneNow(std::exchange(pending_scene_, {}));
}

bool Engine::LoadFirstScene(const std::string& name_or_alias) { return ReplaceSceneNow(SceneFileOf(name_or_alias)); }

bool Engine::ReplaceSceneNow(const std::string& name) {
  // Built first, without callbacks, so a broken file leaves the current scene playing.
  std::vector<Entity*> roots;
  std::string error;
  if (!loader_->BuildScene(name, roots, error)) {
    ReportContentError(error);
    return false;
  }
  UnloadScene();
  AttachBuiltScene(std::move(roots), name);
  return true;
}

// Destroys scene roots only; those in kept_roots_ carry over into the next scene.
void Engine::UnloadScene() {
  for (Entity* r : std::vector<Entity*>(scene_roots_))
    if (Resolve(r->handle())) DestroyNow(*r);
  scene_roots_.clear();
}

void Engine::AttachBuiltScene(std::vector<Entity*> roots, const std::string& name) {
  scene_name_ = name;
  // All roots are listed before the first one is activated, so a walk made from OnCreated can
  // already reach roots later in the file.
  for (Entity* r : roots) {
    MarkAttached(*r);
    scene_roots_.push_back(r);
  }
  // Creation runs in file order, parent first.
  for (Entity* r : roots) {
    const EntityHandle h = r->handle();
    // An earlier root's callbacks may have destroyed, activated or reparented this one, so its
    // state is checked again here.
    if (Alive(h) && r->active_self_ && !r->active_in_hierarchy_ && r->parent_ == nullptr) ActivateSubtree(*r);
  }
  // Systems hear of the scene after OnCreated and OnEnabled have run, but before OnFirstActive,
  // which waits for RunFirstActives in Step.
  WalkSystems([&](System& s) { s.SceneLoaded(*this, name); });
  // The parsed files of the templates the scene only placed (its districts, buildings and
  // screens, a few megabytes of parsed JSON) are not needed once it is built.
  loader_->ForgetUnheldTemplates();
}

}  // namespace vantage
