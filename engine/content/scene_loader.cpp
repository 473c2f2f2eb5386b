/*
 * Turns scene and template files into trees of entities, collecting every content error it meets
 * on the way instead of stopping at the first. SceneLoader reads the JSON and hands it to a
 * FileBuild, which builds the top entities in steps and then, in Finish, links ids, checks
 * required fields and runs the content rules. A template copy inside a file is built by a nested
 * FileBuild with its own ids and errors. LoadTemplate and BuildTemplate call each other: loading a
 * template builds one probe copy, which in turn loads the templates it contains.
 */
#include "engine/content/scene_loader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/content/asset_path.h"
#include "engine/content/json_file.h"
#include "engine/core/engine.h"

namespace vantage {

namespace fs = std::filesystem;

const std::string& TemplateRef::path() const {
  // The function returns a reference, so an unset template needs a string that outlives the call.
  static const std::string empty;
  return asset ? asset->path : empty;
}

// Friend access to build entities without running any callbacks.
class EntityBuilder {
 public:
  static Entity* NewDetached(Engine& engine) { return engine.NewEntity(); }
  static void Link(Entity& parent, Entity& child) {
    child.parent_ = &parent;
    parent.children_.push_back(&child);
  }
  static void SetActiveFlag(Entity& e, bool active) { e.active_self_ = active; }
  // A null pointer leaves that part of the transform alone, which is how a template copy keeps the
  // values its node does not mention.
  static void SetLocal(Entity& e, const Vec3* p, const Quat* q, const Vec3* s) {
    if (p) e.local_position_ = *p;
    if (q) e.local_rotation_ = glm::normalize(*q);
    if (s) e.local_scale_ = *s;
    e.MarkTransformDirty();
  }
  static Component* Insert(Entity& e, std::unique_ptr<Component> c) { return e.InsertComponent(std::move(c)); }
  static void Free(Engine& engine, Entity& e) { engine.FreeEntity(e); }
};

namespace {

// Counts the nodes written in this file only. A template copy counts as one, whatever its template
// contains, and a malformed node counts too.
int CountEntities(const Json& node) {
  int n = 1;
  if (node.is_object() && node.contains("children") && node["children"].is_array())
    for (const auto& c : node["children"]) n += CountEntities(c);
  return n;
}


}  // namespace

// One file being built: its own id scope, deferred references and errors.
class FileBuild final : public SceneBuild, public LoadContext {
 public:
  // `roots_checked_by_copier`: the file's roots are template roots whose copies may still be
  // given fields by an override, so the file that makes the copy checks their required fields.
  FileBuild(SceneLoader& loader, std::string file, std::vector<const Json*> top, bool roots_checked_by_copier)
      : loader_(loader), file_(std::move(file)), top_(std::move(top)), roots_checked_by_copier_(roots_checked_by_copier) {
    for (const Json* n : top_) total_ += CountEntities(*n);
  }

  // After Finish the entities either belong to the caller or have been freed already, so only an
  // abandoned build has something to free here.
  ~FileBuild() override {
    // A build that did not finish leaves nothing behind.
    if (!finished_) FreeAll();
  }

  // ----- SceneBuild
  bool Step(int budget) override {
    // At least one entity is allowed per call, so a budget of 0 or less still moves forward. The
    // budget is looked at only between top entities: one with 50 descendants is built whole, even
    // on a budget of 10.
    const int stop_at = built_ + std::max(1, budget);
    while (next_ < top_.size() && built_ < stop_at) {
      if (Entity* e = BuildEntity(*top_[next_], nullptr)) roots_.push_back(e);
      ++next_;
    }
    return next_ >= top_.size();
  }
  // Nodes that fail to build are never added to built_, so a build with errors can reach its end
  // below 1.
  float progress() const override { return total_ ? std::min(1.0f, float(built_) / float(total_)) : 1.0f; }

