/*
 * Turns JSON values into component fields and keeps the table of component classes. Loading goes
 * through ReadRecord or a FieldCodec; bad content is reported to the LoadContext and usually
 * leaves the target as it was, so one load can report many errors. References to entities are only
 * queued here and filled in later. Registry::Insert owns each ClassInfo and indexes it by name and
 * by type for the Find calls.
 */
#include "engine/core/registry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "engine/core/engine.h"

namespace vantage {

const FieldInfo* ClassInfo::FindField(std::string_view field) const {
  for (const auto& f : fields)
    if (f.name == field) return &f;
  return nullptr;
}

const MethodInfo* ClassInfo::FindMethod(std::string_view method) const {
  // The transparent hash and comparison of methods let the string_view be looked up directly.
  auto it = methods.find(method);
  return it == methods.end() ? nullptr : &it->second;
}

void CheckKnownKeys(const Json& object, std::initializer_list<const char*> known, const std::string& where,
                    std::vector<std::string>& errors) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool ok = false;
    for (const char* k : known) ok = ok || it.key() == k;
    if (ok) continue;
    std::string list;
    for (const char* k : known) list += std::string(list.empty() ? "" : ", ") + k;
    errors.push_back(where + "unknown key \"" + it.key() + "\" (known: " + list + ")");
  }
}

std::string JsonTypeName(const Json& j) {
  if (j.is_null()) return "null";
  if (j.is_boolean()) return j.get<bool>() ? "true" : "false";
  // Must precede is_number, which is true for whole numbers as well.
  if (j.is_number_integer()) return "the whole number " + j.dump();
  if (j.is_number()) return "the number " + j.dump();
  if (j.is_string()) return "the text " + j.dump();
  if (j.is_array()) return "a list";
  return "an object";
}

bool FitsAnInt(const Json& j) {
  // Unsigned values are tested on their own: 18446744073709551615 read as int64_t would turn into
  // -1 and seem to fit. A number written as 3.0 is a float to the parser and is refused below.
  if (j.is_number_unsigned()) return j.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  if (!j.is_number_integer()) return false;
  const std::int64_t v = j.get<std::int64_t>();
  return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// The caller must have checked that j is a number. 1e39 is finite as a double but beyond the
// largest float, so it is refused.
bool FitsAFloat(const Json& j) {
  const double v = j.get<double>();
  return std::isfinite(v) && std::abs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

// May have filled part of out before it fails, so callers pass a local array and copy it only on
// success.
static bool ReadFloats(const Json& j, float* out, std::size_t n, LoadContext& ctx) {
  if (!j.is_array() || j.size() != n) {
    ctx.Error("expected a list of " + std::to_string(n) + " numbers, got " + JsonTypeName(j));
    return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!j[i].is_number()) {
      ctx.Error("expected numbers in the list, got " + JsonTypeName(j[i]));
      return false;
    }
    if (!FitsAFloat(j[i])) {
      ctx.Error("the number " + j[i].dump() + " is out of range");
      return false;
    }
    out[i] = j[i].get<float>();
  }
  return true;
}

void FieldCodec<Vec2>::Read(const Json& j, Vec2& out, LoadContext& ctx) {
  float v[2];
  if (ReadFloats(j, v, 2, ctx)) out = Vec2(v[0], v[1]);
}

void FieldCodec<Vec3>::Read(const Json& j, Vec3& out, LoadContext& ctx) {
  float v[3];
  if (ReadFloats(j, v, 3, ctx)) out = Vec3(v[0], v[1], v[2]);
}

void FieldCodec<Color>::Read(const Json& j, Color& out, LoadContext& ctx) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    unsigned r = 0, g = 0, b = 0, a = 255;
    // The length picks the form. "#ff8000" reads 255, 128 and 0 and keeps a at 255, giving about
    // (1, 0.5, 0, 1).
    const bool ok = (s.size() == 7 && std::sscanf(s.c_str(), "#%2x%2x%2x", &r, &g, &b) == 3) ||
                    (s.size() == 9 && std::sscanf(s.c_str(), "#%2x%2x%2x%2x", &r, &g, &b, &a) == 4);
    if (!ok) {
      ctx.Error("expected a colour \"#rrggbb\" or \"#rrggbbaa\", got " + JsonTypeName(j));
      return;
    }
    out = Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    return;
  }
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    // The preset 1 in the last place makes a three-number colour opaque.
    float v[4] = {1, 1, 1, 1};
    if (ReadFloats(j, v, j.size(), ctx)) out = Color{v[0], v[1], v[2], v[3]};
    return;
  }
  ctx.Error("expected a colour [r, g, b(, a)] or \"#rrggbb\", got " + JsonTypeName(j));
}

