#pragma once
// The walkable geometry of a scene file, read straight from its JSON (and the templates it
// copies) without building entities, so the bake tool needs none of the game's component
// classes. Positions, rotations and scales compose exactly as the engine composes them,
// so a bake from the file and the geometry of the loaded scene hash alike.
#include <string>

#include "engine/nav/nav_mesh.h"

namespace vantage {

struct NavSceneGeometry {
  NavGeometry geometry;
  std::string navmesh_file;  // the NavMeshData file named in the scene, "" when none
  std::string error;         // names the file and entity; empty on success
};

// `scene` is a name under assets/scenes (no ".json"); templates come from assets/templates.
NavSceneGeometry ReadSceneNavGeometry(const std::string& asset_dir, const std::string& scene);

}  // namespace vantage
