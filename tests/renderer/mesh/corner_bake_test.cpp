// The corner bake: colours of maps that depend on the surface point, at every
// corner of the faces that use them, the same on any thread count, baked
// again by every final render and kept by the playback window until the scene
// or the map changes.
#include "platform/host/materials/mtl.h"
#include "platform/host/scene/inode.h"
#include "renderer/materials/texture_maps.h"
#include "renderer/mesh/corner_bake.h"
#include "renderer/mesh/mesh_extract.h"
#include "tests/renderer/mesh/mesh_fixtures.h"

#include <stdexcept>
#include <vector>

namespace {

namespace tc = whtest::tc;
using whtest::Extract;
using whtest::GridNode;

class CornerBakeTest : public whtest::MeshSceneTest {};

// The colour of an object point under the 3D map below.
AColor PointColour(const Point3& p) { return AColor(p.x / 100.0f, p.y / 10.0f, 0.5f, 1.0f); }

tc::LambdaMap* PointMap() {
  return new tc::LambdaMap([](ShadeContext&, const Point3& p) { return PointColour(p); }, tc::LambdaCoords::kXYZ);
}

// A 100 x 50 grid (10000 faces, more than two chunks) whose first half has
// material id 0, a sub-material with the 3D map as its base colour, and whose
// second half has id 1, a plain sub-material.
struct HalfMappedGrid {
  INode* node = nullptr;
  tc::LambdaMap* map = PointMap();
  static constexpr size_t kFaces = 10000;

  HalfMappedGrid() {
    node = GridNode(100, 50);
    Mesh& mesh = static_cast<TriObject*>(node->GetObjectRef())->GetMesh();
    for (size_t f = kFaces / 2; f < kFaces; ++f) mesh.faces[f].setMatID(1);
    Mtl* mapped = whtest::NewPhysical();
    tc::SetParam(mapped, L"base_color_map", static_cast<Texmap*>(map));
    MultiMtl* multi = NewDefaultMultiMtl();
    multi->SetNumSubMtls(2);
    multi->SetSubMtlAndName(0, mapped, L"mapped");
    multi->SetSubMtlAndName(1, whtest::NewPhysical(), L"plain");
    node->SetMtl(multi);
  }
};

TEST_F(CornerBakeTest, CornersOfMappedFacesHoldTheMapAndOthersZeroOnAnyThreadCount) {
  HalfMappedGrid grid;
  GridNode(2, 2, L"after");  // a node without material after the mapped one
  std::vector<uint32_t> baked[2];
  const unsigned threads[2] = {1, 32};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(threads[run]);
    ClearAllCaches();
    owmesh::testcontrol::SetCornerBakeThreads(threads[run]);
    owgpu::MeshScene scene;
    ASSERT_EQ(Extract(scene), static_cast<int>(HalfMappedGrid::kFaces + 8));
    ASSERT_NE(scene.cornerBase, nullptr);
    EXPECT_EQ(scene.cornerEmission, nullptr);
    ASSERT_EQ(scene.cornerBase->size(), 3 * (HalfMappedGrid::kFaces + 8));
    EXPECT_EQ(scene.materials[static_cast<size_t>(scene.faceMaterials[0])].baseFromCorners, 1);
    baked[run] = *scene.cornerBase;
  }
  EXPECT_EQ(baked[0], baked[1]);
  const Mesh& mesh = static_cast<TriObject*>(grid.node->GetObjectRef())->GetMesh();
  for (size_t f : {size_t{0}, size_t{4095}, size_t{4096}, size_t{4999}}) {
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(baked[0][3 * f + k], PackRGBA8(PointColour(mesh.verts[mesh.faces[f].v[k]])))
          << "face " << f << " corner " << k;
  }
  for (size_t i = 3 * HalfMappedGrid::kFaces / 2; i < baked[0].size(); ++i) ASSERT_EQ(baked[0][i], 0u) << i;
}

TEST_F(CornerBakeTest, FinalRendersBakeCornersOnEveryCallAndEarlierScenesKeepTheirColours) {
  HalfMappedGrid grid;
  // A map whose colours change with neither a notice nor a shorter validity.
  float red = 0.25f;
  grid.map->SetEval([&red](ShadeContext&, const Point3&) { return AColor(red, 0, 0, 1); });
  owgpu::MeshScene first, second;
  Extract(first, kFinalRenderSlot);
  const int loads = grid.map->LoadMapFilesCalls();
  red = 1.0f;
  Extract(second, kFinalRenderSlot);
  EXPECT_NE(second.geometryVersion, first.geometryVersion);
  EXPECT_GT(grid.map->LoadMapFilesCalls(), loads);
  EXPECT_EQ((*second.cornerBase)[0], PackRGBA8(AColor(1, 0, 0, 1)));
  EXPECT_EQ((*first.cornerBase)[0], PackRGBA8(AColor(0.25f, 0, 0, 1)));  // the earlier scene keeps its colours

  // Without a corner-evaluated map the geometry is kept again.
  grid.node->SetMtl(whtest::NewPhysical());
  owgpu::MeshScene plain, again;
  Extract(plain, kFinalRenderSlot);
  Extract(again, kFinalRenderSlot);
  EXPECT_EQ(plain.cornerBase, nullptr);
  EXPECT_EQ(again.geometryVersion, plain.geometryVersion);
}

