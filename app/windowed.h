#pragma once
#include <string>

#include "app/game_app.h"

namespace vantage {
// Returned when there is no display to open a window on (and no screenshot asked for
// one offscreen); `no_display_reason` then says why.
inline constexpr int kNoDisplay = -1;

// Runs the game in a window with sound; returns the program's exit code, or kNoDisplay.
int RunWindowed(const AppOptions& options, std::string* no_display_reason = nullptr);
}  // namespace vantage
