/*
 * Forwards a component's requests for time, scheduling, sequences and calls by name to the engine
 * that owns its entity, passing the component along so the engine knows whose they are. All of
 * this goes through entity_, which must be set first.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"

namespace vantage {

Engine& Component::engine() const { return entity_->engine(); }
const Time& Component::time() const { return entity_->engine().time(); }

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before creation only the flag changes; Engine::CreateComponent reads it after OnCreated and
  // makes the component live then.
  if (!created_) return;
  const bool live = enabled && entity_->active_in_hierarchy();
  engine().SetComponentLive(*this, live);
}

void Component::Schedule(std::string_view method, float delay_seconds) {
  engine().Schedule(*this, method, delay_seconds);
}
void Component::CancelScheduled(std::string_view method) { engine().CancelScheduled(*this, method); }
void Component::CancelAllScheduled() { engine().CancelAllScheduled(*this); }
bool Component::IsScheduled(std::string_view method) const { return engine().IsScheduled(*this, method); }

SequenceId Component::StartSequence(Sequence sequence) { return engine().StartSequence(*this, std::move(sequence)); }
void Component::StopSequence(SequenceId id) { engine().StopSequence(*this, id); }
void Component::StopAllSequences() { engine().StopSequences(*this); }

bool Component::CallMethod(std::string_view method, const Value& arg) {
  return engine().Call(*this, method, arg, true);
}

}  // namespace vantage