  bool Finish(std::vector<Entity*>& roots, std::string& error) override {
    while (!Step(1 << 30)) {}
    // The order matters: an "@id" link may fill a required field, so links come before that check,
    // and the content rules then see the components with their links in place.
    ResolveDeferred();
    CheckRequiredFields();
    RunContentRules();
    // Set before the error branch, because from here on this function decides who owns the
    // entities and the destructor must not free them.
    finished_ = true;
    if (!errors_.empty()) {
      FreeAll();
      std::ostringstream msg;
      msg << errors_.size() << " content error" << (errors_.size() > 1 ? "s" : "") << ":";
      for (const auto& e : errors_) msg << "\n  " << e;
      error = msg.str();
      return false;
    }
    roots = roots_;
    return true;
  }

  // ----- LoadContext
  void Error(std::string message) override { errors_.push_back(file_ + ": " + where_ + message); }

  // The current place is stored with the link, since by the time the id is looked up where_
  // describes some other entity.
  void DeferEntity(std::string id, std::function<void(Entity*)> apply) override {
    deferred_.push_back({std::move(id), std::move(apply), where_});
  }

  TemplateRef LoadTemplate(const std::string& path) override {
    std::string error;
    TemplateRef t = loader_.LoadTemplate(path, error);
    if (!t) Error("template \"" + path + "\": " + error);
    return t;
  }

  // Returns the full path, or an empty text after recording an error. The recorded error makes
  // Finish fail, so the empty path does not end up in a finished scene.
  std::string ResolveAsset(const std::string& rel) override {
    if (!IsSafeAssetPath(rel)) {
      Error("asset path \"" + rel + "\" must be relative to the asset folder, without \"..\"");
      return "";
    }
    const std::string full = loader_.asset_dir() + "/" + rel;
    if (!fs::is_regular_file(full)) {
      Error("asset \"" + rel + "\" does not exist (looked for " + full + ")");
      return "";
    }
    return full;
  }

  Registry& registry() override { return loader_.engine_.registry(); }

  std::vector<std::string>& errors() { return errors_; }
  const std::vector<Entity*>& roots() const { return roots_; }
  int built() const { return built_; }

 private:
  struct Deferred {
    std::string id;
    std::function<void(Entity*)> apply;
    std::string where;
  };

  void FreeAll() {
    for (Entity* r : roots_) EntityBuilder::Free(loader_.engine_, *r);
    // Emptied so that a second call finds nothing to free.
    roots_.clear();
  }

  // Components this file built or overrode; copies of templates kept their own rules
  // when their template file was loaded.
  void RunContentRules() {
    struct Reporter final : ContentCheck {
      // One reporter serves all components. The loop below sets its entity and info before each
      // check, and Fail uses them to name the place.
      FileBuild& build;
      const Entity* entity = nullptr;
      const ClassInfo* info = nullptr;
      explicit Reporter(FileBuild& b) : build(b) {}
      void Fail(const std::string& field, const std::string& message) override {
        build.SetWhere(entity->path(), info->name, field);
        build.Error(message);
      }
    } reporter(*this);
    for (const Component* c : ruled_) {
      reporter.entity = &c->entity();
      reporter.info = &c->class_info();
      // Called without a null test because both places that add to ruled_ do so only for classes
      // that have a content check.
      c->class_info().content_check(*c, reporter);
    }
    ruled_.clear();
  }

  void ResolveDeferred() {
    for (auto& d : deferred_) {
      // Ids reach no further than their file: those inside a template copy were registered in the
      // nested build, so they cannot be found from here.
      auto it = ids_.find(d.id);
      if (it == ids_.end()) {
        // Added directly rather than through Error, which would put the current where_ in the
        // message instead of the place of the link.
        errors_.push_back(file_ + ": " + d.where + "no entity has the id \"" + d.id + "\" in this file");
        continue;
      }
      // The stored place is put back while the link is applied, so an error raised by apply names
      // the field that asked for the id.
      const std::string saved = std::exchange(where_, d.where);
      d.apply(it->second);
      where_ = saved;
    }
    deferred_.clear();
  }

