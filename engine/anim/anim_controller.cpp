/*
 * Turns an animator JSON file into an AnimController whose states, parameters and transitions
 * refer to one another by index. ParseController reads clips, then parameters, then layers,
 * because states look up clips and conditions look up parameters; within a layer the states come
 * before the transitions that name them. A state's clip is also added to the rig shared by the
 * layers, which yields the slots its tracks write to. Problems are appended to the errors list and
 * parsing goes on with what is usable, so callers must look at that list before they use the
 * controller.
 */
#include "engine/anim/anim_controller.h"

#include <cmath>
#include <initializer_list>

namespace vantage {

namespace {

// A cross-fade short enough not to be noticed as sluggish, long enough to hide the cut.
constexpr float kDefaultCrossFadeSeconds = 0.1f;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Returns true only when out was written; an absent key is no error and leaves out at the value
// the caller put there. Callers chain their range check after it with &&, so the check runs only
// on a number read from the file.
bool ReadNumber(const Json& j, const char* key, float& out, const std::string& where, std::vector<std::string>& errors) {
  if (!j.contains(key)) return false;
  if (!j[key].is_number() || !std::isfinite(j[key].get<float>())) {
    errors.push_back(where + Quoted(key) + " must be a number, got " + JsonTypeName(j[key]));
    return false;
  }
  out = j[key].get<float>();
  return true;
}

bool ParseParamType(const std::string& s, AnimParamType& out) {
  if (s == "trigger") out = AnimParamType::Trigger;
  else if (s == "bool") out = AnimParamType::Bool;
  else if (s == "int") out = AnimParamType::Int;
  else if (s == "float") out = AnimParamType::Float;
  else return false;
  return true;
}

void ParseParameters(const Json& j, const std::string& file, AnimController& out, std::vector<std::string>& errors) {
  if (!j.is_object()) {
    errors.push_back(file + ": \"parameters\" must be an object of name to type, got " + JsonTypeName(j));
    return;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string where = file + ": parameter " + Quoted(it.key()) + ": ";
    AnimParam p;
    p.name = it.key();
    const Json& def = it.value();
    // type points at the entry itself for the short form ("AnimVal": "int") or at its "type"
    // member for the long form ({"type": "bool", "default": false}), so the check below serves
    // both.
    const Json* type = &def;
    if (def.is_object()) {
      CheckKnownKeys(def, {"type", "default"}, where, errors);
      if (!def.contains("type")) {
        errors.push_back(where + "needs a \"type\": trigger, bool, int or float");
        continue;
      }
      type = &def["type"];
    }
    if (!type->is_string() || !ParseParamType(type->get<std::string>(), p.type)) {
      errors.push_back(where + "the type must be trigger, bool, int or float");
      continue;
    }
    // A bad default is reported but the parameter is still declared, so conditions that name it do
    // not fail as well.
    if (def.is_object() && def.contains("default")) {
      const Json& d = def["default"];
      switch (p.type) {
        case AnimParamType::Trigger:
          errors.push_back(where + "a trigger has no default: it starts unset");
          break;
        case AnimParamType::Bool:
          if (d.is_boolean()) p.initial.b = d.get<bool>();
          else errors.push_back(where + "the default of a bool must be true or false");
          break;
        case AnimParamType::Int:
          // Only numbers written without a fraction count as whole: 2 is accepted and 2.0 is not,
          // while a float takes both.
          if (d.is_number_integer()) p.initial.i = d.get<int>();
          else errors.push_back(where + "the default of an int must be a whole number");
          break;
        case AnimParamType::Float:
          if (d.is_number()) p.initial.f = d.get<float>();
          else errors.push_back(where + "the default of a float must be a number");
          break;
      }
    }
    // The index is the size before the push, and p.name must be read before p is moved from.
    out.param_index[p.name] = static_cast<int>(out.params.size());
    out.params.push_back(std::move(p));
  }
}

// The clips a controller may play: files named by path, and clips written inline.
void GatherClips(const Json& j, const std::string& file, const ClipSetLoader& load, AnimController& out,
                 std::vector<std::string>& errors) {
  // A null set from load means failure, and its error text is passed on behind the file's path.
  // The other files of a list are still tried, so several bad paths show up together.
  auto load_file = [&](const Json& path) {
    if (!path.is_string()) {
      errors.push_back(file + ": \"clips\" lists clip files by path, such as \"animations/people_clips.json\"; got " +
                       JsonTypeName(path));
      return;
    }
    std::string error;
    if (auto set = load(path.get<std::string>(), error)) out.clip_sets.push_back(std::move(set));
    else errors.push_back(file + ": clip file " + Quoted(path.get<std::string>()) + ": " + error);
  };
  if (j.is_string()) {
    load_file(j);
  } else if (j.is_array()) {
    for (const Json& p : j) load_file(p);
  } else if (j.is_object()) {
    // Inline clips become a set of their own under the controller's file name, so FindClip
    // searches them just like loaded files.
    auto inline_set = std::make_shared<ClipSet>();
    inline_set->file = file;
    ParseClips(j, file, *inline_set, errors);
    out.clip_sets.push_back(std::move(inline_set));
  } else {
    errors.push_back(file + ": \"clips\" must be a clip file path, a list of them, or an object of clips; got " +
                     JsonTypeName(j));
  }
}

// Goes through all sets instead of stopping at the first hit, so that count can reveal a name
// defined twice. The clip returned comes from the earliest set in the list; null with count 0
// means not found.
std::shared_ptr<const AnimClip> FindClip(const AnimController& c, std::string_view name, std::string& where_found,
                                         int& count) {
  std::shared_ptr<const AnimClip> found;
  count = 0;
  for (const auto& set : c.clip_sets)
    if (auto clip = set->FindShared(name)) {
      if (!found) {
        found = clip;
        where_found = set->file;
      }
      ++count;
    }
  return found;
}

void ParseState(const Json& j, const std::string& name, const std::string& where, AnimController& c, AnimState& s,
                std::vector<std::string>& errors) {
  s.name = name;
  if (!j.is_object()) {
    errors.push_back(where + "expected an object with clip, speed and loop, got " + JsonTypeName(j));
    return;
  }
  CheckKnownKeys(j, {"clip", "speed", "loop"}, where, errors);
  if (j.contains("clip") && !j["clip"].is_null()) {
    if (!j["clip"].is_string()) {
      errors.push_back(where + "\"clip\" must name a clip, got " + JsonTypeName(j["clip"]));
    } else {
      const std::string clip = j["clip"].get<std::string>();
      std::string from;
      int count = 0;
      s.clip = FindClip(c, clip, from, count);
      if (!s.clip) {
        std::string files;
        for (const auto& set : c.clip_sets) files += std::string(files.empty() ? "" : ", ") + set->file;
        errors.push_back(where + "clip " + Quoted(clip) + " is in none of the controller's clip files (" +
                         (files.empty() ? std::string("none given") : files) + ")");
      } else if (count > 1) {
        errors.push_back(where + "clip " + Quoted(clip) + " is defined in more than one clip file; rename one");
      }
    }
  }
  // Set before "loop" is read so that the state's own value wins: a looping clip in a state with
  // "loop": false ends up with s.loop false.
  s.loop = s.clip ? s.clip->loop : false;
  if (j.contains("loop")) {
    if (j["loop"].is_boolean()) s.loop = j["loop"].get<bool>();
    else errors.push_back(where + "\"loop\" must be true or false");
  }
  if (ReadNumber(j, "speed", s.speed, where, errors) && s.speed < 0)
    errors.push_back(where + "\"speed\" must be 0 or more");
  // The slots tie the clip's tracks to the one rig of the controller, so poses from different
  // states and layers line up part by part.
  if (s.clip) s.slots = c.rig.AddClip(*s.clip);
}

void ParseCondition(const Json& j, const std::string& where, const AnimController& c, AnimCondition& out,
                    std::vector<std::string>& errors) {
  if (!j.is_object() || !j.contains("param") || !j["param"].is_string()) {
    errors.push_back(where + "expected {\"param\": name} for a trigger, or with one of equals, not_equals, greater, "
                             "less");
    return;
  }
  CheckKnownKeys(j, {"param", "equals", "not_equals", "greater", "less"}, where, errors);
  const std::string name = j["param"].get<std::string>();
  // Stored as an index into c.params, so the parameters must be complete by now. A negative index
  // makes ParseTransition drop the condition.
  out.param = c.FindParam(name);
  if (out.param < 0) {
    errors.push_back(where + "parameter " + Quoted(name) + " is not declared in \"parameters\"");
    return;
  }
  const AnimParam& p = c.params[static_cast<std::size_t>(out.param)];
  const char* op_key = nullptr;
  int ops = 0;
  for (const char* k : {"equals", "not_equals", "greater", "less"})
    if (j.contains(k)) {
      op_key = k;
      ++ops;
    }
  if (ops > 1) {
    errors.push_back(where + "a condition tests one thing; split it into several conditions");
    return;
  }
  const std::string about = where + AnimParamTypeName(p.type) + " " + Quoted(name) + ": ";
  // Triggers leave before the test for a missing operator, because for them having no operator is
  // the right form.
  if (p.type == AnimParamType::Trigger) {
    if (op_key) errors.push_back(about + "a trigger condition is just {\"param\": name}");
    out.op = AnimConditionOp::TriggerSet;
    return;
  }
  if (!op_key) {
    errors.push_back(about + "say what to test: equals, not_equals, greater or less");
    return;
  }
  const std::string op = op_key;
  const Json& v = j[op_key];
  out.op = op == "equals"       ? AnimConditionOp::Equals
           : op == "not_equals" ? AnimConditionOp::NotEquals
           : op == "greater"    ? AnimConditionOp::Greater
                                : AnimConditionOp::Less;
  // Checks that operator and value suit the type, and fills the member of value that belongs to
  // it. For {"param": "AnimVal", "equals": 0} on an int parameter, op is Equals and value.i
  // becomes 0. Ints take all four operators, so only their value is checked.
  switch (p.type) {
    case AnimParamType::Bool:
      if (out.op == AnimConditionOp::Greater || out.op == AnimConditionOp::Less)
        errors.push_back(about + "a bool is tested with equals or not_equals");
      else if (!v.is_boolean()) errors.push_back(about + "compare a bool with true or false");
      else out.value.b = v.get<bool>();
      break;
    case AnimParamType::Int:
      if (!v.is_number_integer()) errors.push_back(about + "compare an int with a whole number");
      else out.value.i = v.get<int>();
      break;
    case AnimParamType::Float:
      if (out.op == AnimConditionOp::Equals || out.op == AnimConditionOp::NotEquals)
        errors.push_back(about + "a float is tested with greater or less (exact equality of decimals is fragile)");
      else if (!v.is_number()) errors.push_back(about + "compare a float with a number");
      else out.value.f = v.get<float>();
      break;
    case AnimParamType::Trigger:
      break;
  }
}

// Needs the layer's states to be complete, as from and to become indices into them. An unknown
// name leaves -1, by which ParseLayer discards the transition once its other errors are gathered.
void ParseTransition(const Json& j, const std::string& where, const AnimController& c, AnimLayer& layer,
                     AnimTransition& t, std::vector<std::string>& errors) {
  if (!j.is_object()) {
    errors.push_back(where + "expected an object with from, to and conditions, got " + JsonTypeName(j));
    return;
  }
  CheckKnownKeys(j, {"from", "to", "conditions", "exit_time", "duration", "to_self"}, where, errors);
  if (!j.contains("from") || !j["from"].is_string() || !j.contains("to") || !j["to"].is_string()) {
    errors.push_back(where + "needs \"from\" (a state or \"any\") and \"to\" (a state)");
    return;
  }
  const std::string from = j["from"].get<std::string>();
  const std::string to = j["to"].get<std::string>();
  // "any" cannot clash with a real state, since ParseLayer refuses that name.
  t.from = from == "any" ? kAnyState : layer.FindState(from);
  if (from != "any" && t.from < 0) errors.push_back(where + "\"from\": no state " + Quoted(from) + " in this layer");
  t.to = layer.FindState(to);
  if (t.to < 0) errors.push_back(where + "\"to\": no state " + Quoted(to) + " in this layer");
  if (j.contains("conditions")) {
    const Json& conds = j["conditions"];
    if (!conds.is_array()) {
      errors.push_back(where + "\"conditions\" must be a list, got " + JsonTypeName(conds));
    } else {
      for (std::size_t i = 0; i < conds.size(); ++i) {
        AnimCondition cond;
        ParseCondition(conds[i], where + "condition " + std::to_string(i) + ": ", c, cond, errors);
        // Conditions whose parameter was not found are left out, so no stored condition carries a
        // negative index into params.
        if (cond.param >= 0) t.conditions.push_back(cond);
      }
    }
  }
  if (ReadNumber(j, "exit_time", t.exit_time, where, errors) && t.exit_time < 0)
    errors.push_back(where + "\"exit_time\" is a fraction of the state's clip, 0 or more");
  // Set before ReadNumber, which leaves it alone if the file gives none: without "duration" the
  // fade is 0.1 seconds, while "duration": 0 is stored as 0.
  t.duration = kDefaultCrossFadeSeconds;
  if (ReadNumber(j, "duration", t.duration, where, errors) && t.duration < 0)
    errors.push_back(where + "\"duration\" must be 0 or more seconds");
  if (j.contains("to_self")) {
    if (j["to_self"].is_boolean()) t.to_self = j["to_self"].get<bool>();
    else errors.push_back(where + "\"to_self\" must be true or false");
  }
  if (t.from == kAnyState && j.contains("exit_time"))
    errors.push_back(where + "an exit time needs a \"from\" state; \"any\" has no clip to measure");
  // Looks at what the file lists, not at t.conditions. If the single condition names an undeclared
  // parameter, t.conditions is empty, but that error is already reported and a second one about
  // missing conditions would mislead.
  const bool listed_conditions = j.contains("conditions") && j["conditions"].is_array() && !j["conditions"].empty();
  if (!listed_conditions && t.exit_time < 0)
    errors.push_back(where + "without conditions or an exit time it would be taken at once, every frame");
}

// Fills layer in place; c is passed as well because states add to its rig and conditions look up
// its parameters. layer is an element of c.layers, so nothing in here may resize that list.
void ParseLayer(const Json& j, std::size_t index, const std::string& file, AnimController& c, AnimLayer& layer,
                std::vector<std::string>& errors) {
  std::string where = file + ": layer " + std::to_string(index) + ": ";
  if (!j.is_object()) {
    errors.push_back(where + "expected an object with states and transitions, got " + JsonTypeName(j));
    return;
  }
  if (j.contains("name") && j["name"].is_string()) {
    layer.name = j["name"].get<std::string>();
    where = file + ": layer " + Quoted(layer.name) + ": ";
  } else {
    layer.name = "Layer " + std::to_string(index);
  }
  CheckKnownKeys(j, {"name", "blend", "weight", "default", "states", "transitions"}, where, errors);
  if (j.contains("blend")) {
    const std::string b = j["blend"].is_string() ? j["blend"].get<std::string>() : std::string();
    if (b == "override") layer.blend = LayerBlend::Override;
    else if (b == "additive") layer.blend = LayerBlend::Additive;
    else errors.push_back(where + "\"blend\" must be \"override\" or \"additive\"");
    if (index == 0 && layer.blend != LayerBlend::Override)
      errors.push_back(where + "the base layer (the first) always overrides; move the additive clips to a second layer");
  }
  // The base starts at full weight and later layers at none; ReadNumber keeps this when the file
  // gives no "weight". For the base, an explicit 1 passes and another number is an error.
  layer.weight = index == 0 ? 1.0f : 0.0f;
  if (ReadNumber(j, "weight", layer.weight, where, errors)) {
    if (index == 0 && layer.weight != 1) errors.push_back(where + "the base layer's weight is always 1");
    if (layer.weight < 0 || layer.weight > 1) errors.push_back(where + "\"weight\" must lie within 0 to 1");
  }
  if (!j.contains("states") || !j["states"].is_object() || j["states"].empty()) {
    errors.push_back(where + "\"states\" must be an object of state name to {clip, speed, loop}, with one or more");
    return;
  }
  for (auto it = j["states"].begin(); it != j["states"].end(); ++it) {
    if (it.key() == "any" || it.key().empty()) {
      errors.push_back(where + "state name " + Quoted(it.key()) +
                       (it.key().empty() ? " is empty" : " is kept for transitions from any state"));
      continue;
    }
    AnimState s;
    // A state with errors is still added, so that "default" and transitions naming it resolve and
    // do not add errors of their own.
    ParseState(it.value(), it.key(), where + "state " + Quoted(it.key()) + ": ", c, s, errors);
    layer.states.push_back(std::move(s));
  }
  if (j.contains("default")) {
    const Json& d = j["default"];
    // A name that is unknown or not text gives -1, which is reported and then replaced by 0 so
    // that default_state does not stay negative.
    layer.default_state = d.is_string() ? layer.FindState(d.get<std::string>()) : -1;
    if (layer.default_state < 0) {
      errors.push_back(where + "\"default\" must name one of the layer's states");
      layer.default_state = 0;
    }
  } else if (layer.states.size() > 1) {
    errors.push_back(where + "with several states, \"default\" must name the one to start in");
  }
  if (j.contains("transitions")) {
    const Json& ts = j["transitions"];
    if (!ts.is_array()) {
      errors.push_back(where + "\"transitions\" must be a list, got " + JsonTypeName(ts));
      return;
    }
    for (std::size_t i = 0; i < ts.size(); ++i) {
      std::string at = where + "transition " + std::to_string(i);
      // The types are tested here because ParseTransition has not checked the entry yet. The label
      // then reads like "transition 1 (shoot -> idle_0)".
      if (ts[i].is_object() && ts[i].contains("from") && ts[i].contains("to") && ts[i]["from"].is_string() &&
          ts[i]["to"].is_string())
        at += " (" + ts[i]["from"].get<std::string>() + " -> " + ts[i]["to"].get<std::string>() + ")";
      AnimTransition t;
      ParseTransition(ts[i], at + ": ", c, layer, t, errors);
      // kAnyState has to stay apart from the -1 of FindState, otherwise a misspelt "from" would be
      // filed as an any-state transition.
      if (t.to < 0 || (t.from < 0 && t.from != kAnyState)) continue;
      // id is the place in layer.transitions, not in the file: if entry 1 of three is dropped,
      // entries 0 and 2 get the ids 0 and 1. It is taken before the push, and nothing may be added
      // to or removed from the list in between.
      const int id = static_cast<int>(layer.transitions.size());
      if (t.from == kAnyState) layer.any_state_transitions.push_back(id);
      else layer.states[static_cast<std::size_t>(t.from)].transitions.push_back(id);
      layer.transitions.push_back(std::move(t));
    }
  }
}

}  // namespace

const char* AnimParamTypeName(AnimParamType type) {
  switch (type) {
    case AnimParamType::Trigger: return "trigger";
    case AnimParamType::Bool: return "bool";
    case AnimParamType::Int: return "int";
    case AnimParamType::Float: return "float";
  }
  return "?";
}

// The result ends up in from, to and default_state, so states must not be reordered or removed
// once transitions have been parsed.
int AnimLayer::FindState(std::string_view state) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == state) return static_cast<int>(i);
  return -1;
}

