// Bakes the navigation mesh of city scenes into assets/navmesh/, or checks that the baked
// files still match their scenes (--check, for CI). Exit status 0 when every scene is done.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "engine/content/asset_path.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_scene_file.h"
#include "engine/services/standard_services.h"

namespace {

using namespace vantage;

// The caller picks the stream: --help prints to stdout and succeeds, while a bad command line
// prints to stderr so the text does not mix with normal output.
void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: vantage_bake_navmesh [--assets DIR] [--check] SCENE...\n"
               "  Reads assets/scenes/SCENE.json, collects its NavWalkable and NavObstacle entities\n"
               "  and writes the file its NavMeshData names (default navmesh/SCENE.navmesh).\n"
               "  --assets DIR  the asset folder (default %s)\n"
               "  --check       write nothing; fail when a baked file is missing, damaged or stale\n",
               VANTAGE_DEFAULT_ASSET_DIR);
}

// The scene as the game loads it: every component class known, the services its fields use.
NavSceneGeometry ReadScene(const std::string& assets, const std::string& scene) {
  // Order matters: the component classes are registered before the engine is built on the
  // registry, and the services are installed before the scene is read. The geometry is returned by
  // value, after which the engine and registry are destroyed.
  Registry registry;
  RegisterAllComponents(registry);
  EngineConfig config;
  config.asset_dir = assets;
  Engine engine(config, registry);
  InstallStandardServices(engine);
  return ReadSceneNavGeometry(engine, scene);
}

// Returns 0 on success and 1 on failure, so main can add the results up. With `check` set it
// returns before anything is baked or written.
int BakeScene(const std::string& assets, const std::string& scene, bool check) {
  NavSceneGeometry read = ReadScene(assets, scene);
  if (!read.error.empty()) {
    std::fprintf(stderr, "%s\n", read.error.c_str());
    return 1;
  }
  // A scene without its own file name gets one from the scene's name: "harbor" becomes
  // navmesh/harbor.navmesh.
  const std::string relative = read.navmesh_file.empty() ? "navmesh/" + scene + ".navmesh" : read.navmesh_file;
  // The path comes from scene data or from the command line, so it is tested before it is joined
  // to the asset folder and read or written.
  if (!IsSafeAssetPath(relative)) {
    std::fprintf(stderr, "%s: NavMeshData file \"%s\" must be a path inside the asset folder\n", scene.c_str(),
                 relative.c_str());
    return 1;
  }
  const std::string out = assets + "/" + relative;
  // Baking and checking share these default settings, so a changed default makes the comparison
  // below report older files as stale.
  const NavBakeSettings settings;
  if (check) {
    const NavMeshResult existing = LoadNavMeshFile(out);
    if (!existing) {
      std::fprintf(stderr, "%s\n", existing.error.c_str());
      return 1;
    }
    // Compares the hash stored in the file with one of the geometry just collected, so a check
    // never has to bake.
    if (existing.mesh->SourceHash() != read.geometry.Hash() || !(existing.mesh->Settings() == settings)) {
      std::fprintf(stderr, "%s: stale; the scene's walkable geometry or the agent settings changed since it was "
                           "baked (run vantage_bake_navmesh %s)\n", out.c_str(), scene.c_str());
      return 1;
    }
    std::printf("%s: up to date (%d polygons)\n", out.c_str(), existing.mesh->PolygonCount());
    return 0;
  }
  // Times the bake alone, without loading the scene or saving the file.
  const auto start = std::chrono::steady_clock::now();
  const NavMeshResult baked = BakeNavMesh(read.geometry, settings);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!baked) {
    std::fprintf(stderr, "%s: %s\n", scene.c_str(), baked.error.c_str());
    return 1;
  }
  // An empty string means the file was saved.
  if (const std::string error = SaveNavMeshFile(*baked.mesh, out); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %d triangles -> %d polygons in %.0f ms, %zu bytes\n", out.c_str(),
              read.geometry.TriangleCount(), baked.mesh->PolygonCount(), ms, baked.mesh->Serialize().size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string assets = VANTAGE_DEFAULT_ASSET_DIR;
  bool check = false;
  std::vector<std::string> scenes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    } else if (arg == "--check") {
      check = true;
    } else if (arg == "--assets") {
      // The next argument is taken as the folder whatever it looks like, even if it starts with a
      // dash.
      if (i + 1 >= argc) {
        std::fprintf(stderr, "--assets needs a folder\n");
        return 2;
      }
      assets = argv[++i];
    } else if (arg.starts_with("-")) {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      Usage(stderr);
      return 2;
    } else {
      scenes.push_back(arg);
    }
  }
  if (scenes.empty()) {
    Usage(stderr);
    return 2;
  }
  int failed = 0;
  // A failed scene does not stop the ones after it. The count is folded into status 1 below,
  // because a raw count of 2 would look like the usage error.
  for (const std::string& scene : scenes) failed += BakeScene(assets, scene, check);
  return failed == 0 ? 0 : 1;
}
