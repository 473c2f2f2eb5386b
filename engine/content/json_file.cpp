/*
 * Loads a JSON file through a row of checks and measures how deeply a document nests. ReadJsonFile
 * looks at existence, kind and size before it opens the file, then lets a parser callback stop the
 * parse at the first level too deep. The output is assigned only after a complete parse, so a
 * failed read leaves it as it was.
 */
#include "engine/content/json_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace vantage {

int JsonDepth(const nlohmann::json& doc) {
  int deepest = 0;
  // The list of nodes still to visit stands in for the call stack. For {"a":[1]} the object sets
  // the depth to 1, the array to 2, and the number adds nothing.
  std::vector<std::pair<const nlohmann::json*, int>> todo{{&doc, 0}};
  while (!todo.empty()) {
    const auto [node, depth] = todo.back();
    todo.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *node) todo.push_back({&child, depth + 1});
  }
  return deepest;
}

bool ReadJsonFile(const std::string& file, nlohmann::json& out, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) {
    error = file + ": cannot open the file (does it exist?)";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    error = file + ": is not a file (a folder or device is in its place)";
    return false;
  }
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxJsonFileBytes) {
    error = file + ": is larger than " + std::to_string(kMaxJsonFileBytes) + " bytes";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot open the file";
    return false;
  }
  try {
    // The parser itself does not recurse; stopping at the depth limit keeps the
    // document small enough for everything that walks it afterwards.
    int depth = 0;
    // The parser passes 0 for the outermost array or object, hence d + 1: level 256 is still
    // accepted and level 257 throws.
    nlohmann::json::parser_callback_t limit = [&depth](int d, nlohmann::json::parse_event_t event,
                                                       nlohmann::json&) {
      if (event == nlohmann::json::parse_event_t::object_start ||
          event == nlohmann::json::parse_event_t::array_start) {
        depth = std::max(depth, d + 1);
        // Throwing ends the parse at once, whereas returning false would only drop the value. The
        // type is not one of the JSON library's exceptions, so it gets its own catch below.
        if (depth > kMaxJsonDepth) throw std::length_error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      }
      return true;
    };
    out = nlohmann::json::parse(in, limit);
  } catch (const nlohmann::json::exception& e) {
    // Parse errors and numbers no double can hold (1e400) alike.
    error = file + ": not valid JSON: " + e.what();
    return false;
  } catch (const std::length_error& e) {
    error = file + ": " + e.what();
    return false;
  }
  return true;
}

}  // namespace vantage
