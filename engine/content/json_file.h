#pragma once
// The one way content and scripts are read from disk: a regular file of bounded size,
// parsed as JSON with every parse and range error turned into a message, and nesting
// bounded so that code walking the document can recurse without running out of stack.
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace vantage {

// No scene, template or script comes near these; past them a file is refused rather than
// taking the game down.
inline constexpr std::size_t kMaxJsonFileBytes = 64u * 1024u * 1024u;
inline constexpr int kMaxJsonDepth = 256;

// Reads `file` into `out`. False with `error` starting with the file name.
bool ReadJsonFile(const std::string& file, nlohmann::json& out, std::string& error);

// The deepest nesting of arrays and objects in `doc` (a number or text is depth 0),
// without recursion.
int JsonDepth(const nlohmann::json& doc);

}  // namespace vantage