  // Every reference a component is marked to need must have been filled by now: the file's
  // own fields, its overrides and its "@id" links are all applied.
  void CheckRequiredFields() {
    // Looks only at the entity's own components. Entities below a template's root were checked by
    // the build of the template itself.
    for (const auto& [e, copy_of] : required_checks_)
      for (const auto& c : e->components()) {
        const ClassInfo& info = c->class_info();
        for (const FieldInfo& f : info.fields) {
          if (!f.required) continue;
          // An empty text means the field is filled; otherwise the text says what is missing and
          // goes into the message.
          const std::string what = f.missing(static_cast<const Component*>(c.get()));
          if (what.empty()) continue;
          // On a copy that does not set it either, the template is where the field belongs.
          std::string place = file_ + ": entity \"" + e->path() + "\"";
          std::string copy_note;
          std::string ignored;
          // For a copy, the message points at the template's file and mentions the copy in
          // brackets. If the template cannot be had, the error text is dropped and the message
          // names the copy's place instead.
          if (TemplateRef t = copy_of.empty() ? TemplateRef{} : loader_.LoadTemplate(copy_of, ignored)) {
            place = t.asset->file + ": entity \"" + Describe(t.asset->root) + "\"";
            copy_note = " (the copy \"" + e->path() + "\" in " + file_ + " does not set it either)";
          }
          errors_.push_back(place + ": " + info.name + ": field \"" + f.name + "\": " + what + ", and " + info.name +
                            " cannot run without it" + copy_note);
        }
      }
  }

  // Gives a name for messages straight from the JSON. BuildEntity calls it before it knows that
  // the node is an object, so every lookup is guarded and a malformed node becomes "(unnamed)".
  static std::string Describe(const Json& node) {
    if (node.is_object() && node.contains("name") && node["name"].is_string())
      return node["name"].get<std::string>();
    if (node.is_object() && node.contains("template") && node["template"].is_string())
      return "(copy of " + node["template"].get<std::string>() + ")";
    return "(unnamed)";
  }

  // Sets the prefix for all later calls of Error, such as: entity "Room/Lamp": Light: field
  // "range": followed by the message. It stays until the next SetWhere, so it must be set again
  // after work on another entity.
  void SetWhere(const std::string& entity_path, const std::string& component = "", const std::string& field = "") {
    where_ = "entity \"" + entity_path + "\": ";
    if (!component.empty()) where_ += component + ": ";
    if (!field.empty()) where_ += "field \"" + field + "\": ";
  }

  // Common keys of a plain entity and of a template copy.
  void ApplyEntityKeys(Entity& e, const Json& node, const std::string& path) {
    // Only keys present in the node are applied. For a template copy this keeps what the template
    // set, and for a plain entity it keeps the engine's defaults.
    SetWhere(path);
    if (node.contains("name")) {
      if (node["name"].is_string()) e.set_name(node["name"].get<std::string>());
      else Error("\"name\" must be a text");
    }
    if (node.contains("tag")) {
      if (node["tag"].is_string()) e.set_tag(node["tag"].get<std::string>());
      else Error("\"tag\" must be a text");
    }
    if (node.contains("layer")) {
      int layer = 0;
      FieldCodec<int>::Read(node["layer"], layer, *this);
      if (layer < 0 || layer > 31) Error("\"layer\" must be 0..31");
      e.set_layer(layer);
    }
    if (node.contains("active")) {
      bool active = true;
      FieldCodec<bool>::Read(node["active"], active, *this);
      EntityBuilder::SetActiveFlag(e, active);
    }
    Vec3 p(0), r(0), s(1);
    bool hp = node.contains("position"), hr = node.contains("rotation"), hs = node.contains("scale");
    if (hp) FieldCodec<Vec3>::Read(node["position"], p, *this);
    if (hr) FieldCodec<Vec3>::Read(node["rotation"], r, *this);
    if (hs) FieldCodec<Vec3>::Read(node["scale"], s, *this);
    const Quat q = EulerToQuat(r);
    // The rotation is written as Euler angles and stored as a quaternion. Passing null for absent
    // keys matters here, as the zero rotation and unit scale above would otherwise overwrite those
    // of a template.
    EntityBuilder::SetLocal(e, hp ? &p : nullptr, hr ? &q : nullptr, hs ? &s : nullptr);
    if (node.contains("id")) {
      if (!node["id"].is_string() || node["id"].get<std::string>().empty()) {
        Error("\"id\" must be a non-empty text");
      } else {
        const std::string id = node["id"].get<std::string>();
        // On a duplicate, emplace keeps the first entity, so links still resolve to that one while
        // the error makes the build fail.
        if (!ids_.emplace(id, &e).second) Error("the id \"" + id + "\" is used twice in this file");
      }
    }
  }