// The playback window would restart its frame at every new geometry.
TEST_F(CornerBakeTest, ThePlaybackSlotKeepsCornersUntilAMapEditOrAnotherTime) {
  HalfMappedGrid grid;
  owgpu::MeshScene first, second, third;
  Extract(first, kPlaybackSlot);
  Extract(second, kPlaybackSlot);
  EXPECT_EQ(second.geometryVersion, first.geometryVersion);
  EXPECT_EQ(second.cornerBase, first.cornerBase);
  const int loads = grid.map->LoadMapFilesCalls();

  grid.map->SetEval([](ShadeContext&, const Point3&) { return AColor(1, 1, 1, 1); });
  Extract(third, kPlaybackSlot);
  EXPECT_NE(third.geometryVersion, second.geometryVersion);
  EXPECT_EQ((*third.cornerBase)[0], 0xFFFFFFFFu);
  EXPECT_EQ((*second.cornerBase)[0], (*first.cornerBase)[0]);  // the earlier scene keeps its colours
  EXPECT_GT(grid.map->LoadMapFilesCalls(), loads);

  // An animated map holds the geometry only at the time it was baked.
  grid.map->SetValidity(Interval(0, 0));
  grid.map->SetEval([](ShadeContext&, const Point3& p) { return PointColour(p); });
  owgpu::MeshScene a, b, c;
  Extract(a, kPlaybackSlot, 0);
  Extract(b, kPlaybackSlot, 0);
  EXPECT_EQ(b.geometryVersion, a.geometryVersion);
  Extract(c, kPlaybackSlot, 160);
  EXPECT_NE(c.geometryVersion, b.geometryVersion);
}

TEST_F(CornerBakeTest, MapsOnChannelsTheMeshLacksBakeZeroCoordinates) {
  INode* node = GridNode(3, 3);
  auto* channel3 = new tc::LambdaMap(
      [](ShadeContext& sc, const Point3& uv) {
        return AColor(uv.x, uv.y, sc.UVW(2).x + 0.25f, 1.0f);
      },
      tc::LambdaCoords::kUV, 3);
  Mtl* mtl = whtest::NewPhysical();
  tc::SetParam(mtl, L"emission", 1.0f);
  tc::SetParam(mtl, L"emit_color_map", static_cast<Texmap*>(channel3));
  node->SetMtl(mtl);
  ASSERT_TRUE(NeedsCornerEval(channel3, 0));
  owgpu::MeshScene scene;
  ASSERT_EQ(Extract(scene), 18);
  EXPECT_EQ(scene.cornerBase, nullptr);
  ASSERT_NE(scene.cornerEmission, nullptr);
  EXPECT_EQ(*scene.cornerEmission, std::vector<uint32_t>(54, PackRGBA8(AColor(0, 0, 0.25f, 1))));
}

// A map of the shading normal, so that each corner's colour tells the normal it was baked with.
AColor NormalColour(const Point3& n) { return AColor(0.5f + 0.5f * n.x, 0.5f + 0.5f * n.y, 0.5f + 0.5f * n.z, 1.0f); }

TEST_F(CornerBakeTest, EveryCornerIsBakedWithTheNormalTheSceneHoldsForIt) {
  Mtl* mtl = whtest::NewPhysical();
  tc::SetParam(mtl, L"base_color_map",
               static_cast<Texmap*>(new tc::LambdaMap(
                   [](ShadeContext& sc, const Point3&) { return NormalColour(sc.Normal()); }, tc::LambdaCoords::kXYZ)));
  // A flat grid, then a tilted and mirrored one whose faces start further on in the scene.
  GridNode(2, 2, L"flat")->SetMtl(mtl);
  INode* tilted = GridNode(3, 2, L"tilted");
  Mesh& mesh = static_cast<TriObject*>(tilted->GetObjectRef())->GetMesh();
  for (Point3& p : mesh.verts) p.z = 0.5f * p.x;
  tilted->SetNodeTM(0, ScaleMatrix(Point3(1.0f, 1.0f, -1.0f)));
  tilted->SetMtl(mtl);

  owgpu::MeshScene scene;
  ASSERT_EQ(Extract(scene), 8 + 12);
  ASSERT_NE(scene.cornerBase, nullptr);
  const std::vector<float>& normals = *scene.normals;
  for (size_t c = 0; c < 3 * 20; ++c) {
    const Point3 n(normals[3 * c], normals[3 * c + 1], normals[3 * c + 2]);
    ASSERT_EQ((*scene.cornerBase)[c], PackRGBA8(NormalColour(n))) << "corner " << c;
  }
  EXPECT_NE((*scene.cornerBase)[0], (*scene.cornerBase)[3 * 8]);
}

TEST_F(CornerBakeTest, NothingIsBakedWithoutAMaterialOrAFailedBakeLeavesZeros) {
  INode* node = GridNode(2, 2);
  const Mesh& mesh = static_cast<TriObject*>(node->GetObjectRef())->GetMesh();
  const std::vector<float> normals(9 * 8, 0.0f);
  owmesh::MeshSceneCache cache;
  Interval valid = FOREVER;
  EXPECT_TRUE(AddMeshNode(node, mesh, normals.data(), Matrix3(), 0, 0, cache, valid, 1));
  EXPECT_EQ(cache.cornerBase, nullptr);

  auto* throwing = new tc::LambdaMap([](ShadeContext&, const Point3&) -> AColor { throw std::runtime_error("map"); },
                                     tc::LambdaCoords::kXYZ);
  Mtl* mtl = whtest::NewPhysical();
  tc::SetParam(mtl, L"base_color_map", static_cast<Texmap*>(throwing));
  node->SetMtl(mtl);
  EXPECT_FALSE(AddMeshNode(node, mesh, normals.data(), Matrix3(), 0, 2, cache, valid, 4));
  ASSERT_NE(cache.cornerBase, nullptr);
  EXPECT_EQ(*cache.cornerBase, std::vector<uint32_t>(3 * (2 + 8), 0u));
  // Through the extraction the scene still comes out whole.
  owgpu::MeshScene scene;
  EXPECT_EQ(Extract(scene), 8);
}

}  // namespace
