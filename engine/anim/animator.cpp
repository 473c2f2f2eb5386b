/*
 * Runs a controller's state machines for one entity and poses its parts. The controller is shared
 * and read-only, so parameter values, state times and fades live here; Ready builds them and must
 * succeed before they are used. Setters and Play change that state between steps. Advance then
 * moves each layer's clock, takes at most one transition per layer, samples it and mixes it over
 * the layers before it, applies the pose and sends the clip events last.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"

namespace vantage {

namespace {

// The base layer's channels are all covered by the rest pose, so an override mixes with
// whatever lies underneath by `f`.
void OverrideInto(const Pose& layer, float weight, Pose& pose) {
  // Cover scales the weight per channel: at weight 0.5 a fully covered position moves halfway to
  // the layer's, and one with cover 0 keeps what the layers below gave it.
  for (std::size_t i = 0; i < pose.size() && i < layer.size(); ++i) {
    const PartPose& l = layer[i];
    PartPose& p = pose[i];
    if (const float f = weight * l.position_cover; f > 0) p.position = glm::mix(p.position, l.position, f);
    if (const float f = weight * l.rotation_cover; f > 0) p.rotation = glm::slerp(p.rotation, l.rotation, f);
    if (const float f = weight * l.scale_cover; f > 0) p.scale = glm::mix(p.scale, l.scale, f);
  }
}

// A rest scale near zero gives 1, which leaves the scale unchanged instead of dividing by almost
// nothing.
float Ratio(float a, float b) { return std::fabs(b) > 1e-6f ? a / b : 1.0f; }

void AddInto(const Pose& layer, float weight, const RigBinding& rest, Pose& pose) {
  for (std::size_t i = 0; i < pose.size() && i < layer.size(); ++i) {
    const PartPose& l = layer[i];
    const PartPose& r = rest.rest(i);
    PartPose& p = pose[i];
    if (const float f = weight * l.position_cover; f > 0) p.position += (l.position - r.position) * f;
    if (const float f = weight * l.rotation_cover; f > 0)
      p.rotation = glm::normalize(p.rotation * glm::slerp(QuatIdentity(), glm::inverse(r.rotation) * l.rotation, f));
    if (const float f = weight * l.scale_cover; f > 0) {
      const Vec3 ratio(Ratio(l.scale.x, r.scale.x), Ratio(l.scale.y, r.scale.y), Ratio(l.scale.z, r.scale.z));
      p.scale *= glm::mix(Vec3(1), ratio, f);
    }
  }
}

}  // namespace

void Animator::Bind(ClassBuilder<Animator>& c) {
  c.Field("controller", &Animator::controller);
  c.Field("speed", &Animator::speed);
  c.Method("SetTrigger", &Animator::SetTrigger);
  c.Method("ResetTrigger", &Animator::ResetTrigger);
  c.Method("Play", &Animator::PlayState);
}

// Clearing ready_for_ forces a rebuild even for the controller already in use, so parameters and
// states go back to their initial values.
void Animator::SetController(std::shared_ptr<const AnimController> c) {
  controller.controller = std::move(c);
  ready_for_ = nullptr;
  Ready();
}

std::string Animator::Describe() const {
  std::string s = "animator on \"" + entity().path() + "\"";
  if (controller.controller) s += " (" + controller.controller->file + ")";
  return s;
}

// The key decides what counts as the same problem. Calls made every frame with one wrong name thus
// log a single line.
void Animator::ReportOnce(const std::string& key, const std::string& message) {
  if (reported_.insert(key).second) log::Error(Describe(), ": ", message);
}

// Builds the runtime state the first time a controller is seen. `controller` is also a content
// field and can change without SetController, so callers come through here and the pointer
// comparison catches the change. Resetting the binding makes the next Advance look up the parts
// for the new rig.
bool Animator::Ready() {
  const AnimController* c = controller.controller.get();
  if (!c) return false;
  if (ready_for_ == c) return true;
  ready_for_ = c;
  params_.clear();
  for (const AnimParam& p : c->params) params_.push_back(p.initial);
  layers_.assign(c->layers.size(), LayerState{});
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    layers_[i].state = c->layers[i].default_state;
    layers_[i].weight = c->layers[i].weight;
    layers_[i].output.assign(c->rig.size(), PartPose{});
    layers_[i].frozen.reserve(c->rig.size());  // a fade caught mid-fade copies the pose into it
  }
  binding_.Reset();
  return true;
}

// Returns the index into params_, or -1 after a report when there is no controller, no such
// parameter or one of another type. The setters then do nothing and the getters return false or 0.
int Animator::Param(std::string_view name, AnimParamType type, const char* call) {
  if (!Ready()) {
    ReportOnce("no-controller", std::string(call) + "(\"" + std::string(name) + "\"): no controller is set");
    return -1;
  }
  const int index = controller.controller->FindParam(name);
  if (index < 0) {
    ReportOnce("param:" + std::string(name),
               std::string(call) + ": no parameter \"" + std::string(name) + "\"; declare it in \"parameters\"");
    return -1;
  }
  const AnimParamType have = controller.controller->params[static_cast<std::size_t>(index)].type;
  if (have != type) {
    ReportOnce("kind:" + std::string(name) + call, std::string(call) + ": parameter \"" + std::string(name) +
                                                       "\" is of kind " + AnimParamTypeName(have) + ", not " +
                                                       AnimParamTypeName(type));
    return -1;
  }
  return index;
}

void Animator::SetTrigger(const std::string& name) {
  if (int i = Param(name, AnimParamType::Trigger, "SetTrigger"); i >= 0) params_[static_cast<std::size_t>(i)].b = true;
}
void Animator::ResetTrigger(const std::string& name) {
  if (int i = Param(name, AnimParamType::Trigger, "ResetTrigger"); i >= 0)
    params_[static_cast<std::size_t>(i)].b = false;
}
void Animator::SetBool(const std::string& name, bool value) {
  if (int i = Param(name, AnimParamType::Bool, "SetBool"); i >= 0) params_[static_cast<std::size_t>(i)].b = value;
}
void Animator::SetInteger(const std::string& name, int value) {
  if (int i = Param(name, AnimParamType::Int, "SetInteger"); i >= 0) params_[static_cast<std::size_t>(i)].i = value;
}
void Animator::SetFloat(const std::string& name, float value) {
  // Refused before it is stored, since a NaN would make both Greater and Less conditions fail for
  // as long as it stayed.
  if (!std::isfinite(value)) {
    ReportOnce("nan:" + name, "SetFloat(\"" + name + "\"): the value must be a finite number");
    return;
  }
  if (int i = Param(name, AnimParamType::Float, "SetFloat"); i >= 0) params_[static_cast<std::size_t>(i)].f = value;
}
bool Animator::GetTrigger(const std::string& name) {
  const int i = Param(name, AnimParamType::Trigger, "GetTrigger");
  return i >= 0 && params_[static_cast<std::size_t>(i)].b;
}
bool Animator::GetBool(const std::string& name) {
  const int i = Param(name, AnimParamType::Bool, "GetBool");
  return i >= 0 && params_[static_cast<std::size_t>(i)].b;
}
int Animator::GetInteger(const std::string& name) {
  const int i = Param(name, AnimParamType::Int, "GetInteger");
  return i >= 0 ? params_[static_cast<std::size_t>(i)].i : 0;
}
float Animator::GetFloat(const std::string& name) {
  const int i = Param(name, AnimParamType::Float, "GetFloat");
  return i >= 0 ? params_[static_cast<std::size_t>(i)].f : 0.0f;
}
bool Animator::HasParameter(std::string_view name) const {
  return controller.controller && controller.controller->FindParam(name) >= 0;
}

int Animator::layer_count() const {
  return controller.controller ? static_cast<int>(controller.controller->layers.size()) : 0;
}

// The pointer goes into layers_, so don't hold it across a controller change, which refills that
// vector.
Animator::LayerState* Animator::Layer(int layer, const char* call) {
  if (!Ready()) {
    ReportOnce("no-controller", std::string(call) + ": no controller is set");
    return nullptr;
  }
  if (layer < 0 || layer >= static_cast<int>(layers_.size())) {
    ReportOnce(std::string("layer:") + call + std::to_string(layer),
               std::string(call) + ": no layer " + std::to_string(layer) + " (the controller has " +
                   std::to_string(layers_.size()) + ")");
    return nullptr;
  }
  return &layers_[static_cast<std::size_t>(layer)];
}

int Animator::FindLayer(std::string_view name) const {
  if (!controller.controller) return -1;
  const auto& layers = controller.controller->layers;
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == name) return static_cast<int>(i);
  return -1;
}

void Animator::SetLayerWeight(int layer, float weight) {
  LayerState* ls = Layer(layer, "SetLayerWeight");
  if (!ls) return;
  // Advance mixes layer 0 at weight 1 whatever is stored, so a different value is reported and
  // dropped.
  if (layer == 0) {
    if (weight != 1) ReportOnce("base-weight", "SetLayerWeight: the base layer's weight is always 1");
    return;
  }
  // 1.5 becomes 1 and -0.2 becomes 0; a weight that isn't finite counts as 0.
  ls->weight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

float Animator::GetLayerWeight(int layer) {
  LayerState* ls = Layer(layer, "GetLayerWeight");
  return ls ? (layer == 0 ? 1.0f : ls->weight) : 0.0f;
}

std::string Animator::CurrentState(int layer) {
  LayerState* ls = Layer(layer, "CurrentState");
  if (!ls) return "";
  return controller.controller->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(ls->state)].name;
}

bool Animator::IsInState(std::string_view state, int layer) { return CurrentState(layer) == state; }

bool Animator::IsInTransition(int layer) {
  LayerState* ls = Layer(layer, "IsInTransition");
  return ls && ls->fading;
}

float Animator::NormalizedTime(int layer) {
  LayerState* ls = Layer(layer, "NormalizedTime");
  if (!ls) return 0;
  const AnimState& s =
      controller.controller->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(ls->state)];
  // An empty state has nothing to play through: it reads as finished.
  if (!s.clip) return 1;
  // Whole loops plus the fraction of the current one: two loops and 0.3 s into a 1.2 s clip read
  // as 2.25.
  return static_cast<float>(ls->loops) + ls->time / s.clip->length;
}

// A cut to the state, then a jump forward from time 0: 0.25 in a 2 s clip starts at 0.5 s. Events
// in the skipped part are not sent, because nothing collects them here. The pose changes with the
// next Advance.
bool Animator::Play(const std::string& state, int layer, float normalized_time) {
  if (!CrossFade(state, 0, layer)) return false;
  LayerState& ls = layers_[static_cast<std::size_t>(layer)];
  const AnimState& s =
      controller.controller->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(ls.state)];
  if (s.clip && normalized_time > 0) AdvanceClipTime(*s.clip, s.loop, ls.time, ls.loops, normalized_time * s.clip->length);
  return true;
}

// Naming the current state restarts it. A negative time counts as 0 and cuts.
bool Animator::CrossFade(const std::string& state, float seconds, int layer) {
  LayerState* ls = Layer(layer, "Play");
  if (!ls) return false;
  const int index = controller.controller->layers[static_cast<std::size_t>(layer)].FindState(state);
  if (index < 0) {
    ReportOnce("state:" + state, "Play: layer " + std::to_string(layer) + " has no state \"" + state + "\"");
    return false;
  }
  StartState(*ls, index, std::max(seconds, 0.0f));
  return true;
}

// Makes `state` current at once, even when a fade begins; the outgoing side lives on in the from_
// fields or in `frozen`. Those must be saved before state, time and loops are overwritten at the
// end. During a fade CurrentState, NormalizedTime and exit times therefore refer to the state
// being faded in.
void Animator::StartState(LayerState& ls, int state, float duration) {
  if (duration <= 0) {
    ls.fading = false;
  } else {
    if (ls.fading) {
      // Fading again mid-fade: start from the blend as it was last shown, not from
      // either end of it, so the pose does not jump.
      ls.frozen = ls.output;
      ls.from_frozen = true;
    } else {
      ls.from_frozen = false;
      ls.from_state = ls.state;
      ls.from_time = ls.time;
      ls.from_loops = ls.loops;
    }
    ls.fading = true;
    ls.fade_elapsed = 0;
    ls.fade_duration = duration;
  }
  ls.state = state;
  ls.time = 0;
  ls.loops = 0;
}

// The exit time and every condition must hold; with neither, the transition holds at once. An exit
// time of 0.75 on a 2 s clip is reached at 1.5 s. An empty state counts as 1, so an exit time up
// to 1 passes immediately. Triggers are just read here; Advance clears them once the transition is
// taken.
bool Animator::TransitionHolds(const AnimLayer& layer, const AnimTransition& t, const LayerState& ls) const {
  if (t.exit_time >= 0) {
    const AnimState& s = layer.states[static_cast<std::size_t>(ls.state)];
    const float normalized = s.clip ? static_cast<float>(ls.loops) + ls.time / s.clip->length : 1.0f;
    if (normalized < t.exit_time) return false;
  }
  for (const AnimCondition& c : t.conditions) {
    const AnimParamValue& v = params_[static_cast<std::size_t>(c.param)];
    const AnimParamType type = controller.controller->params[static_cast<std::size_t>(c.param)].type;
    bool holds = false;
    // The parameter's type picks which member of the value is compared: Equals and NotEquals read
    // a bool or else an int, Greater and Less an int or else a float.
    switch (c.op) {
      case AnimConditionOp::TriggerSet: holds = v.b; break;
      case AnimConditionOp::Equals: holds = type == AnimParamType::Bool ? v.b == c.value.b : v.i == c.value.i; break;
      case AnimConditionOp::NotEquals: holds = type == AnimParamType::Bool ? v.b != c.value.b : v.i != c.value.i; break;
      case AnimConditionOp::Greater: holds = type == AnimParamType::Int ? v.i > c.value.i : v.f > c.value.f; break;
      case AnimConditionOp::Less: holds = type == AnimParamType::Int ? v.i < c.value.i : v.f < c.value.f; break;
    }
    if (!holds) return false;
  }
  return true;
}

// Leaves the layer's pose in ls.output, which StartState also copies when a fade is interrupted.
// Coverage is cleared first so that channels no clip track writes count as uncovered and let the
// lower layers through.
void Animator::SampleLayer(std::size_t index, LayerState& ls) {
  const AnimLayer& layer = controller.controller->layers[index];
  const AnimState& s = layer.states[static_cast<std::size_t>(ls.state)];
  const std::size_t n = controller.controller->rig.size();
  ls.output.resize(n);
  ClearCoverage(ls.output);
  if (!ls.fading) {
    if (s.clip) SampleClip(*s.clip, s.slots, ls.time, ls.output);
    return;
  }
  // A frozen start stands still for the whole fade; otherwise the outgoing clip is sampled at its
  // own moving time.
  if (ls.from_frozen) {
    scratch_a_ = ls.frozen;
  } else {
    scratch_a_.resize(n);
    ClearCoverage(scratch_a_);
    const AnimState& from = layer.states[static_cast<std::size_t>(ls.from_state)];
    if (from.clip) SampleClip(*from.clip, from.slots, ls.from_time, scratch_a_);
  }
  scratch_b_.resize(n);
  ClearCoverage(scratch_b_);
  if (s.clip) SampleClip(*s.clip, s.slots, ls.time, scratch_b_);
  // 0.1 s into a 0.4 s fade gives 0.25. StartState turns durations of 0 or less into cuts, so
  // there is no division by zero here.
  BlendPoses(scratch_a_, scratch_b_, std::clamp(ls.fade_elapsed / ls.fade_duration, 0.0f, 1.0f), ls.output);
}

// One step: clocks, transitions, sampling and mixing for each layer in order, then the pose, then
// the events. With a delta of 0 the clocks stand still, but transitions are still checked and the
// pose is written.
void Animator::Advance(float delta) {
  if (!Ready()) return;
  // Event receivers may replace the controller; its clips must outlive this step.
  const std::shared_ptr<const AnimController> keep = controller.controller;
  const AnimController& c = *keep;
  if (!binding_.bound()) {
    std::vector<std::string> missing;
    binding_.Bind(entity(), c.rig, missing);
    for (const std::string& path : missing)
      log::Warning(Describe(), ": no part \"", path, "\" below the entity; its tracks are skipped");
  }
  // Written as a negated test so that NaN is caught along with negative speeds.
  if (!(speed >= 0)) ReportOnce("speed", "speed must be 0 or more; it stands still until then");
  const float dt = speed >= 0 ? delta * speed : 0.0f;
  events_.clear();
  // Starts from the rest pose each step, so nothing of the last frame's pose builds up and parts
  // no layer covers return to rest.
  binding_.RestPose(c.rig, pose_);
  for (std::size_t li = 0; li < layers_.size(); ++li) {
    const AnimLayer& layer = c.layers[li];
    LayerState& ls = layers_[li];
    {
      const AnimState& s = layer.states[static_cast<std::size_t>(ls.state)];
      if (s.clip) {
        const float advance = dt * s.speed;
        // Must run before AdvanceClipTime, since it needs the time from before the move to find
        // the events in between.
        CollectPassedEvents(*s.clip, s.loop, ls.time, advance, events_);
        AdvanceClipTime(*s.clip, s.loop, ls.time, ls.loops, advance);
      }
      if (ls.fading) {
        const AnimState& from = layer.states[static_cast<std::size_t>(ls.from_state)];
        // The outgoing clip keeps playing through the fade, but its events are not collected; just
        // the current state sends them.
        if (!ls.from_frozen && from.clip) AdvanceClipTime(*from.clip, from.loop, ls.from_time, ls.from_loops, dt * from.speed);
        ls.fade_elapsed += dt;
        // Ends the fade before transitions are checked, so one that the fade held back may be
        // taken in this same step.
        if (ls.fade_elapsed >= ls.fade_duration) ls.fading = false;
      }
    }
    const AnimTransition* take = nullptr;
    for (int id : layer.any_state_transitions) {
      const AnimTransition& t = layer.transitions[static_cast<std::size_t>(id)];
      // While fading, a transition into the current state is skipped; otherwise a condition that
      // stays true would restart the state and its fade every step.
      if (t.to == ls.state && (!t.to_self || ls.fading)) continue;
      if (TransitionHolds(layer, t, ls)) {
        take = &t;
        break;
      }
    }
    // The current state's own transitions come second, and in both lists the first one that holds
    // wins.
    if (!take)
      for (int id : layer.states[static_cast<std::size_t>(ls.state)].transitions) {
        const AnimTransition& t = layer.transitions[static_cast<std::size_t>(id)];
        if (t.to == ls.state && ls.fading) continue;
        if (TransitionHolds(layer, t, ls)) {
          take = &t;
          break;
        }
      }
    if (take) {
      // Triggers of the transition taken are used up; those of other transitions stay set.
      // Parameters are shared by the layers, so a later layer waiting on the same trigger finds it
      // already cleared in this step.
      for (const AnimCondition& cond : take->conditions)
        if (cond.op == AnimConditionOp::TriggerSet) params_[static_cast<std::size_t>(cond.param)].b = false;
      StartState(ls, take->to, take->duration);
    }
    // Sampled after the transition, so a cut shows the new state at time 0 in this frame, and a
    // new fade starts at fraction 0 with the outgoing pose.
    SampleLayer(li, ls);
    if (li == 0 || layer.blend == LayerBlend::Override) OverrideInto(ls.output, li == 0 ? 1.0f : ls.weight, pose_);
    else AddInto(ls.output, ls.weight, binding_, pose_);
  }
  // Applied before the events go out, so receivers find the parts in this frame's pose.
  binding_.Apply(pose_);
  for (const AnimEvent* e : events_) {
    // Checked before each event: once a receiver switches the animator off, the remaining events
    // of this step are dropped.
    if (!active_and_enabled()) break;
    if (!entity().SendMessage(e->method, e->arg))
      ReportOnce("event:" + e->method, "animation event \"" + e->method +
                                           "\" has no receiver: no component on the entity has a method of that name");
  }
}

}  // namespace vantage
