#include "game/ingame_ui/ingame_ui_calls.h"

#include "engine/core/log.h"
#include "game/ingame_ui/ui_handler.h"

namespace vantage::game {

namespace {
PlayScreenEvents* g_stand_in = nullptr;
}  // namespace

PlayScreenEvents* PlayScreen(const char* what) {
  if (g_stand_in) return g_stand_in;
  if (UIHandler::Instance) return UIHandler::Instance;
  log::Warning("the scene has no play screen (UIHandler): ", what, " skipped");
  return nullptr;
}

void SetPlayScreenStandIn(PlayScreenEvents* stand_in) { g_stand_in = stand_in; }

}  // namespace vantage::game