int AnimController::FindParam(std::string_view name) const {
  auto it = param_index.find(std::string(name));
  return it == param_index.end() ? -1 : it->second;
}

void ParseController(const Json& root, const std::string& file, const ClipSetLoader& load_clips,
                     AnimController& out, std::vector<std::string>& errors) {
  out.file = file;
  if (!root.is_object() || !root.contains("layers")) {
    errors.push_back(file + ": an animator file is an object with \"clips\", \"parameters\" and \"layers\"");
    return;
  }
  CheckKnownKeys(root, {"clips", "parameters", "layers"}, file + ": ", errors);
  if (root.contains("clips")) GatherClips(root["clips"], file, load_clips, out, errors);
  if (root.contains("parameters")) ParseParameters(root["parameters"], file, out, errors);
  const Json& layers = root["layers"];
  if (!layers.is_array() || layers.empty()) {
    errors.push_back(file + ": \"layers\" must be a list of one or more layers (the first is the base layer)");
    return;
  }
  // The list gets its full size before the loop, so the reference passed to ParseLayer stays
  // valid. A layer that fails still holds its place, which keeps layer numbers equal to those in
  // the file.
  out.layers.resize(layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) ParseLayer(layers[i], i, file, out, out.layers[i], errors);
}

}  // namespace vantage
