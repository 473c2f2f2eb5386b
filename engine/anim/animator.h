#pragma once
// The animator: runs a state machine from an animator file on its entity's rig.
//
// Contract:
// - Parameters are set by name at any time once a controller is set (before the first
//   frame too); an unknown name or a call of the wrong kind is logged once and ignored.
// - Each animation step (after per-frame calls and tweens), every layer, in order:
//   playback moves on by frame time x speed x state speed; events of the state the layer
//   plays are collected; then the first transition that holds is taken (transitions from
//   any state first, then the current state's own, each in file order). Taking it
//   consumes the triggers it tested; a trigger that no transition takes stays set until
//   taken or reset. Then the pose is written and the events are sent, each only while
//   the animator is still active and enabled.
// - A transition holds when all its conditions hold and, with an exit time, the state
//   has played that fraction of its clip (1.0: once through). While a layer cross-fades
//   into a state, no transition restarts that same state; any-state transitions with
//   "to_self": false never restart it.
// - Pose: the base layer starts from the rest pose (each part's local transform when it
//   was first found) for every channel some clip of the controller animates; states that
//   leave a channel alone put it back to rest. Later layers override by their weight, or
//   add their difference from the rest pose ("additive"), only where their current
//   clips have keys. Channels that no clip animates are never written.
// - A disabled animator (or one on an inactive entity) stands still: its pose stays as
//   it is, time does not move, no events fire, triggers wait. Enabling it again resumes
//   where it stopped. At time scale 0 time does not move either, but parameters still
//   take transitions (a cross-fade then waits at its start).
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim_library.h"
#include "engine/anim/anim_system.h"

namespace vantage {

class Animator : public AnimatedComponent {
 public:
  static void Bind(ClassBuilder<Animator>& c);

  // Content fields.
  AnimControllerRef controller;
  float speed = 1;  // playback speed of every layer, 0 or more

  // Replaces the state machine; parameters and layers start over from its defaults.
  void SetController(std::shared_ptr<const AnimController> controller);
  const AnimController* controller_data() const { return controller.controller.get(); }

  // --- parameters ---
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  void SetBool(const std::string& name, bool value);
  void SetInteger(const std::string& name, int value);
  void SetFloat(const std::string& name, float value);
  bool GetTrigger(const std::string& name);  // set and not yet consumed
  bool GetBool(const std::string& name);
  int GetInteger(const std::string& name);
  float GetFloat(const std::string& name);
  bool HasParameter(std::string_view name) const;

  // --- layers ---
  int layer_count() const;
  // Layer 0's weight is always 1; others are clamped to 0..1.
  void SetLayerWeight(int layer, float weight);
  float GetLayerWeight(int layer);
  int FindLayer(std::string_view name) const;

  // --- states ---
  // Name of the state a layer plays (or cross-fades into); "" without a controller.
  std::string CurrentState(int layer = 0);
  bool IsInState(std::string_view state, int layer = 0);
  bool IsInTransition(int layer = 0);
  // Time in the current state as a fraction of its clip: 1.5 is halfway through the
  // second pass of a looping clip.
  float NormalizedTime(int layer = 0);
  // Jumps to `state` at once, without a cross-fade; false (and a log line) when the
  // layer has no such state.
  bool Play(const std::string& state, int layer = 0, float normalized_time = 0);
  bool CrossFade(const std::string& state, float seconds, int layer = 0);
  // By name, for content and messages: Play on the base layer.
  void PlayState(const std::string& state) { Play(state); }

  void Advance(float delta) override;

 private:
  struct LayerState {
    int state = 0;
    float time = 0;  // seconds into the clip, within [0, length]
    int loops = 0;
    float weight = 0;
    // Cross-fade: from another state still playing, or from a frozen pose.
    bool fading = false;
    bool from_frozen = false;
    int from_state = 0;
    float from_time = 0;
    int from_loops = 0;
    float fade_elapsed = 0;
    float fade_duration = 0;
    Pose frozen;  // the interrupted blend a fade starts from
    Pose output;  // last written pose of this layer (coverage per channel)
  };

  bool Ready();  // the runtime state matches `controller`; false without one
  int Param(std::string_view name, AnimParamType type, const char* call);
  LayerState* Layer(int layer, const char* call);
  void StartState(LayerState& ls, int state, float duration);
  bool TransitionHolds(const AnimLayer& layer, const AnimTransition& t, const LayerState& ls) const;
  void SampleLayer(std::size_t index, LayerState& ls);
  void ReportOnce(const std::string& key, const std::string& message);
  std::string Describe() const;

  const AnimController* ready_for_ = nullptr;
  std::vector<AnimParamValue> params_;
  std::vector<LayerState> layers_;
  RigBinding binding_;
  Pose pose_;
  Pose scratch_a_, scratch_b_;
  std::vector<const AnimEvent*> events_;
  std::set<std::string> reported_;
};

}  // namespace vantage
