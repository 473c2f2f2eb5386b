// Scene and template files through the loader with every component class of the game
// registered: the bytes are written both as a scene and as a template, beside the game's
// real templates so that copies of them resolve. Any input must load or fail with a
// message, and leave no entity behind.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/game_app.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/services/standard_services.h"
#include "tests/fuzz/fuzz_support.h"

namespace vantage::fuzz {
namespace {

namespace fs = std::filesystem;

struct SceneRig {
  fs::path assets;
  Registry registry;
  std::unique_ptr<Engine> engine;

  SceneRig() {
    log::SetSink([](LogLevel, std::string_view) {});
    const fs::path game_assets = VANTAGE_FUZZ_ASSET_DIR;
    assets = ScratchDir() / "assets";
    fs::create_directories(assets / "scenes");
    fs::create_directories(assets / "templates");
    // The game's folders as they are, except the two the input is written into.
    for (const auto& entry : fs::directory_iterator(game_assets)) {
      const auto name = entry.path().filename();
      if (name != "scenes" && name != "templates") fs::create_directory_symlink(entry.path(), assets / name);
    }
    for (const auto& entry : fs::directory_iterator(game_assets / "templates"))
      fs::create_symlink(entry.path(), assets / "templates" / entry.path().filename());
    fs::create_symlink(game_assets / "scenes" / "scene_list.json", assets / "scenes" / "scene_list.json");
    RegisterAllComponents(registry);
    EngineConfig config;
    config.asset_dir = assets.string();
    engine = std::make_unique<Engine>(config, registry);
    // Fields that name animations and sounds are read through the services.
    InstallStandardServices(*engine);
  }
};

}  // namespace
}  // namespace vantage::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantage;
  using namespace vantage::fuzz;
  static SceneRig rig;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteWholeFile(rig.assets / "scenes" / "fuzz.json", bytes);
  WriteWholeFile(rig.assets / "templates" / "fuzz.json", bytes);
  const std::size_t live = rig.engine->live_entity_count();
  {
    // A loader of its own each time: templates are cached per loader.
    SceneLoader loader(*rig.engine, rig.assets.string());
    std::vector<Entity*> roots;
    std::string error;
    if (loader.BuildScene("fuzz", roots, error)) loader.Discard(roots);
    else if (error.empty()) Fail("a scene that failed to load said nothing");

    error.clear();
    if (TemplateRef t = loader.LoadTemplate("fuzz", error)) {
      // A copy made while playing is checked again (its root's required fields too).
      error.clear();
      if (Entity* copy = loader.BuildTemplate(t, error)) loader.Discard({copy});
      else if (error.empty()) Fail("a template copy that failed said nothing");
    } else if (error.empty()) {
      Fail("a template that failed to load said nothing");
    }
  }
  if (rig.engine->live_entity_count() != live) Fail("a load left entities behind");
  return 0;
}
