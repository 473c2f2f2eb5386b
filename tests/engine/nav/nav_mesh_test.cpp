/*
 * Bakes the miniature street block into a navigation mesh and checks where agents may stand, how
 * long their walks are, and how bad input is refused. The NavMeshBake tests share one mesh, baked
 * once and used only for queries and serializing; the others bake their own geometry or only hash
 * it. Saving and loading are tested in both directions: an intact mesh must come back byte for
 * byte, and damaged bytes must yield an error text instead of a mesh. Failure checks look for a
 * fragment of the message, so its remaining wording may change.
 */
#include "engine/nav/nav_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "tests/engine/nav/nav_fixture.h"

namespace vantage {
namespace {

using test::BlockFixture;

class NavMeshBake : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    NavMeshResult r = BakeNavMesh(BlockFixture(), NavBakeSettings{});
    ASSERT_TRUE(r) << r.error;
    // The result owns the mesh and dies with this function, so ownership moves to the static
    // pointer; TearDownTestSuite has to delete it.
    mesh_ = r.mesh.release();
  }
  static void TearDownTestSuite() {
    delete mesh_;
    mesh_ = nullptr;
  }
  static NavMesh* mesh_;
};
NavMesh* NavMeshBake::mesh_ = nullptr;

TEST_F(NavMeshBake, GroundIsWalkableAndTheBuildingIsNot) {
  EXPECT_GT(mesh_->PolygonCount(), 0);
  // The query starts half a metre above the street, so the answer has to be projected down to y =
  // 0 with x unchanged.
  const auto ground = mesh_->NearestPoint(Vec3(-12, 0.5f, 3));
  ASSERT_TRUE(ground);
  EXPECT_NEAR(ground->x, -12, 0.01f);
  EXPECT_NEAR(ground->y, 0, 0.02f) << "agents would float above the street";
  // Neither the roof nor the floor inside the walls may carry anyone.
  EXPECT_FALSE(mesh_->NearestPoint(Vec3(0, 6, 0), Vec3(3, 8, 3)));
  // The agent radius is kept from the walls.
  const auto by_wall = mesh_->NearestPoint(Vec3(-5.05f, 0, 0), Vec3(1, 1, 1));
  ASSERT_TRUE(by_wall);
  // The query lies 5 cm outside the wall at x = -5. Without a kept radius it would come back as
  // -5.05; the limit demands -5.25 or further out.
  EXPECT_LE(by_wall->x, -5.0f - 0.25f);
}

TEST_F(NavMeshBake, PathGoesRoundTheBuilding) {
  const auto length = mesh_->PathLength(Vec3(-12, 0, 0), Vec3(12, 0, 0));
  ASSERT_TRUE(length);
  // Straight through is 24 m; round a corner of the 10 m block (plus the radius) is ~27.7 m.
  EXPECT_GT(*length, 27.0f);
  // The upper bound catches a needless detour, just as the lower one catches a path cut through
  // the walls.
  EXPECT_LT(*length, 29.0f);
  // The ground ends 20 m from the centre, so a goal at (100, 100) is off the mesh and must give no
  // length instead of a path to the nearest edge.
  EXPECT_FALSE(mesh_->PathLength(Vec3(-12, 0, 0), Vec3(100, 0, 100)));
}

TEST(NavMeshBakeErrors, BadInputIsRefusedWithAReason) {
  NavGeometry empty;
  NavGeometry only_blocks;
  only_blocks.AddBlockingBox(Vec3(0), Vec3(4), QuatIdentity());
  NavGeometry nan_vertex = BlockFixture();
  // The rest of this geometry is the valid block, so the refusal can only come from the one NaN
  // coordinate.
  nan_vertex.AddWalkableTriangle(Vec3(0), Vec3(NAN, 0, 1), Vec3(1, 0, 0));
  NavGeometry too_small;
  too_small.AddWalkablePlane(Vec3(0), Vec2(0.4f, 0.4f), QuatIdentity());
  NavBakeSettings steep;
  steep.max_slope_degrees = 90;
  NavBakeSettings no_cells;
  no_cells.cell_size = 0;

  struct Case {
    const char* name;
    // This is a reference, and two rows bind it to a temporary BlockFixture(). Brace
    // initialisation keeps those temporaries alive as long as the array; building the cases
    // through a constructor or push_back would leave them dangling.
    const NavGeometry& geometry;
    NavBakeSettings settings;
    const char* message;
  };
  const Case cases[] = {
      {"empty", empty, {}, "no walkable surface"},
      {"only blocks", only_blocks, {}, "no walkable surface"},
      {"nan vertex", nan_vertex, {}, "finite"},
      {"smaller than an agent", too_small, {}, "no walkable area"},
      {"vertical slope", BlockFixture(), steep, "max_slope_degrees"},
      {"zero cell", BlockFixture(), no_cells, "cell_size"},
  };
  for (const Case& c : cases) {
    const NavMeshResult r = BakeNavMesh(c.geometry, c.settings);
    EXPECT_FALSE(r) << c.name;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.name << ": " << r.error;
  }
}