void FieldCodec<TemplateRef>::Read(const Json& j, TemplateRef& out, LoadContext& ctx) {
  // An explicit null clears the reference, whereas a value of the wrong type leaves it unchanged.
  if (j.is_null()) {
    out = {};
    return;
  }
  if (!j.is_string()) {
    ctx.Error("expected a template path such as \"people/man_suit\", got " + JsonTypeName(j));
    return;
  }
  out = ctx.LoadTemplate(j.get<std::string>());
}

void FieldCodec<AssetPath>::Read(const Json& j, AssetPath& out, LoadContext& ctx) {
  if (j.is_null()) {
    out = {};
    return;
  }
  if (!j.is_string()) {
    ctx.Error("expected an asset path such as \"sounds/rifle_shot.wav\", got " + JsonTypeName(j));
    return;
  }
  const std::string rel = j.get<std::string>();
  // ResolveAsset serves only as the check that the file exists; the field keeps the relative path,
  // not the full one.
  if (!ctx.ResolveAsset(rel).empty()) out.path = rel;
}

namespace registry_detail {

void ReadEntityRef(const Json& j, LoadContext& ctx, std::function<void(Entity*)> apply) {
  // Null returns without calling apply, so the field keeps the value it had.
  if (j.is_null()) return;
  // The length test rejects a bare "@", which names no entity.
  if (!j.is_string() || j.get<std::string>().size() < 2 || j.get<std::string>()[0] != '@') {
    ctx.Error("expected a reference \"@id\" to an entity of this file, or null; got " + JsonTypeName(j));
    return;
  }
  // The entity may stand later in the file, so the id, without its "@", is resolved once all of
  // them exist. Whatever apply writes to must stay in place until then.
  ctx.DeferEntity(j.get<std::string>().substr(1), std::move(apply));
}

void ReportMissingComponent(const Entity& e, const std::type_info& type, LoadContext& ctx) {
  // An unregistered type has no content name, so the message falls back to the name from
  // type_info.
  const ClassInfo* info = ctx.registry().Find(std::type_index(type));
  ctx.Error("entity \"" + e.name() + "\" has no " + (info ? info->name : std::string(type.name())) +
            " component for this reference");
}

// Walks the keys of the JSON object, not the fields, so a field the content omits keeps its
// default. An unknown key is reported and the rest are still read.
void ReadRecord(const Json& j, void* object, const std::vector<FieldInfo>& fields,
                const char* type_name, LoadContext& ctx) {
  if (!j.is_object()) {
    ctx.Error(std::string("expected an object with the fields of a ") + type_name + ", got " + JsonTypeName(j));
    return;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    const FieldInfo* field = nullptr;
    // The search does not stop at a match: of two fields with one name the last declared is used,
    // while FindField returns the first.
    for (const auto& f : fields)
      if (f.name == it.key()) field = &f;
    if (!field) {
      std::string known;
      for (const auto& f : fields) known += (known.empty() ? "" : ", ") + f.name;
      ctx.Error("unknown field \"" + it.key() + "\" (known: " + known + ")");
      continue;
    }
    field->read(object, it.value(), ctx);
  }
}

// Gives null when the value holds no handle or no engine is running, so methods taking an Entity*
// must expect null.
Entity* EntityFromValue(const Value& v) {
  if (const auto* h = std::get_if<EntityHandle>(&v)) {
    Engine* engine = Engine::Current();
    return engine ? engine->Resolve(*h) : nullptr;
  }
  return nullptr;
}

}  // namespace registry_detail

// The create function built by Add calls this on each new component; SendMessage skips components
// without a ClassInfo.
void Registry::SetClassInfo(Component& c, const ClassInfo* info) { c.class_info_ = info; }

// The maps hold plain pointers into objects owned by classes_, which stay put as that vector
// grows. After a duplicate name is reported, the later class takes over the name; the earlier one
// stays in classes_, so pointers to it remain valid.
ClassInfo& Registry::Insert(std::unique_ptr<ClassInfo> info) {
  ClassInfo* raw = info.get();
  if (by_name_.count(raw->name)) {
    log::Error("component class \"", raw->name, "\" is registered twice; keep one line in the registration list");
  }
  by_name_[raw->name] = raw;
  by_type_[raw->type] = raw;
  classes_.push_back(std::move(info));
  return *raw;
}

const ClassInfo* Registry::Find(std::string_view name) const {
  // by_name_ has no transparent hash, so this lookup needs a real string.
  auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : it->second;
}

const ClassInfo* Registry::Find(std::type_index type) const {
  auto it = by_type_.find(type);
  return it == by_type_.end() ? nullptr : it->second;
}

// Sorted because classes_ is in registration order; a name registered twice appears twice.
std::vector<std::string> Registry::Names() const {
  std::vector<std::string> names;
  for (const auto& c : classes_) names.push_back(c->name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vantage