  void ReadComponentFields(Component& c, const ClassInfo& info, const Json& fields, const std::string& path,
                           bool skip_type) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      // An entry of "components" carries its "type" among the fields, so it is skipped there. In
      // an override the type is the key outside the object, and a "type" inside is looked up like
      // any other field.
      if (skip_type && it.key() == "type") continue;
      const FieldInfo* f = info.FindField(it.key());
      SetWhere(path, info.name, it.key());
      if (!f) {
        std::string known;
        // The message lists the fields the class does have, so a misspelt name can be corrected
        // from the error alone. Reading goes on with the next field.
        for (const auto& k : info.fields) known += (known.empty() ? "" : ", ") + k.name;
        Error("unknown field (" + info.name + " has: " + (known.empty() ? "no fields" : known) + ")");
        continue;
      }
      // The build passes itself as the load context, so the reader can report errors under the
      // place set above, defer an id or load a template.
      f->read(&c, it.value(), *this);
    }
  }

  // Returns null if the node is no object or its template copy failed; its children are then not
  // visited. Other errors are recorded and building goes on, so one run reports as many of them as
  // it can.
  Entity* BuildEntity(const Json& node, Entity* parent) {
    // The entity does not exist yet, so its path is put together from the parent's path and the
    // JSON.
    const std::string path = (parent ? parent->path() + "/" : "") + Describe(node);
    SetWhere(path);
    if (!node.is_object()) {
      Error("an entity must be a JSON object");
      return nullptr;
    }
    std::vector<std::string> unknown;
    CheckKnownKeys(node, {"name", "id", "tag", "layer", "active", "position", "rotation", "scale", "components",
                          "children", "template", "override"},
                   "", unknown);
    for (std::string& message : unknown) Error(std::move(message));

    Entity* e = nullptr;
    if (node.contains("template")) {
      e = BuildTemplateCopy(node, path);
      if (!e) return nullptr;
    } else {
      e = EntityBuilder::NewDetached(loader_.engine_);
      ++built_;
      if (node.contains("override")) Error("\"override\" belongs on a template copy");
    }
    // A linked child is reached through its parent from now on. That is why only top entities go
    // into roots_, and why the result of the recursive call below may be ignored.
    if (parent) EntityBuilder::Link(*parent, *e);
    // The root of a template is left out, because a copy may still fill its fields by an override.
    // Each file that makes a copy adds that copy here instead.
    if (parent || !roots_checked_by_copier_)
      required_checks_.push_back({e, node.contains("template") ? node["template"].get<std::string>() : ""});
    ApplyEntityKeys(*e, node, path);
    // Taken after the parent link and the name are in place, so later messages can use the
    // entity's own path rather than a description such as "(copy of lamp)".
    const std::string full = e->path();

    if (node.contains("components")) {
      const Json& comps = node["components"];
      if (!comps.is_array()) {
        SetWhere(full);
        Error("\"components\" must be a list of {\"type\": ..., fields...}");
      } else {
        for (const auto& cj : comps) {
          SetWhere(full);
          if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
            Error("a component must be an object with a \"type\"");
            continue;
          }
          const std::string type = cj["type"].get<std::string>();
          const ClassInfo* info = registry().Find(type);
          if (!info) {
            Error("unknown component type \"" + type + "\" (is it in the registration list?)");
            continue;
          }
          // The entity takes ownership of the new component, and the raw pointer is used to fill
          // it and, if the class has rules, to check it in Finish.
          Component* c = EntityBuilder::Insert(*e, info->create());
          ReadComponentFields(*c, *info, cj, full, true);
          if (info->content_check) ruled_.push_back(c);
        }
      }
    }
    // Runs after "components", so an override also finds components this same node has just added.
    if (node.contains("override")) ApplyOverrides(*e, node["override"], full);
    if (node.contains("children")) {
      const Json& kids = node["children"];
      SetWhere(full);
      if (!kids.is_array()) Error("\"children\" must be a list of entities");
      else
        for (const auto& k : kids) BuildEntity(k, e);
    }
    return e;
  }

  Entity* BuildTemplateCopy(const Json& node, const std::string& path) {
    if (!node["template"].is_string()) {
      Error("\"template\" must be a template path");
      return nullptr;
    }
    TemplateRef t = LoadTemplate(node["template"].get<std::string>());
    if (!t) return nullptr;
    std::string error;
    // The copy arrives finished, with its own links resolved and its inner entities checked. Only
    // the root's required fields are left to this file.
    Entity* e = loader_.BuildTemplate(t, error, /*root_checked_by_caller=*/true);
    if (!e) {
      SetWhere(path);
      Error(error);
      return nullptr;
    }
    // Adds one, as CountEntities did for this node, so that progress and the step budget count in
    // the same unit.
    built_ += 1;
    return e;
  }

  void ApplyOverrides(Entity& e, const Json& overrides, const std::string& path) {
    SetWhere(path);
    if (!overrides.is_object()) {
      Error("\"override\" must be {ComponentType: {field: value}}");
      return;
    }
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
      const ClassInfo* info = registry().Find(it.key());
      Component* target = nullptr;
      // The class must match exactly, and there is no early exit: with two components of the same
      // type the last one receives the override.
      if (info)
        for (const auto& c : e.components())
          if (&c->class_info() == info) target = c.get();
      SetWhere(path);
      if (!target) {
        Error("override of \"" + it.key() + "\": the template's root has no such component");
        continue;
      }
      if (!it.value().is_object()) {
        Error("override of \"" + it.key() + "\" must be an object of fields");
        continue;
      }
      ReadComponentFields(*target, *info, it.value(), path, false);
      // The rules run again for an overridden component, since the new values may break a rule
      // that the template's own values kept.
      if (info->content_check) ruled_.push_back(target);
    }
  }

  SceneLoader& loader_;
  std::string file_;
  // Points into a document owned elsewhere, either the SceneFileBuild's doc_ or the template
  // asset's root. It must stay alive and unchanged until the build is done.
  std::vector<const Json*> top_;
  std::size_t next_ = 0;
  int total_ = 0;
  int built_ = 0;
  bool finished_ = false;
  std::unordered_map<std::string, Entity*> ids_;
  std::vector<Deferred> deferred_;
  // Components whose content rules run in Finish, by which time their links are resolved.
  std::vector<const Component*> ruled_;
  std::vector<std::string> errors_;
  std::vector<Entity*> roots_;
  std::string where_;
  bool roots_checked_by_copier_ = false;
  // Entities whose required fields this file answers for, with the template each copies.
  std::vector<std::pair<const Entity*, std::string>> required_checks_;
};

