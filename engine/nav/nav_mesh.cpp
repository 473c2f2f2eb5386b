/*
 * Turns collected triangles and blocking boxes into a Detour navigation mesh, answers point and
 * path-length queries on it, and stores it as a checksummed file. Geometry is gathered first; the
 * bake then checks it, runs it through the Recast stages in a fixed order and packs the result
 * into one Detour tile. A fresh bake and a loaded file meet in the same factory, which keeps its
 * own copy of the tile for saving and gives Detour a second one. Failures come back as text in the
 * result rather than as exceptions, and saving returns an empty string when it worked.
 */
#include "engine/nav/nav_mesh.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace vantage {
namespace {

// Detour leaves the meaning of polygon flags to us; every baked polygon is plain ground.
constexpr unsigned short kGroundPolyFlag = 1;
// Detour is built for at most six vertices per polygon and refuses tile data made with more.
constexpr int kMaxVertsPerPoly = 6;
// Size of the search's node pool. A search that uses it up ends with a partial path, which
// PathLength reports as no path.
constexpr int kQueryNodes = 2048;
// Bounds both the polygons of a path and the corner points of the straightened path in PathLength.
constexpr int kMaxPathPolys = 512;

constexpr std::array<char, 8> kMagic = {'V', 'N', 'A', 'V', 'M', 'E', 'S', 'H'};
// magic, version, payload size, checksum; then the checked body.
constexpr std::size_t kPrefixSize = 8 + 4 + 4 + 8;
// six settings floats and the source hash precede the Detour tile.
constexpr std::size_t kBodyHeaderSize = 6 * 4 + 8;

// FNV-1a: tiny, stable everywhere, and plenty to catch a truncated or bit-flipped file.
class Fnv1a {
 public:
  // May be called repeatedly: the result depends only on the bytes in sequence, not on how they
  // were split between calls.
  void Add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash_ ^= bytes[i];
      hash_ *= 0x100000001b3ull;
    }
  }
  std::uint64_t Value() const { return hash_; }

 private:
  // The standard 64-bit FNV starting value. Changing it, or the multiplier above, makes every
  // saved file fail its checksum and every stored source hash differ.
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

std::uint64_t Checksum(std::span<const std::uint8_t> bytes) {
  Fnv1a h;
  h.Add(bytes.data(), bytes.size());
  return h.Value();
}

// Least significant byte first whatever the host's byte order, so 0x01020304 is written as 04 03
// 02 01. GetU32 reverses it.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// memcpy rather than std::bit_cast: the WebAssembly toolchain's library has no bit_cast yet.
std::uint32_t BitsOf(float v) {
  std::uint32_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}
// Stores the exact bits, so a setting reads back as the same float with no rounding through text.
void PutF32(std::vector<std::uint8_t>& out, float v) { PutU32(out, BitsOf(v)); }

