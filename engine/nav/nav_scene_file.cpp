#include "engine/nav/nav_scene_file.h"

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

namespace vantage {
namespace {

using Json = nlohmann::json;

// Shapes as the engine sees an entity: world matrix, world rotation, product of scales.
struct Pose {
  Mat4 world{1.0f};
  Quat rotation = QuatIdentity();
  Vec3 scale{1, 1, 1};
};

class SceneReader {
 public:
  SceneReader(std::string asset_dir, NavSceneGeometry& out) : asset_dir_(std::move(asset_dir)), out_(out) {}

  bool ReadFile(const std::string& file, Json& doc) {
    std::ifstream in(file);
    if (!in) return Fail(file + ": cannot open");
    try {
      doc = Json::parse(in);
    } catch (const std::exception& e) {
      return Fail(file + ": " + e.what());
    }
    return true;
  }

  bool Entity(const Json& node, const Pose& parent, const std::string& file, const std::string& where,
              int depth) {
    if (depth > 64) return Fail(file + ": " + where + ": templates nest too deep (a copy of itself?)");
    if (!node.is_object()) return Fail(file + ": " + where + ": an entity must be a JSON object");
    const std::string name = node.value("name", std::string("?"));
    const std::string path = where.empty() ? name : where + "/" + name;

    // A template copy: the template's root, with this entry's keys laid over it.
    Json merged;
    const Json* self = &node;
    std::string self_file = file;
    if (node.contains("template")) {
      if (!node["template"].is_string()) return Fail(file + ": " + path + ": \"template\" must be a path");
      std::string t = node["template"].get<std::string>();
      if (t.ends_with(".json")) t.resize(t.size() - 5);
      if (t.find("..") != std::string::npos || t.starts_with("/"))
        return Fail(file + ": " + path + ": template path \"" + t + "\" must stay inside assets/templates");
      const std::string tfile = asset_dir_ + "/templates/" + t + ".json";
      if (!ReadFile(tfile, merged)) return false;
      if (!merged.is_object()) return Fail(tfile + ": a template file is one entity object");
      for (const char* key : {"name", "position", "rotation", "scale", "active"})
        if (node.contains(key)) merged[key] = node[key];
      if (node.contains("children")) {
        if (!merged.contains("children")) merged["children"] = Json::array();
        for (const auto& c : node["children"]) merged["children"].push_back(c);
      }
      if (node.contains("override") && node["override"].is_object() && merged.contains("components"))
        for (auto& c : merged["components"])
          if (c.is_object() && c.contains("type") && node["override"].contains(c["type"]))
            for (auto it = node["override"][c["type"]].begin(); it != node["override"][c["type"]].end(); ++it)
              c[it.key()] = it.value();
      if (merged.contains("template")) {
        // A template built from a template: resolve it the same way.
        return Entity(merged, parent, tfile, where, depth + 1);
      }
      self = &merged;
    }

    Vec3 p(0), r(0), s(1);
    if (!ReadVec3(*self, "position", p, file, path) || !ReadVec3(*self, "rotation", r, file, path) ||
        !ReadVec3(*self, "scale", s, file, path))
      return false;
    const Quat q = EulerToQuat(r);
    Pose pose;
    pose.world = parent.world * (glm::translate(Mat4(1.0f), p) * glm::mat4_cast(q) * glm::scale(Mat4(1.0f), s));
    pose.rotation = glm::normalize(parent.rotation * q);
    pose.scale = parent.scale * s;
    const Vec3 position(pose.world[3]);

    if (self->contains("components")) {
      for (const auto& c : (*self)["components"]) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) continue;
        const std::string type = c["type"].get<std::string>();
        if (type == "NavWalkable") {
          Vec3 size(1);
          if (!ReadVec3(c, "size", size, self_file, path)) return false;
          const std::string shape = c.value("shape", std::string("box"));
          size *= pose.scale;
          if (shape == "plane") out_.geometry.AddWalkablePlane(position, Vec2(size.x, size.z), pose.rotation);
          else if (shape == "box") out_.geometry.AddWalkableBoxTop(position, size, pose.rotation);
          else return Fail(file + ": " + path + ": NavWalkable shape \"" + shape + "\" (use \"box\" or \"plane\")");
        } else if (type == "NavObstacle") {
          Vec3 size(1);
          if (!ReadVec3(c, "size", size, self_file, path)) return false;
          out_.geometry.AddBlockingBox(position, size * pose.scale, pose.rotation);
        } else if (type == "NavMeshData" && c.contains("file") && c["file"].is_string()) {
          out_.navmesh_file = c["file"].get<std::string>();
        }
      }
    }
    if (self->contains("children")) {
      if (!(*self)["children"].is_array()) return Fail(file + ": " + path + ": \"children\" must be a list");
      for (const auto& child : (*self)["children"])
        if (!Entity(child, pose, file, path, depth + 1)) return false;
    }
    return true;
  }

 private:
  bool ReadVec3(const Json& node, const char* key, Vec3& out, const std::string& file, const std::string& path) {
    if (!node.contains(key)) return true;
    const Json& v = node[key];
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
      return Fail(file + ": " + path + ": \"" + key + "\" must be [x, y, z]");
    out = Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
    return true;
  }
  bool Fail(std::string message) {
    if (out_.error.empty()) out_.error = std::move(message);
    return false;
  }

  std::string asset_dir_;
  NavSceneGeometry& out_;
};

}  // namespace

NavSceneGeometry ReadSceneNavGeometry(const std::string& asset_dir, const std::string& scene) {
  NavSceneGeometry result;
  if (scene.empty() || scene.find('/') != std::string::npos || scene.find("..") != std::string::npos) {
    result.error = "\"" + scene + "\" is not a scene name (a file of assets/scenes without .json)";
    return result;
  }
  const std::string file = asset_dir + "/scenes/" + scene + ".json";
  SceneReader reader(asset_dir, result);
  Json doc;
  if (!reader.ReadFile(file, doc)) return result;
  if (!doc.is_object() || !doc.contains("entities") || !doc["entities"].is_array()) {
    result.error = file + ": a scene file is {\"entities\": [...]}";
    return result;
  }
  for (const auto& e : doc["entities"])
    if (!reader.Entity(e, Pose{}, file, "", 0)) return result;
  return result;
}

}  // namespace vantage
