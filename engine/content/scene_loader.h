#pragma once
// Scene and template files (JSON) to entities.
//
// A file lists entities; each has "name", optional "id" (unique in the file, the target
// of "@id" references), "tag", "layer", "active", local "position", "rotation" (Euler
// degrees), "scale", "components" (a list of {"type": Name, field: value, ...}) and
// "children". An entry {"template": "path", ...} places a copy of a template file, with
// the same keys overriding its root and "override": {ComponentType: {field: value}}
// setting fields of the root's components.
//
// Loading validates everything: an unknown component type, field, reference, template
// or asset, or a required field left empty, stops the load with a message naming the
// file, the entity and the field.
// Entities are built detached (no callbacks); the Engine attaches and activates them.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/registry.h"

namespace vantage {

class Engine;
class Entity;

struct TemplateAsset {
  std::string path;  // relative to the asset folder, without ".json"
  std::string file;  // full path, for messages
  Json root;         // the template's root entity
};

// An incremental build of a scene file, a few root entities per step.
class SceneBuild {
 public:
  virtual ~SceneBuild() = default;
  // Builds entities until about `budget` are made; true when everything is built.
  virtual bool Step(int budget) = 0;
  virtual float progress() const = 0;
  // After the last Step: the built roots, or false with `error` (nothing left behind).
  virtual bool Finish(std::vector<Entity*>& roots, std::string& error) = 0;
};

class SceneLoader {
 public:
  SceneLoader(Engine& engine, std::string asset_dir);
  ~SceneLoader();

  std::string ScenePath(const std::string& scene) const;
  std::unique_ptr<SceneBuild> BeginScene(const std::string& scene, std::string& error);
  bool BuildScene(const std::string& scene, std::vector<Entity*>& roots, std::string& error);
  // A detached copy of the template; nullptr with `error` on failure. A copy placed by
  // another file leaves its root's required fields to that file, which may still override
  // them (`root_checked_by_caller`); a copy made while playing has them checked here.
  Entity* BuildTemplate(const TemplateRef& templ, std::string& error, bool root_checked_by_caller = false);
  // Frees built roots that are not going to be attached (a content check, a dry run).
  void Discard(const std::vector<Entity*>& roots);
  // Parses, validates (once) and caches a template; empty with `error` on failure.
  TemplateRef LoadTemplate(const std::string& path, std::string& error);
  // Drops the cached templates nothing else holds: those a scene only placed while it was
  // built (a city's districts and buildings). Copies made while playing come from the
  // templates their components name, which stay; anything else is read again if asked for.
  void ForgetUnheldTemplates();
  const std::string& asset_dir() const { return asset_dir_; }

 private:
  friend class FileBuild;
  Engine& engine_;
  std::string asset_dir_;
  std::unordered_map<std::string, TemplateRef> templates_;
  std::unordered_set<std::string> validating_;
};

}  // namespace vantage