// A scene build owns its parsed document.
class SceneFileBuild final : public SceneBuild {
 public:
  SceneFileBuild(SceneLoader& loader, std::string file, Json doc) : doc_(std::move(doc)) {
    std::vector<const Json*> top;
    // The pointers are taken from the member after the move, not from the parameter. doc_ is
    // declared before build_, so it is also destroyed after the build that points into it.
    for (const auto& e : doc_["entities"]) top.push_back(&e);
    build_ = std::make_unique<FileBuild>(loader, std::move(file), std::move(top), false);
  }
  bool Step(int budget) override { return build_->Step(budget); }
  float progress() const override { return build_->progress(); }
  bool Finish(std::vector<Entity*>& roots, std::string& error) override { return build_->Finish(roots, error); }

 private:
  Json doc_;
  std::unique_ptr<FileBuild> build_;
};

SceneLoader::SceneLoader(Engine& engine, std::string asset_dir) : engine_(engine), asset_dir_(std::move(asset_dir)) {}
SceneLoader::~SceneLoader() = default;

std::string SceneLoader::ScenePath(const std::string& scene) const { return asset_dir_ + "/scenes/" + scene + ".json"; }

std::unique_ptr<SceneBuild> SceneLoader::BeginScene(const std::string& scene, std::string& error) {
  // Scenes lie directly in their folder, so a slash is refused here although asset paths in
  // general may have one.
  if (!IsSafeAssetPath(scene) || scene.find('/') != std::string::npos) {
    error = "\"" + scene + "\" is not a scene name (a name is a file of assets/scenes/ without .json)";
    return nullptr;
  }
  const std::string file = ScenePath(scene);
  Json doc;
  if (!ReadJsonFile(file, doc, error)) {
    error = "cannot load scene \"" + scene + "\": " + error;
    return nullptr;
  }
  if (!doc.is_object() || !doc.contains("entities") || !doc["entities"].is_array()) {
    error = file + ": a scene file is {\"entities\": [ ... ]}";
    return nullptr;
  }
  if (doc["entities"].empty()) {
    error = file + ": the scene has no entities";
    return nullptr;
  }
  return std::make_unique<SceneFileBuild>(*this, file, std::move(doc));
}

