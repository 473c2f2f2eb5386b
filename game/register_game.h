#pragma once
namespace vantage {
class Registry;
}
namespace vantage::game {
// Every gameplay component class, registered from this one list.
void RegisterGameComponents(Registry& registry);
}  // namespace vantage::game
