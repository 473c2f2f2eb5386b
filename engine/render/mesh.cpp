/*
 * Builds primitive meshes of unit size around the origin, merges transformed and tinted copies of
 * them into one mesh, and measures or checks a mesh. Round shapes sweep a profile around y with
 * AddRevolution and take flat caps from AddDisc, while the box and plane are made of quads. The
 * builders end in Finish, which sets triangle winding from the vertex normals, so normals must be
 * right before it runs. Merge fetches shapes through MakePrimitive and hands them to
 * AppendTransformed, which winds the new triangles again because a transform can mirror them.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantage::render {
namespace {

constexpr float kPi = 3.14159265358979f;

// The builders below place corners without minding their order; this pass makes every
// triangle counter-clockwise on screen when seen from the side its normals point to.
// In our left-handed world that is the order whose plain cross product points away
// from the viewer.
void OrientTriangles(MeshData& mesh, std::size_t first_index) {
  // Indices are used unchecked here, so they must already be in range. The dot product is 0 for a
  // triangle without area, which therefore keeps its order.
  for (std::size_t i = first_index; i + 2 < mesh.indices.size(); i += 3) {
    const Vertex& a = mesh.vertices[mesh.indices[i]];
    const Vertex& b = mesh.vertices[mesh.indices[i + 1]];
    const Vertex& c = mesh.vertices[mesh.indices[i + 2]];
    const Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    const Vec3 normal = a.normal + b.normal + c.normal;
    if (glm::dot(face, normal) > 0) std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
  }
}

// Returns the new vertex's index for building triangles. The colour stays at its default until
// AppendTransformed multiplies a tint into it.
std::uint32_t AddVertex(MeshData& mesh, Vec3 position, Vec3 normal, Vec2 uv) {
  mesh.vertices.push_back(Vertex{position, normal, uv, Color{}});
  return static_cast<std::uint32_t>(mesh.vertices.size() - 1);
}

// Corners must go around the quad's edge, because both triangles share the diagonal a-c.
void AddQuad(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
}

// A surface of revolution around y: `profile` holds (radius, height, normal radial part,
// normal y part, v) from bottom to top. Rings of zero radius become poles.
struct ProfilePoint {
  float radius, y, normal_radial, normal_y, v;
};

// Lays down one ring of segments + 1 vertices per profile point, then joins neighbouring rings.
// `segments` must be above zero, as it is a divisor. Two rings with 3 segments give 8 vertices
// and, without poles, 6 triangles.
void AddRevolution(MeshData& mesh, const std::vector<ProfilePoint>& profile, int segments) {
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  const auto columns = static_cast<std::uint32_t>(segments + 1);
  for (const ProfilePoint& p : profile) {
    // The inclusive bound repeats the first column at the end, so the seam has both u = 0 and u =
    // 1 and the texture does not run backwards across the last segment.
    for (int s = 0; s <= segments; ++s) {
      const float u = static_cast<float>(s) / static_cast<float>(segments);
      const float angle = u * 2 * kPi;
      const float cx = std::cos(angle), cz = std::sin(angle);
      // Normalizing here lets a profile give just a direction, but its two normal parts must not
      // both be zero.
      const Vec3 normal = glm::normalize(Vec3(cx * p.normal_radial, p.normal_y, cz * p.normal_radial));
      AddVertex(mesh, Vec3(cx * p.radius, p.y, cz * p.radius), normal, Vec2(u, p.v));
    }
  }
  for (std::uint32_t r = 0; r + 1 < profile.size(); ++r) {
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      // Corners a and b lie on ring r, d and c above them on ring r + 1. At a bottom pole a and b
      // coincide, at a top pole c and d do.
      const std::uint32_t a = base + r * columns + s;
      const std::uint32_t b = a + 1;
      const std::uint32_t c = a + columns + 1;
      const std::uint32_t d = a + columns;
      // Skip the degenerate half of each quad at a pole.
      if (profile[r].radius > 0) mesh.indices.insert(mesh.indices.end(), {a, b, c});
      if (profile[r + 1].radius > 0) mesh.indices.insert(mesh.indices.end(), {a, c, d});
    }
  }
}

// The rim gets its own vertices instead of sharing the side's, which keeps a hard edge between the
// flat cap and the curved wall. The same corner order serves both caps: its cross product points
// to -y, so OrientTriangles leaves a top cap alone and swaps a bottom one.
void AddDisc(MeshData& mesh, float y, float radius, float normal_y, int segments) {
  const std::uint32_t centre = AddVertex(mesh, Vec3(0, y, 0), Vec3(0, normal_y, 0), Vec2(0.5f));
  for (int s = 0; s <= segments; ++s) {
    const float angle = static_cast<float>(s) / static_cast<float>(segments) * 2 * kPi;
    const float cx = std::cos(angle), cz = std::sin(angle);
    const std::uint32_t v = AddVertex(mesh, Vec3(cx * radius, y, cz * radius), Vec3(0, normal_y, 0),
                                      Vec2(0.5f + cx * 0.5f, 0.5f + cz * 0.5f));
    if (s > 0) mesh.indices.insert(mesh.indices.end(), {centre, v - 1, v});
  }
}

MeshData Finish(MeshData mesh) {
  OrientTriangles(mesh, 0);
  return mesh;
}

}  // namespace

MeshData MakeBox() {
  MeshData mesh;
  // Each face gets its own four corners so its normal and texture stay flat.
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    // Two axes spanning the face; `u_axis` runs left to right as the face is seen.
    const Vec3 up = std::abs(n.y) > 0.5f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    // For the top and bottom faces `up` switches to z, because y would be parallel to the normal
    // there and the cross product would be zero, collapsing the face.
    const Vec3 u_axis = glm::cross(up, n);  // left-handed: right of the face seen from outside
    const Vec3 centre = n * 0.5f;
    const std::uint32_t a = AddVertex(mesh, centre + (-u_axis - up) * 0.5f, n, {0, 0});
    const std::uint32_t b = AddVertex(mesh, centre + (u_axis - up) * 0.5f, n, {1, 0});
    const std::uint32_t c = AddVertex(mesh, centre + (u_axis + up) * 0.5f, n, {1, 1});
    const std::uint32_t d = AddVertex(mesh, centre + (-u_axis + up) * 0.5f, n, {0, 1});
    AddQuad(mesh, a, b, c, d);
  }
  return Finish(std::move(mesh));
}

MeshData MakeSphere(int segments, int rings) {
  // Fewer than 3 segments enclose no volume, and 2 rings are the least that put an equator between
  // the poles.
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  std::vector<ProfilePoint> profile;
  for (int r = 0; r <= rings; ++r) {
    const float v = static_cast<float>(r) / static_cast<float>(rings);
    const float polar = kPi * (1 - v);  // bottom pole first
    const float radial = std::sin(polar), y = std::cos(polar);
    // The pole radius is set to exactly 0 because the sine of a rounded pi is not, and
    // AddRevolution tests the radius against zero to drop degenerate triangles.
    profile.push_back({r == 0 || r == rings ? 0.0f : 0.5f * radial, 0.5f * y, radial, y, v});
  }
  MeshData mesh;
  AddRevolution(mesh, profile, segments);
  return Finish(std::move(mesh));
}

// The equator ring is pushed twice, at y = -0.25 and y = 0.25, and the strip AddRevolution puts
// between the two becomes the straight body. With a radius of 0.25 the poles land at -0.5 and 0.5.
MeshData MakeCapsule(int segments, int cap_rings) {
  segments = std::max(segments, 3);
  cap_rings = std::max(cap_rings, 1);
  constexpr float kRadius = 0.25f;
  constexpr float kHalfBody = 0.5f - kRadius;
  std::vector<ProfilePoint> profile;
  // Bottom cap from its pole up to the equator, then the top cap from equator to pole.
  for (int r = 0; r <= cap_rings; ++r) {
    const float a = kPi * 0.5f * static_cast<float>(r) / static_cast<float>(cap_rings);
    const float radial = std::sin(a), y = -std::cos(a);
    profile.push_back({r == 0 ? 0.0f : kRadius * radial, -kHalfBody + kRadius * y, radial, y, 0});
  }
  for (int r = 0; r <= cap_rings; ++r) {
    const float a = kPi * 0.5f * static_cast<float>(r) / static_cast<float>(cap_rings);
    const float radial = std::cos(a), y = std::sin(a);
    profile.push_back({r == cap_rings ? 0.0f : kRadius * radial, kHalfBody + kRadius * y, radial, y, 0});
  }
  // Texture v follows height, so it spans 0 to 1 without a jump where caps meet body: the equators
  // get 0.25 and 0.75.
  for (ProfilePoint& p : profile) p.v = p.y + 0.5f;
  MeshData mesh;
  AddRevolution(mesh, profile, segments);
  return Finish(std::move(mesh));
}

MeshData MakeCylinder(int segments) {
  segments = std::max(segments, 3);
  MeshData mesh;
  AddRevolution(mesh, {{0.5f, -0.5f, 1, 0, 0}, {0.5f, 0.5f, 1, 0, 1}}, segments);
  AddDisc(mesh, 0.5f, 0.5f, 1, segments);
  AddDisc(mesh, -0.5f, 0.5f, -1, segments);
  return Finish(std::move(mesh));
}

// The slope runs (-0.5, 1) in radius and height, and (1, 0.5) is perpendicular to it: -0.5 + 0.5 =
// 0. The apex is a whole ring of coincident vertices, so each column keeps its own normal there.
MeshData MakeCone(int segments) {
  segments = std::max(segments, 3);
  MeshData mesh;
  // The side's normal leans up by the slope: radius 0.5 over height 1.
  AddRevolution(mesh, {{0.5f, -0.5f, 1, 0.5f, 0}, {0.0f, 0.5f, 1, 0.5f, 1}}, segments);
  AddDisc(mesh, -0.5f, 0.5f, -1, segments);
  return Finish(std::move(mesh));
}

MeshData MakePlane() {
  MeshData mesh;
  const Vec3 n(0, 1, 0);
  const std::uint32_t a = AddVertex(mesh, {-0.5f, 0, -0.5f}, n, {0, 0});
  const std::uint32_t b = AddVertex(mesh, {0.5f, 0, -0.5f}, n, {1, 0});
  const std::uint32_t c = AddVertex(mesh, {0.5f, 0, 0.5f}, n, {1, 1});
  const std::uint32_t d = AddVertex(mesh, {-0.5f, 0, 0.5f}, n, {0, 1});
  AddQuad(mesh, a, b, c, d);
  return Finish(std::move(mesh));
}

MeshData MakePrimitive(Primitive primitive) {
  switch (primitive) {
    case Primitive::Box: return MakeBox();
    case Primitive::Sphere: return MakeSphere();
    case Primitive::Capsule: return MakeCapsule();
    case Primitive::Cylinder: return MakeCylinder();
    case Primitive::Cone: return MakeCone();
    case Primitive::Plane: return MakePlane();
  }
  // Reached only by a value that matches no case above, such as one cast from an integer.
  return MakeBox();
}

namespace {
// Both lookups below read this table, so a name and its primitive convert back and forth
// consistently. A new primitive needs an entry here as well as a case in MakePrimitive.
constexpr std::pair<Primitive, const char*> kPrimitiveNames[] = {
    {Primitive::Box, "box"},           {Primitive::Sphere, "sphere"}, {Primitive::Capsule, "capsule"},
    {Primitive::Cylinder, "cylinder"}, {Primitive::Cone, "cone"},     {Primitive::Plane, "plane"},
};
}  // namespace

// The match is exact and case-sensitive. On failure `*out` is left untouched.
bool ParsePrimitive(const std::string& name, Primitive* out) {
  for (const auto& [primitive, text] : kPrimitiveNames) {
    if (name == text) {
      *out = primitive;
      return true;
    }
  }
  return false;
}

// The pointer refers to a string literal, so it stays valid and must not be freed. ParsePrimitive
// does not accept the "?" fallback.
const char* PrimitiveName(Primitive primitive) {
  for (const auto& [p, text] : kPrimitiveNames) {
    if (p == primitive) return text;
  }
  return "?";
}

// `part` must not be the same object as `out`, since vertices are appended to one while the other
// is being iterated.
void AppendTransformed(MeshData& out, const MeshData& part, const Mat4& transform, const Color& tint) {
  const auto base = static_cast<std::uint32_t>(out.vertices.size());
  const std::size_t first_index = out.indices.size();
  // The inverse transpose keeps normals perpendicular to surfaces under uneven scale. Scaling x by
  // 2 turns the direction (1, 1, 0) into (0.5, 1, 0), which is renormalized below.
  const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(transform)));
  for (const Vertex& v : part.vertices) {
    Vertex w = v;
    w.position = Vec3(transform * Vec4(v.position, 1));
    const Vec3 n = normal_matrix * v.normal;
    const float length = glm::length(n);
    // A zero or NaN length fails the test, and the vertex then keeps its untransformed normal.
    w.normal = length > 0 ? n / length : v.normal;
    w.color = Color{v.color.r * tint.r, v.color.g * tint.g, v.color.b * tint.b, v.color.a * tint.a};
    out.vertices.push_back(w);
  }
  // Part indices count from 0, so they shift by the vertices already present: with 24 in `out`,
  // index 5 becomes 29.
  for (std::uint32_t index : part.indices) out.indices.push_back(base + index);
  // A mirroring transform, such as a scale of -1 on x, reverses the winding. Only the triangles
  // just added are revisited.
  OrientTriangles(out, first_index);
}

MeshData Merge(const std::vector<MeshPart>& parts) {
  MeshData out;
  MeshData cache[6];
  for (const MeshPart& part : parts) {
    // The enum value is the slot number, so it must lie in 0 to 5, and the array has to grow with
    // the enum. Each shape is built on first use and reused for later parts.
    MeshData& shape = cache[static_cast<int>(part.primitive)];
    if (shape.vertices.empty()) shape = MakePrimitive(part.primitive);
    AppendTransformed(out, shape, part.transform, part.color);
  }
  return out;
}

MeshBounds ComputeBounds(const MeshData& mesh) {
  MeshBounds bounds;
  if (mesh.vertices.empty()) return bounds;
  // Starting from the opposite extremes makes the first vertex replace both. lowest() is needed
  // because min() is the smallest positive float, which would be wrong for meshes lying wholly
  // below zero.
  bounds.min = Vec3(std::numeric_limits<float>::max());
  bounds.max = Vec3(std::numeric_limits<float>::lowest());
  for (const Vertex& v : mesh.vertices) {
    bounds.min = glm::min(bounds.min, v.position);
    bounds.max = glm::max(bounds.max, v.position);
  }
  bounds.centre = (bounds.min + bounds.max) * 0.5f;
  // A second pass is needed because the centre is known only after the box is complete. A corner
  // of the unit box lies about 0.866 from its centre.
  for (const Vertex& v : mesh.vertices) {
    bounds.radius = std::max(bounds.radius, glm::length(v.position - bounds.centre));
  }
  return bounds;
}

// Returns an empty string for a mesh that passes, otherwise a message about the first problem
// found. Normals, texture coordinates and colours are not examined.
std::string ValidateMesh(const MeshData& mesh) {
  if (mesh.vertices.empty() || mesh.indices.empty()) return "mesh has no triangles";
  if (mesh.indices.size() % 3 != 0) {
    return "mesh index count " + std::to_string(mesh.indices.size()) + " is not a multiple of 3";
  }
  for (std::uint32_t index : mesh.indices) {
    // Valid indices end one below the vertex count: with 24 vertices, 23 passes and 24 is
    // reported.
    if (index >= mesh.vertices.size()) {
      return "mesh index " + std::to_string(index) + " is past its " +
             std::to_string(mesh.vertices.size()) + " vertices";
    }
  }
  for (const Vertex& v : mesh.vertices) {
    if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z)) {
      return "mesh has a vertex position that is not a finite number";
    }
  }
  return {};
}

}  // namespace vantage::render
