#pragma once
// Animator state machines as loaded from data (format in engine/anim/anim.h): the
// parameters, and per layer its blend, states and transitions. Immutable once loaded
// and shared by every animator that uses it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/anim_clip.h"

namespace vantage {

enum class AnimParamType { Trigger, Bool, Int, Float };
const char* AnimParamTypeName(AnimParamType type);

struct AnimParamValue {
  bool b = false;  // triggers and bools
  int i = 0;
  float f = 0;
};

struct AnimParam {
  std::string name;
  AnimParamType type = AnimParamType::Bool;
  AnimParamValue initial;
};

enum class AnimConditionOp { TriggerSet, Equals, NotEquals, Greater, Less };

struct AnimCondition {
  int param = -1;
  AnimConditionOp op = AnimConditionOp::TriggerSet;
  AnimParamValue value;
};

inline constexpr int kAnyState = -1;

struct AnimTransition {
  int from = kAnyState;  // a state of the layer, or kAnyState
  int to = 0;
  std::vector<AnimCondition> conditions;
  float exit_time = -1;  // normalized time of `from` after which it may be taken; < 0: none
  float duration = 0;    // cross-fade seconds
  bool to_self = true;   // an any-state transition may restart the state it leads to
};

struct AnimState {
  std::string name;
  std::shared_ptr<const AnimClip> clip;  // null: an empty state that holds the pose underneath
  float speed = 1;
  bool loop = false;
  std::vector<int> slots;        // rig slot of each track of `clip`
  std::vector<int> transitions;  // indices into the layer's transitions, in order
};

enum class LayerBlend { Override, Additive };

struct AnimLayer {
  std::string name;
  LayerBlend blend = LayerBlend::Override;
  float weight = 1;
  int default_state = 0;
  std::vector<AnimState> states;
  std::vector<AnimTransition> transitions;
  std::vector<int> any_state_transitions;  // checked before the current state's own
  int FindState(std::string_view name) const;
};

struct AnimController {
  std::string file;
  std::vector<AnimParam> params;
  std::unordered_map<std::string, int> param_index;
  std::vector<AnimLayer> layers;
  RigLayout rig;  // every part any state's clip animates
  std::vector<std::shared_ptr<const ClipSet>> clip_sets;

  int FindParam(std::string_view name) const;
};

// Loads a clip file named by a controller ("animations/people_clips.json").
using ClipSetLoader = std::function<std::shared_ptr<const ClipSet>(const std::string& path, std::string& error)>;

// Reads a controller file. Every problem found is appended to `errors`, each naming the
// file and the layer, state, transition or clip concerned.
void ParseController(const Json& root, const std::string& file, const ClipSetLoader& load_clips,
                     AnimController& out, std::vector<std::string>& errors);

}  // namespace vantage
