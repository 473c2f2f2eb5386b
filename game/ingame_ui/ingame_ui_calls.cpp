#include "game/ingame_ui/ingame_ui_calls.h"

#include "engine/core/engine.h"

namespace vantage::game {

bool CallInGameInterface(Engine& engine, std::string_view method, const Value& arg) {
  Component* ui = nullptr;
  engine.ForEachEntity(
      [&](Entity& e) {
        if (ui) return;
        for (const auto& c : e.components())
          if (c->active_and_enabled() && c->class_info().name == "UIHandler") ui = c.get();
      },
      false);
  if (!ui || !ui->class_info().FindMethod(method)) {
    log::Debug("in-game interface absent: ", method, " skipped");
    return false;
  }
  return engine.Call(*ui, method, arg, true);
}

}  // namespace vantage::game
