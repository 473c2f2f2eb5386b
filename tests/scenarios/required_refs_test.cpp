// Content the game cannot run without, left out of the real assets: the run refuses to
// start the scene (the program's exit 3) and says which file, entity, component and field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "app/game_app.h"

namespace vantage::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Edit = std::function<void(nlohmann::json&)>;

// The game's asset folder with a few files edited: everything else is linked, so the
// rest of the content is the real one.
void Mirror(const fs::path& from, const fs::path& to, const fs::path& rel, const std::map<std::string, Edit>& edits) {
  // True for the root, for an edited file and for each folder above one. The added slash makes a
  // folder match whole path names only: with an edit of "scenes/City01_Baking.json", "scenes"
  // matches but a sibling called "scene" would not.
  const bool edited_below = std::any_of(edits.begin(), edits.end(), [&](const auto& e) {
    return rel.empty() || e.first == rel.string() || e.first.starts_with(rel.string() + "/");
  });
  if (!edited_below) {
    // One link stands in for a whole untouched folder, so the recursion goes down only towards the
    // edits. The link's parent exists because the caller made it before listing its entries.
    fs::create_symlink(from / rel, to / rel);
    return;
  }
  // An edited file has to be handled before the folder code below, which would make a directory of
  // its name. The result is written as a new file, so the source asset keeps its content.
  if (auto it = edits.find(rel.string()); it != edits.end()) {
    nlohmann::json doc = nlohmann::json::parse(std::ifstream(from / rel));
    it->second(doc);
    std::ofstream(to / rel) << doc.dump(1);
    return;
  }
  fs::create_directories(to / rel);
  for (const auto& entry : fs::directory_iterator(from / rel)) Mirror(from, to, rel / entry.path().filename(), edits);
}

// Depth-first search that looks at a node's own components before its descendants and returns the
// first match. The pointer leads into the caller's document, so an edit through it changes what
// Mirror writes; it is null when nothing matches.
nlohmann::json* FindComponent(nlohmann::json& node, const std::string& type) {
  if (node.contains("components"))
    for (auto& c : node["components"])
      if (c["type"] == type) return &c;
  if (node.contains("entities"))
    for (auto& e : node["entities"])
      if (auto* found = FindComponent(e, type)) return found;
  if (node.contains("children"))
    for (auto& e : node["children"])
      if (auto* found = FindComponent(e, type)) return found;
  return nullptr;
}

TEST(RequiredReferences, ContentWithoutThemStopsTheLevelWithTheFieldNamed) {
  struct Case {
    const char* file;
    Edit edit;
    std::vector<std::string> message_parts;
  };
  // Each edit keeps the component and spoils one field: a reference erased, a list entry set to
  // null, a list erased, which is expected to be reported as empty.
  const Case cases[] = {
      {"templates/levels/level01.json", [](nlohmann::json& d) { FindComponent(d, "LevelData")->erase("_playerPoint"); },
       {"templates/levels/level01.json: entity \"Level01\": LevelData: field \"_playerPoint\""}},
      {"scenes/City01_Baking.json", [](nlohmann::json& d) { (*FindComponent(d, "GameManager"))["mg_Levels"][0] = nullptr; },
       {"City01_Baking.json", "entity \"GameManager\": GameManager: field \"mg_Levels\": entry 0 is not set"}},
      {"scenes/City01_Baking.json", [](nlohmann::json& d) { FindComponent(d, "GameManager")->erase("mg_PlayerGunsParent"); },
       {"City01_Baking.json", "GameManager: field \"mg_PlayerGunsParent\": is an empty list"}},
  };
  const fs::path root = fs::temp_directory_path() / ("vantage_required_refs_" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Removing the tree deletes the links themselves and does not follow them into the real
    // assets.
    fs::remove_all(root);
    fs::create_directories(root);
    Mirror(VANTAGE_TEST_ASSET_DIR, root / "assets", "", {{c.file, c.edit}});

    AppOptions options;
    options.memory_save = true;
    options.headless = true;
    options.asset_dir = (root / "assets").string();
    options.level = 1;
    GameApp app(options);
    std::string error;
    ASSERT_TRUE(app.Start(error)) << "the start-up scene does not need the level: " << error;
    // Stops at the first failure. If 1200 frames pass without one, the failure text is still empty
    // and the substring checks below fail.
    for (int i = 0; i < 1200 && app.failure().empty(); ++i) app.Step();
    for (const std::string& part : c.message_parts) EXPECT_THAT(app.failure(), HasSubstr(part));
    EXPECT_NE(app.engine().scene_name(), "City01_Baking") << "the level must not start without its references";
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace vantage::testing
