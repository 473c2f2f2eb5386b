// Shapes, merging and texture generation: what the renderer is fed.
#include <gtest/gtest.h>

#include "engine/render/mesh.h"
#include "engine/render/texture_gen.h"

namespace vantage::render {
namespace {

// Every triangle of a convex shape centred on `centre` must face away from it: that is
// what lets the renderer cull back faces without holes.
void ExpectOutwardFacing(const MeshData& mesh, const Vec3& centre, const char* what) {
  // Failures are counted and reported once, so a badly wound shape gives one line with its number
  // of bad triangles instead of one message per triangle.
  int inward = 0;
  for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
    const Vec3 a = mesh.vertices[mesh.indices[i]].position;
    const Vec3 b = mesh.vertices[mesh.indices[i + 1]].position;
    const Vec3 c = mesh.vertices[mesh.indices[i + 2]].position;
    // Counter-clockwise on screen in our left-handed world: the plain cross product
    // points toward the inside.
    const Vec3 outward = -glm::cross(b - a, c - a);
    // The triangle's centroid relative to the centre gives the direction that counts as outward.
    // Zero counts as a failure too, so a degenerate triangle, whose cross product is zero, is
    // caught as well.
    if (glm::dot(outward, (a + b + c) / 3.0f - centre) <= 0) ++inward;
  }
  EXPECT_EQ(inward, 0) << what;
}

TEST(Mesh, PrimitivesFitTheUnitBoxFaceOutwardAndValidate) {
  for (Primitive p : {Primitive::Box, Primitive::Sphere, Primitive::Capsule, Primitive::Cylinder, Primitive::Cone}) {
    const MeshData mesh = MakePrimitive(p);
    EXPECT_EQ(ValidateMesh(mesh), "") << PrimitiveName(p);
    const MeshBounds b = ComputeBounds(mesh);
    // Only the height is pinned to 1. The width may lie anywhere from 0.45 to 1, which leaves room
    // for shapes slimmer than they are tall.
    EXPECT_NEAR(b.max.y - b.min.y, 1.0f, 1e-4f) << PrimitiveName(p);
    EXPECT_LE(b.max.x - b.min.x, 1.0f + 1e-4f) << PrimitiveName(p);
    EXPECT_GE(b.max.x - b.min.x, 0.45f) << PrimitiveName(p);
    ExpectOutwardFacing(mesh, Vec3(0), PrimitiveName(p));
    // ASSERT leaves the test at the first bad normal, so one broken shape does not print a message
    // for each of its vertices.
    for (const Vertex& v : mesh.vertices) ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-3f) << PrimitiveName(p);
  }
  // The plane stays out of the loop because a flat shape cannot be 1 high. It has no inside
  // either, so a point one unit below it serves as the centre.
  const MeshData plane = MakePlane();
  // The plane faces up: seen from above its triangles are front faces.
  ExpectOutwardFacing(plane, Vec3(0, -1, 0), "plane");
}

TEST(Mesh, NamesRoundTripAndUnknownNamesAreRefused) {
  for (Primitive p : {Primitive::Box, Primitive::Sphere, Primitive::Capsule, Primitive::Cylinder, Primitive::Cone,
                      Primitive::Plane}) {
    Primitive parsed = Primitive::Box;
    ASSERT_TRUE(ParsePrimitive(PrimitiveName(p), &parsed));
    EXPECT_EQ(parsed, p);
  }
  Primitive unused;
  // Parsing is case-sensitive: the loop above shows that the box's own name parses, while "Box"
  // with a capital does not.
  EXPECT_FALSE(ParsePrimitive("Box", &unused));
  EXPECT_FALSE(ParsePrimitive("", &unused));
}

