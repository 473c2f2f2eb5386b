/*
 * Turns asset paths into shared clip sets and controllers, and JSON fields into references to
 * them. A field codec checks the value's shape, resolves the path, finds the running engine's
 * AnimationLibrary and asks it to load. The library looks in its cache first; on a miss it runs
 * ReadJson and the parser, and stores the result if no error was listed. Controllers get their
 * clip files through LoadClipSet, so they share one clip cache with the content fields.
 */
#include "engine/anim/anim_library.h"

#include <fstream>
#include <sstream>

#include "engine/content/asset_path.h"
#include "engine/core/engine.h"

namespace vantage {

namespace {

// The length test comes first because size() - 5 would wrap around on a shorter string.
// "animations/people" becomes "animations/people.json".
std::string WithJson(const std::string& path) {
  return path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0 ? path : path + ".json";
}

AnimationLibrary* LibraryFor(LoadContext& ctx) {
  Engine* engine = Engine::Current();
  if (!engine) {
    ctx.Error("animation files load only while an engine runs");
    return nullptr;
  }
  return &engine->Service<AnimationLibrary>();
}

// The checked asset path of a field, or "" after an error.
std::string FieldPath(const Json& j, const char* example, LoadContext& ctx) {
  if (!j.is_string()) {
    ctx.Error(std::string("expected an animation file such as \"") + example + "\", got " + JsonTypeName(j));
    return "";
  }
  const std::string rel = j.get<std::string>();
  return ctx.ResolveAsset(rel).empty() ? std::string() : rel;
}

}  // namespace

std::string JoinAnimErrors(const std::vector<std::string>& errors) {
  if (errors.empty()) return "";
  if (errors.size() == 1) return errors.front();
  std::string out = std::to_string(errors.size()) + " problems:";
  for (const auto& e : errors) out += "\n  " + e;
  return out;
}

AnimationLibrary::AnimationLibrary(std::string asset_dir) : asset_dir_(std::move(asset_dir)) {}

// Sets `rel` before the path check; callers use it as the cache key and as the file name in
// messages. A refused path, an unreadable file and a parse error all come back as false with
// `error` filled.
bool AnimationLibrary::ReadJson(const std::string& path, std::string& rel, Json& out, std::string& error) const {
  rel = WithJson(path);
  if (!IsSafeAssetPath(rel)) {
    error = "animation file \"" + path + "\" must be relative to the asset folder, without \"..\"";
    return false;
  }
  const std::string full = asset_dir_ + "/" + rel;
  std::ifstream in(full, std::ios::binary);
  if (!in) {
    error = rel + ": cannot be read (looked for " + full + ")";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    out = Json::parse(text.str());
  } catch (const Json::parse_error& e) {
    error = rel + ": not valid JSON: " + e.what();
    return false;
  }
  return true;
}

std::shared_ptr<const ClipSet> AnimationLibrary::LoadClipSet(const std::string& path, std::string& error) {
  // The key here and the `rel` stored below are both WithJson(path), so "animations/rifle" and
  // "animations/rifle.json" share one entry.
  if (auto it = clip_sets_.find(WithJson(path)); it != clip_sets_.end()) return it->second;
  std::string rel;
  Json root;
  if (!ReadJson(path, rel, root, error)) return nullptr;
  auto set = std::make_shared<ClipSet>();
  std::vector<std::string> errors;
  ParseClipSet(root, rel, *set, errors);
  if (!errors.empty()) {
    error = JoinAnimErrors(errors);
    return nullptr;
  }
  clip_sets_[rel] = set;
  return set;
}

std::shared_ptr<const AnimController> AnimationLibrary::LoadController(const std::string& path, std::string& error) {
  if (auto it = controllers_.find(WithJson(path)); it != controllers_.end()) return it->second;
  std::string rel;
  Json root;
  if (!ReadJson(path, rel, root, error)) return nullptr;
  auto controller = std::make_shared<AnimController>();
  std::vector<std::string> errors;
  // The lambda routes clip files through the cache above. Clip sets loaded on the way stay cached
  // even when the controller itself fails.
  ParseController(
      root, rel, [this](const std::string& p, std::string& e) { return LoadClipSet(p, e); }, *controller, errors);
  if (!errors.empty()) {
    error = JoinAnimErrors(errors);
    return nullptr;
  }
  controllers_[rel] = controller;
  return controller;
}

const std::string& ClipRef::name() const {
  // Static, so that the reference returned for an empty ClipRef outlives the call.
  static const std::string kNone;
  return clip ? clip->name : kNone;
}

// A JSON null clears the reference. A value of the wrong type or a refused path leaves `out` as it
// was, while a failed load sets it to null.
void FieldCodec<AnimControllerRef>::Read(const Json& j, AnimControllerRef& out, LoadContext& ctx) {
  if (j.is_null()) {
    out = {};
    return;
  }
  const std::string rel = FieldPath(j, "animations/people.json", ctx);
  if (rel.empty()) return;
  AnimationLibrary* lib = LibraryFor(ctx);
  if (!lib) return;
  std::string error;
  out.controller = lib->LoadController(rel, error);
  if (!out.controller) ctx.Error(error);
}

void FieldCodec<ClipSetRef>::Read(const Json& j, ClipSetRef& out, LoadContext& ctx) {
  if (j.is_null()) {
    out = {};
    return;
  }
  const std::string rel = FieldPath(j, "animations/rifle.json", ctx);
  if (rel.empty()) return;
  AnimationLibrary* lib = LibraryFor(ctx);
  if (!lib) return;
  std::string error;
  out.set = lib->LoadClipSet(rel, error);
  if (!out.set) ctx.Error(error);
}

void FieldCodec<ClipRef>::Read(const Json& j, ClipRef& out, LoadContext& ctx) {
  if (j.is_null()) {
    out = {};
    return;
  }
  // The first '#' splits the text: in "animations/rifle.json#fire" it is at index 21, which leaves
  // 21 characters of file and the clip "fire". With nothing after the '#', hash + 1 equals the
  // size and the value is refused.
  const std::size_t hash = j.is_string() ? j.get<std::string>().find('#') : std::string::npos;
  if (hash == std::string::npos || hash + 1 >= j.get<std::string>().size()) {
    ctx.Error("expected a clip as \"animations/rifle.json#fire\" (file, \"#\", clip name), got " +
              (j.is_string() ? "\"" + j.get<std::string>() + "\"" : JsonTypeName(j)));
    return;
  }
  const std::string text = j.get<std::string>();
  const std::string file = text.substr(0, hash);
  const std::string clip = text.substr(hash + 1);
  const std::string rel = FieldPath(Json(file), "animations/rifle.json", ctx);
  if (rel.empty()) return;
  AnimationLibrary* lib = LibraryFor(ctx);
  if (!lib) return;
  std::string error;
  auto set = lib->LoadClipSet(rel, error);
  if (!set) {
    ctx.Error(error);
    return;
  }
  const AnimClip* found = set->Find(clip);
  if (!found) {
    std::string known;
    for (const auto& [name, c] : set->clips) known += std::string(known.empty() ? "" : ", ") + name;
    ctx.Error(rel + ": no clip \"" + clip + "\" (clips: " + known + ")");
    return;
  }
  // Moving the shared_ptr leaves the set where it is, so `found` stays valid; `out.set` then keeps
  // the clip alive for the raw pointer.
  out.set = std::move(set);
  out.clip = found;
}

}  // namespace vantage
