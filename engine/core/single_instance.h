#pragma once
// Single instances: a class-wide pointer to "the" component of a class (the level's
// controller, the menu, the sound manager...). Each class states in its Bind table when
// its pointer is set and cleared, and the engine applies that rule around the lifecycle
// hooks, so no class writes the set/clear lines by hand:
//
//   static inline MenuHandler* Instance = nullptr;
//   static void Bind(ClassBuilder<MenuHandler>& c) {
//     c.SingleInstance(&Instance, InstanceRule::kSetOnCreate | InstanceRule::kTakeOnEnableIfEmpty |
//                                     InstanceRule::kClearOnDisable);
//   }
//
// Whatever the rule, a component that is destroyed while it is the instance clears it, so
// the pointer never outlives its scene.
#include <cstdint>

namespace vantage {

class Component;

enum class InstanceRule : std::uint8_t {
  kNone = 0,
  kSetOnCreate = 1 << 0,          // before OnCreated: this one becomes the instance
  kSetOnFirstActive = 1 << 1,     // before OnFirstActive
  kSetOnEnable = 1 << 2,          // before every OnEnabled, taking over from any other
  kTakeOnEnableIfEmpty = 1 << 3,  // before OnEnabled, only when there is no instance
  kClearOnDisable = 1 << 4,       // after OnDisabled, when this one is the instance
};

constexpr InstanceRule operator|(InstanceRule a, InstanceRule b) {
  return static_cast<InstanceRule>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool Has(InstanceRule rule, InstanceRule part) {
  return (static_cast<std::uint8_t>(rule) & static_cast<std::uint8_t>(part)) != 0;
}

// The moments the engine reports to a class's instance slot.
enum class InstanceMoment : std::uint8_t { kCreate, kFirstActive, kEnable, kDisable, kDestroy };

// Applies `rule` at `moment` to the class-wide pointer `slot` on behalf of `self`.
template <class T>
void ApplyInstanceRule(T*& slot, T& self, InstanceRule rule, InstanceMoment moment) {
  switch (moment) {
    case InstanceMoment::kCreate:
      if (Has(rule, InstanceRule::kSetOnCreate)) slot = &self;
      break;
    case InstanceMoment::kFirstActive:
      if (Has(rule, InstanceRule::kSetOnFirstActive)) slot = &self;
      break;
    case InstanceMoment::kEnable:
      if (Has(rule, InstanceRule::kSetOnEnable)) slot = &self;
      else if (Has(rule, InstanceRule::kTakeOnEnableIfEmpty) && !slot) slot = &self;
      break;
    case InstanceMoment::kDisable:
      if (Has(rule, InstanceRule::kClearOnDisable) && slot == &self) slot = nullptr;
      break;
    case InstanceMoment::kDestroy:
      if (slot == &self) slot = nullptr;
      break;
  }
}

}  // namespace vantage
