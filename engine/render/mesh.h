#pragma once
// Triangle meshes on the CPU, the shapes the city is built from, and merging many
// transformed shapes into one static mesh so a whole city block is one draw.
//
// All positions are in our world convention (x right, y up, z forward, left-handed).
// A triangle is front-facing when its corners run counter-clockwise as seen on screen;
// the builders keep that, and Merge flips triangles whose transform mirrors them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace vantage::render {

struct Vertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
  Color color;  // multiplied with the material colour; white keeps the material as it is
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
};

// Smallest axis-aligned box and the sphere around its centre that hold every vertex.
struct MeshBounds {
  Vec3 min{0};
  Vec3 max{0};
  Vec3 centre{0};
  float radius = 0;
};

enum class Primitive { Box, Sphere, Capsule, Cylinder, Cone, Plane };

// The unit shapes: each fits a 1x1x1 box centred on the origin, so an entity's scale is
// its size in world units. The plane lies in x-z, facing +y. Capsule, cylinder and cone
// stand along y; the cone's tip points up.
MeshData MakeBox();
MeshData MakeSphere(int segments = 16, int rings = 10);
MeshData MakeCapsule(int segments = 16, int cap_rings = 4);
MeshData MakeCylinder(int segments = 16);
MeshData MakeCone(int segments = 16);
MeshData MakePlane();
MeshData MakePrimitive(Primitive primitive);

// Name as content writes it: "box", "sphere", "capsule", "cylinder", "cone", "plane".
// False for any other name.
bool ParsePrimitive(const std::string& name, Primitive* out);
const char* PrimitiveName(Primitive primitive);

// One shape of a merged mesh: placed by `transform`, tinted by `color`.
struct MeshPart {
  Primitive primitive = Primitive::Box;
  Mat4 transform{1.0f};
  Color color;
};

// Appends `part` to `out`, moving positions by `transform`, normals by its inverse
// transpose, and fixing the winding when the transform mirrors.
void AppendTransformed(MeshData& out, const MeshData& part, const Mat4& transform,
                       const Color& tint = Color{});
MeshData Merge(const std::vector<MeshPart>& parts);

MeshBounds ComputeBounds(const MeshData& mesh);

// Empty when the mesh can be drawn; otherwise what is wrong with it.
std::string ValidateMesh(const MeshData& mesh);

}  // namespace vantage::render
