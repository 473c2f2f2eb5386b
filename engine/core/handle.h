#pragma once
// Generational handles: anything that outlives a frame holds one of these instead of a
// pointer and checks it before use, so a destroyed entity reads as absent, never as freed
// memory.
#include <compare>
#include <cstdint>
#include <functional>

namespace vantage {

struct EntityHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 is never a live generation
  explicit operator bool() const { return generation != 0; }
  friend auto operator<=>(const EntityHandle&, const EntityHandle&) = default;
};

}  // namespace vantage

template <>
struct std::hash<vantage::EntityHandle> {
  std::size_t operator()(const vantage::EntityHandle& h) const noexcept {
    // Widened before the shift: size_t is 32 bits on some targets (WebAssembly).
    return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(h.generation) << 32) | h.index);
  }
};
