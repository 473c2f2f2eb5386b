#pragma once
// Calls into the in-game interface (the play screen's controller, class "UIHandler") by
// method name. Characters and the rifle report outcomes through these, so they work in
// scenes (and tests) that have no play screen: the call is then skipped and logged.
#include <string_view>

#include "engine/core/value.h"

namespace vantage {
class Engine;
}

namespace vantage::game {

// Calls `method` on the live "UIHandler" component; false (with a debug line) when there
// is none or it has no such method.
bool CallInGameInterface(Engine& engine, std::string_view method, const Value& arg = {});

inline bool ShowLevelComplete(Engine& e) { return CallInGameInterface(e, "ShowLevelComplete"); }
inline bool ShowLevelFail(Engine& e) { return CallInGameInterface(e, "ShowLevelFail"); }
inline bool OnHeadShot(Engine& e) { return CallInGameInterface(e, "OnHeadShot"); }

}  // namespace vantage::game
