/*
 * Turns tall mesh points into lightning strike targets. CollectTallPoints reduces a node's
 * world-space vertices, times the scene's unit scale, to the highest one per grid cell, keyed by
 * cell x in the upper 32 bits and cell y in the lower. PickStrikeTargets drops cells that have a
 * higher neighbour or fall below ground plus a minimum height, keeps the highest 4000 in
 * descending order, and flattens them into x, y, z triples. The last test walks a whole scene
 * under each lightning setting.
 */
#include "renderer/scene/scene_walk.h"

#include "engines/records/render_settings.h"

#include "platform/host/core/host_test_control.h"
#include "tests/renderer/scene/walk_scene.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// These tests add nodes without the walk fixture, so the whole host is reset before and after each
// one.
class StrikeTargetsTest : public ::testing::Test {
protected:
  void SetUp() override { simhost::testcontrol::ResetAll(); }
  void TearDown() override { simhost::testcontrol::ResetAll(); }
};

// The targets as points, in order.
std::vector<Point3> Targets(const GatheredScene& scene) {
  std::vector<Point3> out;
  // The i + 2 bound keeps a trailing partial triple out.
  for (size_t i = 0; i + 2 < scene.strikeTargets.size(); i += 3)
    out.emplace_back(scene.strikeTargets[i], scene.strikeTargets[i + 1], scene.strikeTargets[i + 2]);
  return out;
}

// Gathers tall points from one faceless node that holds only the given vertices, at time 0.
GatheredScene WithPoints(const std::vector<Point3>& points) {
  GatheredScene scene;
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh().setNumVerts(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) tri->GetMesh().setVert(static_cast<int>(i), points[i]);
  CollectTallPoints(AddNode(tri), 0, &scene);
  return scene;
}

// (1, 1, 5), (2, 2, 7) and (29, 29, 9) share cell (0, 0), and the 9 wins. (31, 1, 3) falls in cell
// x 1, key 1 << 32. Points with a NaN or infinite coordinate are dropped even when they are
// higher.
TEST_F(StrikeTargetsTest, TheHighestVertexOfEachCellWins) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  GatheredScene scene = WithPoints({{1, 1, 5}, {29, 29, 9}, {2, 2, 7}, {31, 1, 3}, Point3(kNaN, 1.0f, 500.0f),
                                    Point3(1.0f, kInf, 600.0f), Point3(5.0f, 5.0f, kNaN)});
  ASSERT_EQ(scene.tallPoints.size(), 2u) << "vertices that are not finite are skipped";
  EXPECT_EQ(scene.tallPoints.at(0), Point3(29, 29, 9));
  EXPECT_EQ(scene.tallPoints.at(uint64_t{1} << 32), Point3(31, 1, 3));
}

TEST_F(StrikeTargetsTest, PointsTakeTheNodeTransformAndTheUnitScale) {
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh().setNumVerts(1);
  tri->GetMesh().setVert(0, Point3(10, 0, 50));
  INode* node = AddNode(tri, nullptr, TransMatrix(Point3(-3000, 0, 0)));
  GatheredScene scene;
  scene.unitScale = 0.1f;
  CollectTallPoints(node, 0, &scene);
  ASSERT_EQ(scene.tallPoints.size(), 1u);
  const Point3 p = scene.tallPoints.begin()->second;
  EXPECT_FLOAT_EQ(p.x, -299.0f);
  EXPECT_FLOAT_EQ(p.z, 5.0f);
  // Cell -10 along x, as an unsigned 32-bit field of the key.
  EXPECT_EQ(scene.tallPoints.begin()->first, uint64_t{0xFFFFFFF6} << 32);
}

// With ground 0 and minimum 40, the 90 hides the 80 and the 85 beside it across zero, the three
// 70s have no higher neighbour, and the 30 falls under the minimum. The equal 70s are sorted by x
// because their order among themselves is not fixed.
TEST_F(StrikeTargetsTest, NeighboursAcrossZeroHideLowerCells) {
  // Cells -1 and 0 along x are neighbours; so are cells (-1, -1) and (0, 0).
  GatheredScene scene = WithPoints({{-1, 5, 80}, {1, 5, 90}, {-20, -20, 85}, {100, 100, 70}, {160, 160, 70},
                                    {190, 160, 70}, {300, 300, 30}});
  PickStrikeTargets(&scene, 0.0f, 40.0f);
  const std::vector<Point3> expected = {{1, 5, 90}, {100, 100, 70}, {160, 160, 70}, {190, 160, 70}};
  std::vector<Point3> got = Targets(scene);
  ASSERT_EQ(got.size(), expected.size()) << "equal neighbours both stay; 30 m is below the minimum";
  EXPECT_EQ(got[0], expected[0]);
  std::sort(got.begin() + 1, got.end(), [](const Point3& a, const Point3& b) { return a.x < b.x; });
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]);

  // Ground 50 plus height 25 gives a minimum of 75, leaving only the 90.
  PickStrikeTargets(&scene, 50.0f, 25.0f);
  EXPECT_EQ(Targets(scene), std::vector<Point3>{Point3(1, 5, 90)}) << "the ground raises the minimum";
}

// Five thousand isolated cells hold heights 100 to 5099; the highest 4000 survive in strictly
// descending order, so the lowest kept is 1100.
TEST_F(StrikeTargetsTest, KeepsTheHighest4000) {
  GatheredScene scene;
  for (int i = 0; i < 5000; ++i) {
    // Cells two apart: no two are neighbours.
    const int cx = 2 * (i % 100), cy = 2 * (i / 100);
    scene.tallPoints[(static_cast<uint64_t>(cx) << 32) ^ static_cast<uint64_t>(cy)] =
        Point3(60 * cx, 60 * cy, 100 + i);
  }
  PickStrikeTargets(&scene, 0.0f, 0.0f);
  const std::vector<Point3> got = Targets(scene);
  ASSERT_EQ(got.size(), 4000u);
  EXPECT_EQ(got.front().z, 5099.0f);
  EXPECT_EQ(got.back().z, 1100.0f);
  for (size_t i = 1; i < got.size(); ++i) ASSERT_GT(got[i - 1].z, got[i].z);
}

// A box 100 units tall gives one target, three floats, only when both ltOn and ltObjects are set,
// and all four combinations are walked. The process-wide settings are reset at the end.
TEST_F(StrikeTargetsTest, TheWalkPicksTargetsWhenLightningAimsAtObjects) {
  AddNode(BoxMesh(Point3(0, 0, 0), Point3(10, 10, 100)));
  RenderSettings& settings = GlobalRenderSettings();
  InitRenderSettings(&settings);
  for (int on : {0, 1}) {
    for (int objects : {0, 1}) {
      settings.ltOn = on;
      settings.ltObjects = objects;
      GatheredScene scene;
      GatherScene(GetCOREInterface()->GetRootNode(), 0, true, &scene);
      EXPECT_EQ(scene.strikeTargets.size(), on && objects ? 3u : 0u) << on << objects;
    }
  }
  InitRenderSettings(&settings);
}

}  // namespace
