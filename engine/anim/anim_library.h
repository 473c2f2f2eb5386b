#pragma once
// Loading of clip files and animator files from the asset folder, and the field types
// that let content name them.
//
// Contract:
// - Paths are relative to the asset folder ("animations/people.json"; ".json" may be left
//   off in code). A path that leaves the folder is refused.
// - A file is read and validated once per engine and then shared. A file that fails
//   gives null and an error listing every problem, each naming the file and the clip,
//   track, layer, state or transition; nothing of it is kept, so a fixed file loads on
//   the next try.
// - Content fields: "controller": "animations/people.json" (AnimControllerRef),
//   "clips": ["animations/rifle.json"] (ClipSetRef list), "fire": "animations/rifle.json#fire"
//   (ClipRef). A bad file stops the scene load with the scene's own file, entity and field
//   in front of the animation file's messages.
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/anim/anim_clip.h"
#include "engine/anim/anim_controller.h"
#include "engine/core/registry.h"

namespace vantage {

class Engine;

class AnimationLibrary {
 public:
  explicit AnimationLibrary(std::string asset_dir);

  std::shared_ptr<const ClipSet> LoadClipSet(const std::string& path, std::string& error);
  std::shared_ptr<const AnimController> LoadController(const std::string& path, std::string& error);

  const std::string& asset_dir() const { return asset_dir_; }

 private:
  bool ReadJson(const std::string& path, std::string& rel, Json& out, std::string& error) const;

  std::string asset_dir_;
  std::unordered_map<std::string, std::shared_ptr<const ClipSet>> clip_sets_;
  std::unordered_map<std::string, std::shared_ptr<const AnimController>> controllers_;
};

// Joins a list of problems into one message.
std::string JoinAnimErrors(const std::vector<std::string>& errors);

struct AnimControllerRef {
  std::shared_ptr<const AnimController> controller;
  explicit operator bool() const { return controller != nullptr; }
};

struct ClipSetRef {
  std::shared_ptr<const ClipSet> set;
  explicit operator bool() const { return set != nullptr; }
};

// One clip of a clip file, as "animations/rifle.json#fire".
struct ClipRef {
  std::shared_ptr<const ClipSet> set;
  const AnimClip* clip = nullptr;
  explicit operator bool() const { return clip != nullptr; }
  const std::string& name() const;  // "" when empty
  float length() const { return clip ? clip->length : 0.0f; }
};

template <>
struct FieldCodec<AnimControllerRef> {
  static void Read(const Json& j, AnimControllerRef& out, LoadContext& ctx);
};
template <>
struct FieldCodec<ClipSetRef> {
  static void Read(const Json& j, ClipSetRef& out, LoadContext& ctx);
};
template <>
struct FieldCodec<ClipRef> {
  static void Read(const Json& j, ClipRef& out, LoadContext& ctx);
};

}  // namespace vantage
