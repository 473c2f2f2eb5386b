/*
 * Builds a scene's entities through the scene loader, gathers their walkable geometry and looks
 * for the navmesh file the scene names. A failed build returns early with the error filled in and
 * the geometry still empty.
 */
#include "engine/nav/nav_scene_file.h"

#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/nav/nav_components.h"

namespace vantage {
namespace {

// Depth first with the entity itself before its children, so the topmost data on a branch wins.
const NavMeshData* FindMeshData(const Entity& e) {
  if (const NavMeshData* data = e.Get<NavMeshData>()) return data;
  for (const Entity* child : e.children())
    if (const NavMeshData* data = FindMeshData(*child)) return data;
  return nullptr;
}

}  // namespace

NavSceneGeometry ReadSceneNavGeometry(Engine& engine, const std::string& scene) {
  NavSceneGeometry result;
  SceneLoader loader(engine, engine.config().asset_dir);
  std::vector<Entity*> roots;
  if (!loader.BuildScene(scene, roots, result.error)) return result;
  result.geometry = GatherNavGeometry(roots);
  for (const Entity* r : roots)
    if (const NavMeshData* data = FindMeshData(*r)) {
      result.navmesh_file = data->file;
      break;
    }
  // The built entities were never attached: the engine frees them when it goes.
  return result;
}

}  // namespace vantage