TEST(Mesh, MergePlacesEachPartAndKeepsMirroredPartsOutward) {
  const Mat4 left = glm::translate(Mat4(1.0f), Vec3(-5, 0, 0));
  // Mirrored and stretched: normals must follow the inverse transpose, and the
  // winding must flip back to outward.
  const Mat4 right = glm::scale(glm::translate(Mat4(1.0f), Vec3(5, 1, 0)), Vec3(-2, 4, 1));
  const MeshData merged = Merge({{Primitive::Box, left, Color{1, 0, 0, 1}}, {Primitive::Box, right, Color{0, 1, 0, 1}}});
  const MeshData box = MakeBox();
  ASSERT_EQ(merged.vertices.size(), box.vertices.size() * 2);
  EXPECT_EQ(ValidateMesh(merged), "");
  const MeshBounds b = ComputeBounds(merged);
  // The left box spans x from -5.5 to -4.5. The right one is 2 wide around x = 5, so it ends at 6,
  // and 4 high around y = 1, so it tops out at 3.
  EXPECT_NEAR(b.min.x, -5.5f, 1e-4f);
  EXPECT_NEAR(b.max.x, 6.0f, 1e-4f);
  EXPECT_NEAR(b.max.y, 3.0f, 1e-4f);

  MeshData first, second;
  // The literal 24 is the vertex count of one box. If MakeBox ever changes its count, this split
  // and the rebasing below must change with it.
  first.vertices.assign(merged.vertices.begin(), merged.vertices.begin() + 24);
  second.vertices.assign(merged.vertices.begin() + 24, merged.vertices.end());
  // The position in the index list decides which part a triangle belongs to, while the value
  // decides whether it needs rebasing: 25 becomes 1 in the second part. The two agree only while
  // Merge appends parts in the order given.
  for (std::size_t i = 0; i < merged.indices.size(); ++i) {
    const std::uint32_t index = merged.indices[i];
    (i < box.indices.size() ? first : second).indices.push_back(index < 24 ? index : index - 24);
  }
  // Two boxes side by side are not convex as a whole, so each part is checked against its own
  // centre.
  ExpectOutwardFacing(first, Vec3(-5, 0, 0), "plain part");
  ExpectOutwardFacing(second, Vec3(5, 1, 0), "mirrored part");
  EXPECT_EQ(merged.vertices[0].color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(merged.vertices.back().color, (Color{0, 1, 0, 1}));
  for (const Vertex& v : second.vertices) {
    // A stretched box's side faces still point straight out along an axis.
    const Vec3 n = glm::abs(v.normal);
    // A scale of 4 along y turns a unit normal into one of length 0.25 under the inverse
    // transpose, so this also fails if Merge forgets to normalise again.
    EXPECT_NEAR(std::max({n.x, n.y, n.z}), 1.0f, 1e-4f);
  }
}

TEST(Mesh, ValidationNamesTheProblem) {
  MeshData mesh = MakeBox();
  struct Case {
    const char* expect;
    std::function<void(MeshData&)> spoil;
  };
  // An empty index list needs its own message because 0 is a multiple of 3. Index 999 lies far
  // beyond the box's 24 vertices.
  const Case cases[] = {
      {"no triangles", [](MeshData& m) { m.indices.clear(); }},
      {"multiple of 3", [](MeshData& m) { m.indices.pop_back(); }},
      {"past its", [](MeshData& m) { m.indices[0] = 999; }},
      {"finite", [](MeshData& m) { m.vertices[0].position.x = std::nanf(""); }},
  };
  for (const Case& c : cases) {
    // Each case spoils a fresh copy, so the damage from one case cannot hide the message expected
    // from the next.
    MeshData spoiled = mesh;
    c.spoil(spoiled);
    EXPECT_NE(ValidateMesh(spoiled).find(c.expect), std::string::npos) << c.expect;
  }
}

TEST(Textures, AreRepeatableDistinctAndRefuseBadSizes) {
  const Image a = GenerateTexture(TextureKind::BuildingWindows, 64, 7);
  const Image b = GenerateTexture(TextureKind::BuildingWindows, 64, 7);
  ASSERT_EQ(a.rgba.size(), 64u * 64u * 4u);
  EXPECT_EQ(a.rgba, b.rgba);
  EXPECT_NE(GenerateTexture(TextureKind::BuildingWindows, 64, 8).rgba, a.rgba);
  for (TextureKind kind : {TextureKind::RoadMarkings, TextureKind::PavementTiles, TextureKind::Brick, TextureKind::Grass}) {
    const Image other = GenerateTexture(kind, 64, 7);
    EXPECT_NE(other.rgba, a.rgba) << TextureKindName(kind);
    // Not one flat colour: the pattern is there.
    int distinct_rows = 0;
    for (int y = 1; y < 64; ++y) {
      // A row is 64 texels of 4 bytes, hence 256. Each row is compared with the one above it, so
      // the count runs from 0 to 63, and purely vertical stripes would score 0.
      if (!std::equal(other.rgba.begin() + (y - 1) * 256, other.rgba.begin() + y * 256, other.rgba.begin() + y * 256)) {
        ++distinct_rows;
      }
    }
    EXPECT_GT(distinct_rows, 8) << TextureKindName(kind);
  }
  // Refusal shows as an empty image. 100 is refused although it is larger than the accepted 64,
  // and 8 is refused although it is a power of two.
  EXPECT_TRUE(GenerateTexture(TextureKind::Brick, 100).rgba.empty());
  EXPECT_TRUE(GenerateTexture(TextureKind::Brick, 8).rgba.empty());
  TextureKind kind;
  EXPECT_TRUE(ParseTextureKind("pavement", &kind));
  EXPECT_EQ(kind, TextureKind::PavementTiles);
  EXPECT_FALSE(ParseTextureKind("marble", &kind));
}

}  // namespace
}  // namespace vantage::render
