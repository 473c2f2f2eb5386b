#pragma once
// A street block in miniature: a 40 m square of ground with a 10 x 6 x 10 m building in
// the middle, so any walk from one side to the other has to go round it.
#include "engine/nav/nav_mesh.h"

namespace vantage::test {

inline constexpr float kBuildingHalf = 5.0f;

inline NavGeometry BlockFixture() {
  NavGeometry g;
  g.AddWalkablePlane(Vec3(0, 0, 0), Vec2(40, 40), QuatIdentity());
  g.AddBlockingBox(Vec3(0, 3, 0), Vec3(2 * kBuildingHalf, 6, 2 * kBuildingHalf), QuatIdentity());
  return g;
}

inline bool InsideBuilding(const Vec3& p, float margin = 0) {
  return std::abs(p.x) < kBuildingHalf + margin && std::abs(p.z) < kBuildingHalf + margin;
}

}  // namespace vantage::test
