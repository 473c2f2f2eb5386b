#pragma once
// The walkable geometry of a scene file for the bake tool, read through the scene loader
// itself: the entities are built (no component is created, nothing runs) and their
// NavWalkable and NavObstacle components gathered exactly as a loaded scene's are, so the
// bake and the loaded scene hash alike. The engine's registry must know every component
// class the scene uses, and its services whatever the scene's fields load (sounds,
// animation files).
#include <string>

#include "engine/core/engine.h"
#include "engine/nav/nav_mesh.h"

namespace vantage {

struct NavSceneGeometry {
  NavGeometry geometry;
  std::string navmesh_file;  // the NavMeshData file named in the scene, "" when none
  std::string error;         // names the file and entity; empty on success
};

// `scene` is a name under the engine's assets/scenes (no ".json").
NavSceneGeometry ReadSceneNavGeometry(Engine& engine, const std::string& scene);

}  // namespace vantage