// Reads four bytes without a bounds check; the caller must have checked the length first.
std::uint32_t GetU32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}
// The widening cast has to come before the shift: a byte would otherwise promote to int, where a
// shift by 32 or more is undefined.
std::uint64_t GetU64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}
float GetF32(const std::uint8_t* p) {
  const std::uint32_t u = GetU32(p);
  float v = 0;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// Andrew's monotone chain; the footprint of a turned box is the hull of its eight corners.
std::vector<Vec2> ConvexHull(std::vector<Vec2> points) {
  std::sort(points.begin(), points.end(), [](const Vec2& a, const Vec2& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  // The top and bottom corners of an upright box coincide in plan, so its eight points shrink to
  // four here.
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return points;
  // Positive when o, a, b turn left. The loops below pop while it is zero or negative, which also
  // drops points lying on a straight edge.
  auto cross = [](const Vec2& o, const Vec2& a, const Vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  // Each pass can push every point once, so twice the count is always enough room.
  std::vector<Vec2> hull(2 * points.size());
  std::size_t k = 0;
  for (const Vec2& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // The second pass walks back from the last point but one. Starting `lower` at k + 1 stops it
  // from popping the chain the first pass finished. For the unit square the first pass leaves
  // (0,0), (1,0), (1,1) with k = 3, so nothing is popped until k reaches 4.
  for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
    const Vec2& p = points[i - 1];
    while (k >= lower && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // The second pass ends on the starting point again, so the last entry is dropped. Points all on
  // one line leave just their two ends, which the bake skips as having no area.
  hull.resize(k - 1);
  return hull;
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Recast objects come from its own allocators; these free whatever a failed bake left.
struct RecastScratch {
  rcHeightfield* solid = nullptr;
  rcCompactHeightfield* compact = nullptr;
  rcContourSet* contours = nullptr;
  rcPolyMesh* poly = nullptr;
  rcPolyMeshDetail* detail = nullptr;
  // Runs on every return from the bake, successful or not. Stages that were never reached are
  // still null, which the Recast free functions accept.
  ~RecastScratch() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(compact);
    rcFreeContourSet(contours);
    rcFreePolyMesh(poly);
    rcFreePolyMeshDetail(detail);
  }
};

std::string FormatSettings(const NavBakeSettings& s) {
  std::ostringstream out;
  out << "radius " << s.agent_radius << ", height " << s.agent_height << ", climb " << s.max_climb
      << ", slope " << s.max_slope_degrees << ", cell " << s.cell_size << "/" << s.cell_height;
  return out.str();
}

}  // namespace

// Returns an empty string for usable settings, otherwise the first problem found. Both the bake
// and the loader call it; the bake relies on it before dividing by the cell sizes.
std::string ValidateBakeSettings(const NavBakeSettings& s) {
  auto positive = [](float v) { return std::isfinite(v) && v > 0; };
  if (!positive(s.cell_size) || !positive(s.cell_height))
    return "cell_size and cell_height must be positive (" + FormatSettings(s) + ")";
  if (!positive(s.agent_height)) return "agent_height must be positive";
  // Zero is allowed and simply means no erosion around walls.
  if (!std::isfinite(s.agent_radius) || s.agent_radius < 0) return "agent_radius must be 0 or more";
  if (!std::isfinite(s.max_climb) || s.max_climb < 0) return "max_climb must be 0 or more";
  // At 0 degrees the bake's normal limit would be cos 0 = 1, and its `<=` test would reject even
  // level ground. isfinite comes first because NaN would pass both comparisons.
  if (!std::isfinite(s.max_slope_degrees) || s.max_slope_degrees <= 0 || s.max_slope_degrees >= 90)
    return "max_slope_degrees must lie between 0 and 90 (exclusive)";
  return {};
}

// ---------------------------------------------------------------------------------------
// NavGeometry

int NavGeometry::AddVertex(const Vec3& v) {
  // Vertices lie in one flat array of x, y, z, so the new index is a third of the length minus
  // one: 0 for the first vertex. Equal positions are not merged.
  vertices_.insert(vertices_.end(), {v.x, v.y, v.z});
  return static_cast<int>(vertices_.size() / 3) - 1;
}

// The indices are not range-checked. areas_ gains one entry per triangle and must stay parallel to
// the index triples. The corner order matters for ground: cross(b - a, c - a) must point up, or
// the bake clears the walkable mark.
void NavGeometry::AddTriangle(int a, int b, int c, bool walkable) {
  indices_.insert(indices_.end(), {a, b, c});
  // The slope test happens at bake time; here only the intent is recorded.
  areas_.push_back(walkable ? RC_WALKABLE_AREA : RC_NULL_AREA);
  if (walkable) ++walkable_triangle_count_;
}

void NavGeometry::AddWalkableTriangle(const Vec3& a, const Vec3& b, const Vec3& c) {
  AddTriangle(AddVertex(a), AddVertex(b), AddVertex(c), true);
}

// size.x runs along local x and size.y along local z. The corners are ordered so that both
// triangles face local +y: for a 2 by 4 plane the first cross product has y = 4 * 2 = 8. A
// rotation that turns the plane over makes it face down, and the bake then drops it.
void NavGeometry::AddWalkablePlane(const Vec3& center, const Vec2& size, const Quat& rotation) {
  const float hx = size.x * 0.5f, hz = size.y * 0.5f;
  const int v0 = AddVertex(center + rotation * Vec3(-hx, 0, -hz));
  const int v1 = AddVertex(center + rotation * Vec3(-hx, 0, hz));
  const int v2 = AddVertex(center + rotation * Vec3(hx, 0, hz));
  const int v3 = AddVertex(center + rotation * Vec3(hx, 0, -hz));
  AddTriangle(v0, v1, v2, true);
  AddTriangle(v0, v2, v3, true);
}

// Adds only the top face; the sides are left out. The half-height offset is rotated too, so a
// tilted box gets its tilted top. An upright box of height 1 centred at y = 0.5 yields a plane at
// y = 1.
void NavGeometry::AddWalkableBoxTop(const Vec3& center, const Vec3& size, const Quat& rotation) {
  AddWalkablePlane(center + rotation * Vec3(0, size.y * 0.5f, 0), Vec2(size.x, size.z), rotation);
}

// Records the box twice: as twelve triangles that fill the heightfield, and as a footprint with a
// height range that the bake uses to clear ground inside it.
void NavGeometry::AddBlockingBox(const Vec3& center, const Vec3& size, const Quat& rotation) {
  const Vec3 h = size * 0.5f;
  std::array<int, 8> v{};
  std::vector<Vec2> corners2d;
  BlockingVolume volume;
  // Inverted limits, so the first corner sets both.
  volume.min_y = INFINITY;
  volume.max_y = -INFINITY;
  // Bits 0, 1 and 2 of the index choose the +x, +y and +z side, so corner 5 is (+x, -y, +z). The
  // face table below depends on this numbering: 0, 2, 6, 4 all have bit 0 clear and form the -x
  // face.
  for (int i = 0; i < 8; ++i) {
    const Vec3 local((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    const Vec3 world = center + rotation * local;
    v[static_cast<std::size_t>(i)] = AddVertex(world);
    corners2d.emplace_back(world.x, world.z);
    volume.min_y = std::min(volume.min_y, world.y);
    volume.max_y = std::max(volume.max_y, world.y);
  }
  // The faces give the heightfield the block's real shape (so nothing walks under a low
  // overhang); their area is null, so none of them becomes ground.
  static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  for (const auto& f : kFaces) {
    AddTriangle(v[f[0]], v[f[1]], v[f[2]], false);
    AddTriangle(v[f[0]], v[f[2]], v[f[3]], false);
  }
  // In the footprint, the y of each Vec2 holds world z.
  volume.footprint = ConvexHull(std::move(corners2d));
  blocking_.push_back(std::move(volume));
}

// Covers vertices, indices, area marks and blocking volumes in the order they were added, so the
// same scene gathered in another order hashes differently. The value is stored with the baked mesh
// as its source hash.
std::uint64_t NavGeometry::Hash() const {
  // Millimetres: the scene file and the loaded scene compose transforms in the same order,
  // but a different compiler may round the last bit differently.
  Fnv1a h;
  auto add = [&h](float v) {
    // 1.2344 becomes 1234 and 1.2346 becomes 1235; 0.0 and -0.0 give the same value. The
    // coordinates must be finite and in range for llround.
    const std::int64_t mm = std::llround(static_cast<double>(v) * 1000.0);
    h.Add(&mm, sizeof mm);
  };
  for (float v : vertices_) add(v);
  h.Add(indices_.data(), indices_.size() * sizeof(int));
  h.Add(areas_.data(), areas_.size());
  for (const BlockingVolume& b : blocking_) {
    for (const Vec2& p : b.footprint) {
      add(p.x);
      add(p.y);
    }
    add(b.min_y);
    add(b.max_y);
  }
  return h.Value();
}

// ---------------------------------------------------------------------------------------
// NavMesh

struct NavMeshFactory {
  // Takes a Detour tile (our copy) and makes a working mesh of it, or says why not.
  static NavMeshResult Make(std::vector<std::uint8_t> tile, const NavBakeSettings& settings,
                            std::uint64_t source_hash, std::string_view source) {
    NavMeshResult result;
    std::unique_ptr<NavMesh> mesh(new NavMesh());
    mesh->settings_ = settings;
    mesh->source_hash_ = source_hash;
    // This copy stays as it was packed, and Serialize writes it out. Detour changes its own copy
    // when it links the tile.
    mesh->tile_ = std::move(tile);

    // Must come from dtAlloc, because with DT_TILE_FREE_DATA Detour frees the block itself once it
    // has accepted the tile.
    auto* detour_copy = static_cast<unsigned char*>(dtAlloc(static_cast<int>(mesh->tile_.size()), DT_ALLOC_PERM));
    if (!detour_copy) {
      result.error = std::string(source) + ": out of memory for the navigation mesh";
      return result;
    }
    std::memcpy(detour_copy, mesh->tile_.data(), mesh->tile_.size());
    mesh->mesh_ = dtAllocNavMesh();
    const dtStatus status =
        mesh->mesh_ ? mesh->mesh_->init(detour_copy, static_cast<int>(mesh->tile_.size()), DT_TILE_FREE_DATA)
                    : DT_FAILURE;
    if (dtStatusFailed(status)) {
      // A tile Detour refused was never handed over.
      dtFree(detour_copy);
      result.error = std::string(source) + ": Detour rejected the navigation mesh data" +
                     ((status & DT_WRONG_VERSION) ? " (it was written by another Detour version)" : "") +
                     "; rebake it with vantage_bake_navmesh";
      return result;
    }
    mesh->query_ = dtAllocNavMeshQuery();
    // Returning here destroys the unfinished mesh, whose destructor also frees the tile data that
    // Detour now owns.
    if (!mesh->query_ || dtStatusFailed(mesh->query_->init(mesh->mesh_, kQueryNodes))) {
      result.error = std::string(source) + ": could not create a navigation query";
      return result;
    }
    result.mesh = std::move(mesh);
    return result;
  }
};

NavMesh::~NavMesh() {
  // The query refers to the mesh, so it is freed first.
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
}

int NavMesh::PolygonCount() const {
  // The const pointer selects Detour's public getTile; the non-const overload is private and would
  // not compile here.
  const dtNavMesh* m = mesh_;
  int count = 0;
  for (int i = 0; i < m->getMaxTiles(); ++i) {
    const dtMeshTile* t = m->getTile(i);
    // A tile slot without a header is empty.
    if (t && t->header) count += t->header->polyCount;
  }
  return count;
}

std::optional<Vec3> NavMesh::NearestPoint(const Vec3& point, const Vec3& search_half_extents) const {
  // The default filter accepts a polygon only if it has at least one flag set, which is why the
  // bake must flag the ground.
  dtQueryFilter filter;
  dtPolyRef ref = 0;
  float nearest[3];
  // Finding nothing inside the box still counts as success, so the zero reference has to be tested
  // as well. Passing &point.x relies on Vec3 being three packed floats.
  if (dtStatusFailed(query_->findNearestPoly(&point.x, &search_half_extents.x, &filter, &ref, nearest)) ||
      ref == 0)
    return std::nullopt;
  return Vec3(nearest[0], nearest[1], nearest[2]);
}

// Measures between the mesh points nearest to the two positions, not between the positions
// themselves. Empty when either end has no mesh close by or when the end cannot be reached.
std::optional<float> NavMesh::PathLength(const Vec3& from, const Vec3& to) const {
  dtQueryFilter filter;
  // Half extents: the ends may lie up to 2 metres off the mesh along x and z, and 4 metres above
  // or below it.
  const float extents[3] = {2, 4, 2};
  dtPolyRef start = 0, end = 0;
  float start_pos[3], end_pos[3];
  query_->findNearestPoly(&from.x, extents, &filter, &start, start_pos);
  query_->findNearestPoly(&to.x, extents, &filter, &end, end_pos);
  // The snapped positions are set only when a polygon was found, so they are not read before this
  // test.
  if (!start || !end) return std::nullopt;
  std::array<dtPolyRef, kMaxPathPolys> path{};
  int count = 0;
  // For an unreachable target findPath still succeeds and leads to the closest polygon it reached.
  // Comparing the last polygon with the wanted one turns that, and a path cut off at the array's
  // size, into no result.
  if (dtStatusFailed(query_->findPath(start, end, start_pos, end_pos, &filter, path.data(), &count,
                                      kMaxPathPolys)) ||
      count == 0 || path[static_cast<std::size_t>(count - 1)] != end)
    return std::nullopt;
  std::array<float, kMaxPathPolys * 3> points{};
  int npoints = 0;
  if (dtStatusFailed(query_->findStraightPath(start_pos, end_pos, path.data(), count, points.data(),
                                              nullptr, nullptr, &npoints, kMaxPathPolys)))
    return std::nullopt;
  float length = 0;
  // Adds up the segments between corners: (0,0,0), (3,0,0), (3,0,4) gives 3 + 4 = 7. A single
  // point gives 0.
  for (int i = 1; i < npoints; ++i) {
    const std::size_t a = static_cast<std::size_t>(i - 1) * 3, b = static_cast<std::size_t>(i) * 3;
    length += glm::length(Vec3(points[b], points[b + 1], points[b + 2]) -
                          Vec3(points[a], points[a + 1], points[a + 2]));
  }
  return length;
}

std::vector<std::uint8_t> NavMesh::Serialize() const {
  std::vector<std::uint8_t> body;
  body.reserve(kBodyHeaderSize + tile_.size());
  // LoadNavMesh reads these fields at fixed offsets: floats at 0 to 20, the hash at 24, the tile
  // at 32. Any change in order or size must be made there too and needs a new format version.
  PutF32(body, settings_.agent_radius);
  PutF32(body, settings_.agent_height);
  PutF32(body, settings_.max_climb);
  PutF32(body, settings_.max_slope_degrees);
  PutF32(body, settings_.cell_size);
  PutF32(body, settings_.cell_height);
  PutU64(body, source_hash_);
  body.insert(body.end(), tile_.begin(), tile_.end());

  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  PutU32(out, kNavMeshFormatVersion);
  // Counts the tile alone, without the 32 bytes of settings and hash before it. A 1000-byte tile
  // gives a file of 24 + 32 + 1000 = 1056 bytes.
  PutU32(out, static_cast<std::uint32_t>(tile_.size()));
  PutU64(out, Checksum(body));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// ---------------------------------------------------------------------------------------
// Baking

NavMeshResult BakeNavMesh(const NavGeometry& geometry, const NavBakeSettings& settings) {
  NavMeshResult result;
  if (std::string problem = ValidateBakeSettings(settings); !problem.empty()) {
    result.error = "navigation bake settings: " + problem;
    return result;
  }
  if (geometry.Empty()) {
    result.error = "nothing to bake: the geometry has no walkable surface (mark ground with NavWalkable)";
    return result;
  }
  const std::vector<float>& verts = geometry.Vertices();
  for (std::size_t i = 0; i < verts.size(); i += 3) {
    // One NaN or infinity would spoil the bounds and the grid size derived from them, and could
    // not be rounded by Hash.
    if (!Finite(Vec3(verts[i], verts[i + 1], verts[i + 2]))) {
      result.error = "navigation geometry has a vertex that is not a finite number";
      return result;
    }
  }
  const int nverts = static_cast<int>(verts.size() / 3);
  const int ntris = geometry.TriangleCount();

  rcConfig cfg{};
  cfg.cs = settings.cell_size;
  cfg.ch = settings.cell_height;
  cfg.walkableSlopeAngle = settings.max_slope_degrees;
  // Each rounding errs on the strict side: height and radius go up, climb goes down. With cells of
  // 0.25, a height of 1.8 becomes 8 voxels, a climb of 0.4 becomes 1 and a radius of 0.3 becomes
  // 2.
  cfg.walkableHeight = static_cast<int>(std::ceil(settings.agent_height / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(settings.max_climb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(settings.agent_radius / cfg.cs));
  // Outline edges are split at about 12 world units, here converted to cells: 48 for a cell size
  // of 0.25.
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Both areas count cells, so they scale with the square of the cell size. At 0.25, isolated
  // regions under 4 square metres are dropped and regions under 25 are merged into neighbours
  // where possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = kMaxVertsPerPoly;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch;
  rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
  // Room above the highest surface for the agent's clearance test.
  cfg.bmax[1] += settings.agent_height;
  // Recast rounds a surface up to the next voxel top; starting the grid just under one
  // voxel below the lowest surface puts that surface (the street) on a voxel top, so
  // agents stand on it instead of a cell above it.
  cfg.bmin[1] -= cfg.ch * 0.999f;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  constexpr long long kMaxCells = 4096LL * 4096LL;
  // Widened before multiplying, since the product of two large int sizes could overflow. Testing
  // here also comes before the heightfield is allocated.
  if (static_cast<long long>(cfg.width) * cfg.height > kMaxCells) {
    std::ostringstream msg;
    msg << "navigation geometry spans " << cfg.width << " x " << cfg.height
        << " cells; raise cell_size or split the area (at most 4096 x 4096)";
    result.error = msg.str();
    return result;
  }

  // Downward faces and steep walkable triangles must not become ground.
  std::vector<unsigned char> areas = geometry.Areas();
  const std::vector<int>& tris = geometry.Indices();
  // The y of a unit normal is the cosine of the slope, so a larger limit angle gives a smaller
  // threshold: about 0.707 at 45 degrees.
  const float min_normal_y = std::cos(settings.max_slope_degrees * kDegToRad);
  for (int t = 0; t < ntris; ++t) {
    auto at = [&](int k) {
      const std::size_t i = static_cast<std::size_t>(tris[static_cast<std::size_t>(t * 3 + k)]) * 3;
      return Vec3(verts[i], verts[i + 1], verts[i + 2]);
    };
    const Vec3 n = glm::cross(at(1) - at(0), at(2) - at(0));
    const float len = glm::length(n);
    // The length test comes first so that a triangle without area never divides by zero. This only
    // ever clears marks, in a copy, so blocking faces stay null and the geometry's hash is
    // unaffected.
    if (len <= 0 || n.y / len <= min_normal_y) areas[static_cast<std::size_t>(t)] = RC_NULL_AREA;
  }

  // False turns off Recast's logging and timing.
  rcContext ctx(false);
  RecastScratch s;
  s.solid = rcAllocHeightfield();
  if (!s.solid || !rcCreateHeightfield(&ctx, *s.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    result.error = "navigation bake: out of memory for the heightfield";
    return result;
  }
  if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris, *s.solid,
                            cfg.walkableClimb)) {
    result.error = "navigation bake: rasterising the geometry failed";
    return result;
  }
  // The order matters: this one may make a low step walkable again, and the next two then remove
  // ledges with too deep a drop and spots without headroom for the agent.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *s.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *s.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *s.solid);

  s.compact = rcAllocCompactHeightfield();
  if (!s.compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *s.solid, *s.compact)) {
    result.error = "navigation bake: building the compact heightfield failed";
    return result;
  }
  // Before erosion, so the agent radius is kept from the blocks' walls too.
  for (const NavGeometry::BlockingVolume& b : geometry.BlockingVolumes()) {
    // The null faces alone do not keep agents off a low block, since rasterising and the
    // low-obstacle filter can pass the walkable mark to surfaces within climbing height. Marking
    // the volume here settles it.
    if (b.footprint.size() < 3) continue;
    std::vector<float> poly;
    for (const Vec2& p : b.footprint) poly.insert(poly.end(), {p.x, 0.0f, p.y});
    // The range reaches max_climb below the block, so ground under a slightly raised one is
    // cleared too, and one voxel above it because surfaces are rounded up. A block from 0.3 to 1.0
    // with climb 0.4 and voxel height 0.2 clears from -0.1 to 1.2.
    rcMarkConvexPolyArea(&ctx, poly.data(), static_cast<int>(b.footprint.size()), b.min_y - settings.max_climb,
                         b.max_y + cfg.ch, RC_NULL_AREA, *s.compact);
  }
  // Regions grow from the distance field, which in turn needs the eroded areas; the short-circuit
  // keeps that order and stops at the first failure. The border size is 0 because the mesh is a
  // single tile.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *s.compact) || !rcBuildDistanceField(&ctx, *s.compact) ||
      !rcBuildRegions(&ctx, *s.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
    result.error = "navigation bake: building walkable regions failed";
    return result;
  }
  s.contours = rcAllocContourSet();
  if (!s.contours || !rcBuildContours(&ctx, *s.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *s.contours)) {
    result.error = "navigation bake: tracing region outlines failed";
    return result;
  }
  s.poly = rcAllocPolyMesh();
  if (!s.poly || !rcBuildPolyMesh(&ctx, *s.contours, cfg.maxVertsPerPoly, *s.poly)) {
    result.error = "navigation bake: building polygons failed";
    return result;
  }
  s.detail = rcAllocPolyMeshDetail();
  if (!s.detail ||
      !rcBuildPolyMeshDetail(&ctx, *s.poly, *s.compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *s.detail)) {
    result.error = "navigation bake: building the height detail failed";
    return result;
  }
  // Caught here because Detour would also refuse an empty mesh, but without saying why.
  if (s.poly->npolys == 0) {
    result.error = "navigation bake: no walkable area is left (surfaces too small, too steep, or too low for an agent "
                   "of height " + std::to_string(settings.agent_height) + " and radius " +
                   std::to_string(settings.agent_radius) + ")";
    return result;
  }
  // Detour indexes vertices with 16 bits and refuses this many.
  if (s.poly->nverts >= 0xffff) {
    result.error = "navigation bake: too many vertices for one mesh; raise cell_size";
    return result;
  }
  // Recast leaves the flags at zero, and a polygon without a flag is invisible to the default
  // query filter.
  for (int i = 0; i < s.poly->npolys; ++i)
    if (s.poly->areas[i] == RC_WALKABLE_AREA) s.poly->flags[i] = kGroundPolyFlag;

  dtNavMeshCreateParams params{};
  params.verts = s.poly->verts;
  params.vertCount = s.poly->nverts;
  params.polys = s.poly->polys;
  params.polyAreas = s.poly->areas;
  params.polyFlags = s.poly->flags;
  params.polyCount = s.poly->npolys;
  params.nvp = s.poly->nvp;
  params.detailMeshes = s.detail->meshes;
  params.detailVerts = s.detail->verts;
  params.detailVertsCount = s.detail->nverts;
  params.detailTris = s.detail->tris;
  params.detailTriCount = s.detail->ntris;
  // World units as given in the settings, not the rounded voxel counts used above.
  params.walkableHeight = settings.agent_height;
  params.walkableRadius = settings.agent_radius;
  params.walkableClimb = settings.max_climb;
  // The polygon vertices are stored as cell counts from this mesh's own corner, so its bounds must
  // go with them.
  rcVcopy(params.bmin, s.poly->bmin);
  rcVcopy(params.bmax, s.poly->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) {
    result.error = "navigation bake: Detour could not pack the mesh";
    return result;
  }
  // Detour allocated the buffer, so it is copied into a vector and released with dtFree.
  std::vector<std::uint8_t> tile(data, data + size);
  dtFree(data);
  return NavMeshFactory::Make(std::move(tile), settings, geometry.Hash(), "baked mesh");
}

// ---------------------------------------------------------------------------------------
// Files

NavMeshResult LoadNavMesh(std::span<const std::uint8_t> bytes, std::string_view source) {
  NavMeshResult result;
  const std::string where(source);
  const std::string rebake = "; rebake it with vantage_bake_navmesh";
  // Tested before the length, so a short file of another kind is reported as the wrong type rather
  // than as truncated.
  if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
    result.error = where + ": not a navigation mesh file (wrong magic)";
    return result;
  }
  // From here on at least 24 + 32 = 56 bytes exist, which covers every fixed-offset read below.
  if (bytes.size() < kPrefixSize + kBodyHeaderSize) {
    result.error = where + ": navigation mesh file is truncated (" + std::to_string(bytes.size()) + " bytes)" + rebake;
    return result;
  }
  const std::uint32_t version = GetU32(bytes.data() + 8);
  // Comes before the size and checksum tests, because another version may arrange the rest
  // differently.
  if (version != kNavMeshFormatVersion) {
    result.error = where + ": navigation mesh format version " + std::to_string(version) + ", this build reads " +
                   std::to_string(kNavMeshFormatVersion) + rebake;
    return result;
  }
  const std::uint32_t tile_size = GetU32(bytes.data() + 12);
  const std::uint64_t expected_sum = GetU64(bytes.data() + 16);
  const std::span<const std::uint8_t> body = bytes.subspan(kPrefixSize);
  // An exact match, so missing bytes and extra bytes at the end are both refused.
  if (body.size() != kBodyHeaderSize + tile_size) {
    result.error = where + ": navigation mesh file should hold " + std::to_string(kPrefixSize + kBodyHeaderSize + tile_size) +
                   " bytes but holds " + std::to_string(bytes.size()) + rebake;
    return result;
  }
  if (Checksum(body) != expected_sum) {
    result.error = where + ": navigation mesh file is damaged (checksum mismatch)" + rebake;
    return result;
  }
  NavBakeSettings settings;
  const std::uint8_t* p = body.data();
  settings.agent_radius = GetF32(p);
  settings.agent_height = GetF32(p + 4);
  settings.max_climb = GetF32(p + 8);
  settings.max_slope_degrees = GetF32(p + 12);
  settings.cell_size = GetF32(p + 16);
  settings.cell_height = GetF32(p + 20);
  const std::uint64_t source_hash = GetU64(p + 24);
  // A matching checksum shows only that the bytes are unchanged, not that the values make sense.
  if (std::string problem = ValidateBakeSettings(settings); !problem.empty()) {
    result.error = where + ": navigation mesh records impossible bake settings (" + problem + ")" + rebake;
    return result;
  }
  std::vector<std::uint8_t> tile(body.begin() + kBodyHeaderSize, body.end());
  return NavMeshFactory::Make(std::move(tile), settings, source_hash, source);
}

NavMeshResult LoadNavMeshFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    NavMeshResult result;
    result.error = path + ": cannot open the navigation mesh file (bake it with vantage_bake_navmesh)";
    return result;
  }
  // The extra parentheses keep this from being parsed as a function declaration. An empty file
  // yields no bytes and fails the magic test.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return LoadNavMesh(bytes, path);
}

// Writes a temporary file beside the target and renames it over the old one, so a failed write
// leaves the old file in place. Returns an empty string on success, otherwise the error text.
std::string SaveNavMeshFile(const NavMesh& mesh, const std::string& path) {
  namespace fs = std::filesystem;
  const std::vector<std::uint8_t> bytes = mesh.Serialize();
  std::error_code ec;
  const fs::path target(path);
  // The error code is not checked here: if the folder could not be made, opening the temporary
  // file fails and reports it.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const std::string temp = path + ".tmp";
  {
    // The inner scope closes the stream before the rename, which Windows may refuse for an open
    // file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return path + ": cannot write (is the folder writable?)";
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Pushes out buffered bytes so that a late write error shows up in the test below.
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      return path + ": writing failed (disk full?)";
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    // Copied first, because the remove below overwrites ec.
    const std::string reason = ec.message();
    fs::remove(temp, ec);
    return path + ": could not replace the old file: " + reason;
  }
  return {};
}

}  // namespace vantage
