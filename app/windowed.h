#pragma once
#include "app/game_app.h"

namespace vantage {
// Runs the game in a window with sound; returns the program's exit code.
int RunWindowed(const AppOptions& options);
}  // namespace vantage