bool SceneLoader::BuildScene(const std::string& scene, std::vector<Entity*>& roots, std::string& error) {
  auto build = BeginScene(scene, error);
  // On failure there is nothing to discard: either no build was started, or Finish has freed what
  // it built.
  if (!build) return false;
  return build->Finish(roots, error);
}

void SceneLoader::Discard(const std::vector<Entity*>& roots) {
  for (Entity* r : roots) EntityBuilder::Free(engine_, *r);
}

TemplateRef SceneLoader::LoadTemplate(const std::string& path_in, std::string& error) {
  std::string path = path_in;
  // With the ending removed, "lamp" and "lamp.json" share one cache entry. The size test keeps a
  // bare ".json" from becoming an empty path.
  if (path.size() > 5 && path.ends_with(".json")) path.resize(path.size() - 5);
  // Looking in the cache before the path check is enough, as a path is stored only after it has
  // passed that check.
  if (auto it = templates_.find(path); it != templates_.end()) return it->second;
  if (!IsSafeAssetPath(path)) {
    error = "template path \"" + path_in + "\" must be relative to assets/templates, without \"..\"";
    return {};
  }
  // While A is being probed it may load B, and if B copies A, this finds A still in the set.
  // Without it the two would load each other without end.
  if (validating_.count(path)) {
    error = "template \"" + path + "\" contains a copy of itself";
    return {};
  }
  auto asset = std::make_shared<TemplateAsset>();
  asset->path = path;
  asset->file = asset_dir_ + "/templates/" + path + ".json";
  if (!ReadJsonFile(asset->file, asset->root, error)) return {};
  if (!asset->root.is_object()) {
    error = asset->file + ": a template file is one entity object";
    return {};
  }
  // Validate once by building a throwaway copy: every later copy is then known good.
  validating_.insert(path);
  TemplateRef ref{asset};
  // The probe leaves the root's required fields to the files that copy the template.
  Entity* probe = BuildTemplate(ref, error, /*root_checked_by_caller=*/true);
  // Removed whether or not the probe was built. A failed template is not cached, so the next
  // request reads its file again.
  validating_.erase(path);
  if (!probe) return {};
  EntityBuilder::Free(engine_, *probe);
  templates_[path] = ref;
  return ref;
}

void SceneLoader::ForgetUnheldTemplates() {
  // A count of 1 means that the cache holds the last reference. A template dropped here is read
  // and probed again when next asked for.
  std::erase_if(templates_, [](const auto& entry) { return entry.second.asset.use_count() == 1; });
}

Entity* SceneLoader::BuildTemplate(const TemplateRef& templ, std::string& error, bool root_checked_by_caller) {
  // The template must be set, as its asset is used without a test. The build gets exactly one top
  // node, so a successful one yields a single root, which survives the local FileBuild and belongs
  // to the caller.
  FileBuild build(*this, templ.asset->file, {&templ.asset->root}, root_checked_by_caller);
  std::vector<Entity*> roots;
  if (!build.Finish(roots, error) || roots.empty()) {
    if (error.empty()) error = templ.asset->file + ": built nothing";
    return nullptr;
  }
  return roots.front();
}

}  // namespace vantage
