#pragma once
// Navigation meshes: baking walkable geometry into a Detour mesh, saving it as a small
// checked file, loading it back, and the few queries the game needs outside the crowd.
//
// Baking costs a few hundred milliseconds for a street, so scenes ship a baked file
// (tools/bake_navmesh) and loading only copies bytes into Detour.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace vantage {

// The agent the mesh is baked for, and the voxel grid it is baked on. Distances in metres.
struct NavBakeSettings {
  float agent_radius = 0.3f;
  float agent_height = 1.8f;
  float max_climb = 0.4f;
  float max_slope_degrees = 45.0f;
  // Finer cells follow walls more closely but cost time and memory quadratically.
  float cell_size = 0.15f;
  float cell_height = 0.1f;
  friend bool operator==(const NavBakeSettings&, const NavBakeSettings&) = default;
};

// Empty when the settings can be baked; otherwise what to change.
std::string ValidateBakeSettings(const NavBakeSettings& settings);

// Triangles in world space, y up. Walkable triangles become ground where their slope and
// clearance allow; blocking ones (buildings, walls) only ever take ground away, including
// the ground inside their footprint, so nobody is routed through or inside a block.
class NavGeometry {
 public:
  // Counter-clockwise seen from above (the normal points up), as Recast expects.
  void AddWalkableTriangle(const Vec3& a, const Vec3& b, const Vec3& c);
  // A flat rectangle centred at `center`, `size` along its own x and z, turned by `rotation`.
  void AddWalkablePlane(const Vec3& center, const Vec2& size, const Quat& rotation);
  // The top face of a box of full extents `size` (a pavement, a ground slab).
  void AddWalkableBoxTop(const Vec3& center, const Vec3& size, const Quat& rotation);
  // A solid box nobody walks on or through.
  void AddBlockingBox(const Vec3& center, const Vec3& size, const Quat& rotation);

  bool Empty() const { return walkable_triangle_count_ == 0; }
  int TriangleCount() const { return static_cast<int>(indices_.size() / 3); }
  int WalkableTriangleCount() const { return walkable_triangle_count_; }

  // Stable over runs and machines for the same geometry; a baked file remembers it so a
  // scene whose walkable geometry changed is found to need a new bake.
  std::uint64_t Hash() const;

  // Raw arrays for the baker.
  const std::vector<float>& Vertices() const { return vertices_; }
  const std::vector<int>& Indices() const { return indices_; }
  const std::vector<unsigned char>& Areas() const { return areas_; }
  // Each blocking box's footprint (convex, counter-clockwise in xz) and its height range.
  struct BlockingVolume {
    std::vector<Vec2> footprint;
    float min_y = 0;
    float max_y = 0;
  };
  const std::vector<BlockingVolume>& BlockingVolumes() const { return blocking_; }

 private:
  int AddVertex(const Vec3& v);
  void AddTriangle(int a, int b, int c, bool walkable);

  std::vector<float> vertices_;
  std::vector<int> indices_;
  std::vector<unsigned char> areas_;
  std::vector<BlockingVolume> blocking_;
  int walkable_triangle_count_ = 0;
};

// A loaded or freshly baked mesh. Owns the Detour mesh and a query object for the queries
// below; the crowd makes its own queries.
class NavMesh {
 public:
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;
  ~NavMesh();

  const NavBakeSettings& Settings() const { return settings_; }
  // NavGeometry::Hash of what was baked.
  std::uint64_t SourceHash() const { return source_hash_; }
  int PolygonCount() const;
  dtNavMesh* Detour() const { return mesh_; }

  // The closest point of the mesh to `point` within `search_half_extents`, if any.
  std::optional<Vec3> NearestPoint(const Vec3& point,
                                   const Vec3& search_half_extents = Vec3(2, 4, 2)) const;
  // Length of the shortest walk from `from` to `to` (both snapped to the mesh); empty when
  // either is off the mesh or `to` cannot be reached.
  std::optional<float> PathLength(const Vec3& from, const Vec3& to) const;

  // The file image: header (magic, format version, bake settings, source hash, payload
  // size, payload checksum) followed by the Detour tile.
  std::vector<std::uint8_t> Serialize() const;

 private:
  friend struct NavMeshFactory;
  NavMesh() = default;

  NavBakeSettings settings_;
  std::uint64_t source_hash_ = 0;
  std::vector<std::uint8_t> tile_;  // Detour's own bytes, kept for Serialize
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
};

// Either a mesh or a message that says what went wrong and how to fix it.
struct NavMeshResult {
  std::unique_ptr<NavMesh> mesh;
  std::string error;
  explicit operator bool() const { return mesh != nullptr; }
};

// Bakes one solo mesh over the bounds of `geometry`.
NavMeshResult BakeNavMesh(const NavGeometry& geometry, const NavBakeSettings& settings);

// Reads a file image. `source` names it in errors (a path, or "memory"). A wrong magic,
// another format version, a size or checksum mismatch or a tile Detour refuses each give
// their own message.
NavMeshResult LoadNavMesh(std::span<const std::uint8_t> bytes, std::string_view source);
NavMeshResult LoadNavMeshFile(const std::string& path);

// Writes through a temporary file and a rename, so a crash never leaves half a mesh.
// Empty on success, otherwise the reason.
std::string SaveNavMeshFile(const NavMesh& mesh, const std::string& path);

// Bumped whenever the file layout or the meaning of the payload changes.
inline constexpr std::uint32_t kNavMeshFormatVersion = 1;

}  // namespace vantage
