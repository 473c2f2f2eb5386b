#pragma once
// The one check for paths that content and tools name inside the asset folder.
#include <string_view>

namespace vantage {

// True for a relative path that stays inside its folder: not empty, no leading "/", no
// backslash, no empty part and no ".." part. Dots inside a name are fine ("a..b.wav").
bool IsSafeAssetPath(std::string_view path);

}  // namespace vantage