TEST(NavMeshBakeGeometry, SteepAndUpsideDownTrianglesAreNotGround) {
  NavGeometry g;
  // A 60 degree ramp and a ceiling-facing quad, both large enough to hold agents.
  const float rise = 10 * std::tan(60 * kDegToRad);
  // This winding gives an upward normal, so slope alone has to rule the ramp out: rise is about
  // 17.3 m over a 10 m run.
  g.AddWalkableTriangle(Vec3(0, 0, 0), Vec3(0, rise, 10), Vec3(10, 0, 0));
  // Flat, but wound the other way: the edges (10, 0, 0) and (0, 0, 10) have a cross product
  // pointing along -y, so the face looks down.
  g.AddWalkableTriangle(Vec3(20, 0, 0), Vec3(30, 0, 0), Vec3(20, 0, 10));
  const NavMeshResult r = BakeNavMesh(g, NavBakeSettings{});
  EXPECT_FALSE(r);
}

TEST(NavMeshBakeGeometry, HashFollowsTheGeometry) {
  NavGeometry moved = BlockFixture();
  moved.AddBlockingBox(Vec3(12, 1, 12), Vec3(2), QuatIdentity());
  // Two separately built fixtures must hash alike, so the hash may depend on content but not on
  // addresses or on the object.
  EXPECT_EQ(BlockFixture().Hash(), BlockFixture().Hash());
  EXPECT_NE(BlockFixture().Hash(), moved.Hash());
}

TEST_F(NavMeshBake, RoundTripThroughAFileKeepsTheMesh) {
  // The process id keeps test processes running side by side from overwriting each other's file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vantage_nav_roundtrip_" + std::to_string(::getpid()) + ".navmesh"))
          .string();
  ASSERT_EQ(SaveNavMeshFile(*mesh_, path), "");
  const NavMeshResult loaded = LoadNavMeshFile(path);
  // Removed before the assertions, because a failing ASSERT returns at once and would leave the
  // file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(loaded) << loaded.error;
  EXPECT_EQ(loaded.mesh->Settings(), mesh_->Settings());
  EXPECT_EQ(loaded.mesh->SourceHash(), BlockFixture().Hash());
  EXPECT_EQ(loaded.mesh->PolygonCount(), mesh_->PolygonCount());
  EXPECT_EQ(loaded.mesh->Serialize(), mesh_->Serialize());
  // Equal bytes do not show that the loaded mesh can be queried, so the same walk is measured on
  // both.
  const auto a = mesh_->PathLength(Vec3(-12, 0, 0), Vec3(12, 0, 0));
  const auto b = loaded.mesh->PathLength(Vec3(-12, 0, 0), Vec3(12, 0, 0));
  ASSERT_TRUE(a && b);
  EXPECT_FLOAT_EQ(*a, *b);
}

TEST_F(NavMeshBake, DamagedOrStaleFilesAreRejectedWithTheirReason) {
  const std::vector<std::uint8_t> good = mesh_->Serialize();
  using Edit = std::function<void(std::vector<std::uint8_t>&)>;
  struct Case {
    const char* name;
    Edit edit;
    const char* message;
  };
  // The expected messages also fix which check speaks first: losing 7 bytes is reported as a wrong
  // size and not as a bad checksum, and an empty buffer as wrong magic. Flipping byte 26 shows
  // that the checksum covers more than the payload.
  const Case cases[] = {
      {"flipped payload bit", [](auto& b) { b[b.size() / 2] ^= 0x10; }, "checksum"},
      {"flipped settings bit", [](auto& b) { b[26] ^= 0x01; }, "checksum"},
      {"cut short", [](auto& b) { b.resize(b.size() - 7); }, "should hold"},
      {"header only", [](auto& b) { b.resize(20); }, "truncated"},
      {"trailing bytes", [](auto& b) { b.push_back(0); }, "should hold"},
      {"wrong magic", [](auto& b) { b[0] = 'X'; }, "wrong magic"},
      {"empty", [](auto& b) { b.clear(); }, "wrong magic"},
      {"older format", [](auto& b) { b[8] = static_cast<std::uint8_t>(kNavMeshFormatVersion + 1); }, "format version"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.edit(bytes);
    const NavMeshResult r = LoadNavMesh(bytes, "street.navmesh");
    EXPECT_FALSE(r) << c.name;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.name << ": " << r.error;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.error.rfind("street.navmesh", 0), 0u) << c.name << ": the error names the file";
  }
  // The unedited bytes must still load, which shows that the rejections above come from the edits.
  EXPECT_TRUE(LoadNavMesh(good, "memory"));
}

TEST(NavMeshFiles, MissingFileAndUnwritableFolderSayWhy) {
  const NavMeshResult missing = LoadNavMeshFile("/nonexistent/street.navmesh");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error.find("cannot open"), std::string::npos) << missing.error;

  const NavMeshResult baked = BakeNavMesh(BlockFixture(), NavBakeSettings{});
  ASSERT_TRUE(baked) << baked.error;
  // Linux lets nobody create folders under /proc, so this save fails even when the tests run as
  // root.
  EXPECT_NE(SaveNavMeshFile(*baked.mesh, "/proc/vantage/street.navmesh"), "");
}

}  // namespace
}  // namespace vantage
