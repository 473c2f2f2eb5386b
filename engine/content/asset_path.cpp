/*
 * Checks an asset path by its text alone, part by part between slashes, without touching the disk.
 */
#include "engine/content/asset_path.h"

namespace vantage {

bool IsSafeAssetPath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  // The "<=" gives a trailing slash its empty last part, so "a/" is refused.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace vantage
