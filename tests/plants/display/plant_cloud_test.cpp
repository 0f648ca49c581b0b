// The plant point cloud: budgets and counts, the triangle axis, shadow cells,
// lighting, the fill cache and the eye it follows, and thread-count
// independence.
#include "display_scene.h"
#include "common/fork_join_test_control.h"
#include "common/hash.h"
#include "platform/host/scene/light_object.h"

#include <cmath>

using namespace display_test;

namespace {

TEST(CloudBudget, VerticesPerPointAndBudgets) {
  EXPECT_EQ(CloudVerticesPerPoint(1.0f), 1);
  EXPECT_EQ(CloudVerticesPerPoint(1.05f), 1);
  EXPECT_EQ(CloudVerticesPerPoint(2.0f), 7);
  EXPECT_EQ(CloudVerticesPerPoint(2.5f), 7);
  EXPECT_EQ(CloudVerticesPerPoint(3.0f), 13);
  EXPECT_EQ(CloudPointBudget(12.0f, 13, true), 923076u);
  EXPECT_EQ(CloudPointBudget(12.0f, 1, true), 12000000u);
  EXPECT_EQ(CloudPointBudget(0.01f, 1, true), 100000u) << "at least 0.1 million vertices";
  // The preview never gets less than 2,000,000 points, however low cloudPoints is.
  EXPECT_EQ(CloudPointBudget(0.1f, 13, false), 2000000u);
  EXPECT_EQ(CloudPointBudget(60.0f, 1, false), 60000000u);
}

TEST(CloudBudget, PointCountsRoundByTheTriangleHash) {
  int fours = 0;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    const int c = CloudPointCount(3.4, static_cast<uint64_t>(i));
    ASSERT_TRUE(c == 3 || c == 4) << c;
    fours += c == 4;
  }
  EXPECT_NEAR(fours / static_cast<double>(n), 0.4, 0.01);
  // The rounding of triangle i is fixed by its index.
  const uint64_t h = wh::Murmur3Fmix64(7 * 0x9E3779B97F4A7C15ull + 17);
  const double u = static_cast<double>(h >> 11) / 9007199254740992.0;
  EXPECT_EQ(CloudPointCount(2.0 + u + 1e-9, 7), 3);
  EXPECT_EQ(CloudPointCount(2.0 + u - 1e-9, 7), 2);
  for (const double x : {64.0, 200.0, 1e300}) EXPECT_EQ(CloudPointCount(x, 1), 64) << x;
  for (const double x : {0.0, -1.0, std::nan("")}) EXPECT_EQ(CloudPointCount(x, 1), 0) << x;
}

TEST(CloudGeometry, TriangleAxisFromTheShortestEdge) {
  struct Case {
    float t[9];
    wh::Vec3 base, tip;
  } cases[] = {
      // Shortest edge P0P1: tip P2.
      {{0, 0, 0, 0.2f, 0, 0, 0.1f, 0, 1}, {0.1f, 0, 0}, {0.1f, 0, 1}},
      // Shortest edge P1P2 (opposite P0), tip P0 above.
      {{0, 0, 2, 1, 0, 0, 1, 0.2f, 0}, {1, 0.1f, 0}, {0, 0, 2}},
      // A hanging leaf: the tip is below its base, so the two swap.
      {{0, 0, 0, 0.2f, 0, 0, 0.1f, 0, -1}, {0.1f, 0, -1}, {0.1f, 0, 0}},
      // Equilateral: all edges tie, the first (opposite P0) wins.
      {{0, 0, 1.7320508f, -1, 0, 0, 1, 0, 0}, {0, 0, 0}, {0, 0, 1.7320508f}},
      // P2P0 and P0P1 tie below P1P2: P2P0 comes first, so the tip is P1.
      {{0, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 0.5f, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    wh::Vec3 base, tip;
    TriangleAxis(c.t, base, tip);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(base[k], c.base[k], 1e-6f) << c.t[2] << " " << k;
      EXPECT_NEAR(tip[k], c.tip[k], 1e-6f) << c.t[2] << " " << k;
    }
  }
}

TEST(CloudGeometry, ShadowCellKeysTakeTheLow21BitsOfTheOffsetIndex) {
  constexpr uint64_t half = 1ull << 20;
  EXPECT_EQ(ShadowCellKey({0.1f, 0.1f, 0.1f}, 1.0f), half << 42 | half << 21 | half);
  EXPECT_EQ(ShadowCellKey({-0.1f, 0.3f, 0.0f}, 1.0f), half << 42 | (half + 1) << 21 | (half - 1));
  // Cells are 0.25 m: at 100 units per metre, 25 units.
  EXPECT_EQ(ShadowCellKey({24.9f, 25.0f, -25.0f}, 100.0f), (half - 1) << 42 | (half + 1) << 21 | half);
  // An index of 2^20 wraps to 0 and one of -2^20 - 1 to 2^21 - 1.
  EXPECT_EQ(ShadowCellKey({0.25f * 1048576.0f, 0, 0}, 1.0f) & 0x1FFFFF, 0u);
  EXPECT_EQ(ShadowCellKey({-0.25f * 1048577.0f, 0, 0}, 1.0f) & 0x1FFFFF, 0x1FFFFFu);
}

// A plant object with painted plants and, optionally, targets and a sun.
class Cloud : public DisplayScene {
protected:
  void SetUp() override {
    DisplayScene::SetUp();
    obj = AddBarePlant();
    obj->planDirty = 0;
    obj->pblock2->SetValue(pb_plantDisplay, 0, 1);
  }

  // Fills the plant cloud from the painted mesh.
  void Fill(bool useEye = true) {
    const wh::PlantMesh* meshes[2] = {&obj->paintedMesh, &obj->grownMesh};
    obj->FillCloud(obj->plantCloudItem.Ensure(), meshes, 2, 0, useEye);
  }
  const PointItem& Item() { return *obj->plantCloudItem.Get(); }

  // A directional light whose node's z axis (towards the sun) is dir.
  INode* AddSun(const Point3& dir) {
    INode* node = ip()->CreateObjectNode(tc::CreateLight(DIRECT_LGT, true), L"Sun");
    AimSun(node, dir);
    return node;
  }
  static void AimSun(INode* node, const Point3& dir) {
    const Point3 z = dir.Normalize();
    const Point3 x = CrossProd(std::fabs(z.z) < 0.9f ? Point3(0, 0, 1) : Point3(1, 0, 0), z).Normalize();
    node->SetNodeTM(0, Matrix3(x, CrossProd(z, x), z, Point3(0, 0, 0)));
  }
  void Orthographic() {
    ViewCamera c = TopDown(Point3(0, 0, 0), 640, 480, 10.0f);
    tc::SetViewCamera(ip()->GetActiveViewExp(), c);
  }

  WildholdObj* obj = nullptr;
};

TEST_F(Cloud, OnePointLitByTheFormulas) {
  Orthographic();  // no eye
  AddTriangle(obj->paintedMesh, {0, 0, 0, 0.2f, 0, 0, 0.1f, 0, 1}, wh::PlantPart::Leaf, {0.2f, 0.6f, 0.1f});
  Fill();
  // One triangle takes the whole budget's share, capped at 64 points; the first
  // point sits at the axis' base (its hash is 0) with half the light.
  ASSERT_EQ(Item().VertexCount(), 64u);
  EXPECT_EQ(Item().positions[0], 0.1f);
  EXPECT_EQ(Item().positions[2], 0.0f);
  const float pi = 3.14159265358979f;
  const float ns = std::cos(35.0f * pi / 180.0f) * std::cos(40.0f * pi / 180.0f);  // the normal is -y
  const float sunTerm = ns * 0.75f + 0.25f, sky = 0.65f;
  const float own[3] = {0.2f, 0.6f, 0.1f}, sunColour[3] = {1.7f, 1.581f, 1.36f}, skyColour[3] = {0.33f, 0.39f, 0.51f};
  float v[3];
  for (int c = 0; c < 3; ++c) {
    const float lit = (sunTerm * sunColour[c] + sky * skyColour[c]) * own[c] * 0.5f;
    v[c] = std::pow(1.0f - std::exp(-lit), 1.0f / 1.8f);
  }
  const float luma = 0.3f * v[0] + 0.59f * v[1] + 0.11f * v[2];
  EXPECT_EQ(Item().colours[0],
            PackColour((v[0] - luma) * 1.45f + luma, (v[1] - luma) * 1.45f + luma, (v[2] - luma) * 1.45f + luma));
  EXPECT_EQ(obj->cloudVertexCount, 64);
  EXPECT_FALSE(obj->cloudEyeValid);
}

TEST_F(Cloud, RingsWidenEachPointWithinAQuarterMetre) {
  Orthographic();
  obj->paintedMesh = Blades(100000);  // 100,000 points of budget at size 1: one per blade
  obj->pblock2->SetValue(pb_cloudPointSize, 0, 3.0f);
  obj->pblock2->SetValue(pb_cloudPoints, 0, 1.3f);  // 100,000 points of 13 vertices
  Fill();
  const PointItem& item = Item();
  ASSERT_EQ(item.VertexCount() % 13, 0u);
  EXPECT_NEAR(static_cast<double>(item.VertexCount()) / 13.0, 100000.0, 1000.0);
  // R = min(length per point x 0.5 x size, 0.25 m) = min(1 x 1.5, 0.25).
  EXPECT_NEAR(item.positions[3] - item.positions[0], 0.125f, 1e-5f);   // ring 1: +x
  EXPECT_NEAR(item.positions[3 * 9 + 1] - item.positions[1], 0.25f, 1e-5f);  // ring 2: +y
  for (int k = 1; k < 13; ++k) EXPECT_EQ(item.colours[k], item.colours[0]);

  // With the eye the weights are lengths over distances, but the rings keep
  // their length: R comes from the plain axis lengths.
  tc::SetViewCamera(ip()->GetActiveViewExp(), LookingAt(Point3(50000, -300, 20), Point3(50000, 0, 0)));
  Fill();
  ASSERT_TRUE(obj->cloudEyeValid);
  EXPECT_NEAR(item.positions[3] - item.positions[0], 0.125f, 1e-5f);
}

TEST_F(Cloud, UnchangedInputsRebuildNothingAndEachInputRebuilds) {
  obj->paintedMesh = Blades(50);
  SetTargets(obj, {-100, -100, 5, 100, -100, 5, 0, 100, 5});  // a roof over everything
  INode* sun = AddSun(Point3(0.2f, 0.1f, 1.0f));
  Fill();
  const uint64_t first = Item().changeCounter;
  ASSERT_FALSE(obj->shadowCells.empty());
  Fill();
  EXPECT_EQ(Item().changeCounter, first) << "same inputs, same cloud";

  struct Change {
    const char* what;
    std::function<void()> apply;
    bool emptiesCells;
  } changes[] = {
      {"moved sun", [&] { AimSun(sun, Point3(-0.3f, 0.2f, 1.0f)); }, true},
      {"moved target, same count", [&] { SetTargets(obj, {-100, -100, 6, 100, -100, 6, 0, 100, 6}); }, true},
      {"plants changed", [&] { ++obj->meshCounter; }, false},
      {"brightness", [&] { obj->pblock2->SetValue(pb_cloudBrightness, 0, 2.0f); }, false},
      {"shadows off", [&] { obj->pblock2->SetValue(pb_cloudShadows, 0, 0); }, false},
      {"moved node", [&] { obj->nodeTm = TransMatrix(Point3(1, 0, 0)); obj->nodeTmValid = 1; }, false},
  };
  for (const Change& c : changes) {
    const uint64_t before = Item().changeCounter;
    obj->shadowCells[12345] = ShadowCell{};  // a marker no fill makes
    c.apply();
    Fill();
    EXPECT_EQ(Item().changeCounter, before + 1) << c.what;
    EXPECT_EQ(obj->shadowCells.contains(12345), !c.emptiesCells) << c.what;
  }
  // A moved target darkens nothing it no longer covers: lower the roof below the plants.
  obj->pblock2->SetValue(pb_cloudShadows, 0, 1);
  Fill();
  const uint32_t shaded = Item().colours[0];
  SetTargets(obj, {-100, -100, -6, 100, -100, -6, 0, 100, -6});
  Fill();
  EXPECT_NE(Item().colours[0], shaded) << "re-lit after the target moved";
}

TEST_F(Cloud, ShadowCellsCastOneRayPerCellFromItsLowestTriangle) {
  Orthographic();
  // Blades 0 and 1 share a cell (their centroids lie 0.05 apart); blade 2 has its own.
  AddTriangle(obj->paintedMesh, {0.02f, 0.02f, 0, 0.08f, 0.02f, 0, 0.05f, 0.02f, 0.1f}, wh::PlantPart::Leaf);
  AddTriangle(obj->paintedMesh, {0.07f, 0.02f, 0, 0.13f, 0.02f, 0, 0.1f, 0.02f, 0.1f}, wh::PlantPart::Leaf);
  AddTriangle(obj->paintedMesh, {5.02f, 0.02f, 0, 5.08f, 0.02f, 0, 5.05f, 0.02f, 0.1f}, wh::PlantPart::Leaf);
  // A roof over the first cell only; the sun straight overhead.
  SetTargets(obj, {-1, -1, 3, 1, -1, 3, 0, 1, 3});
  AddSun(Point3(0, 0, 1));
  Fill();
  ASSERT_EQ(obj->shadowCells.size(), 2u);
  const ShadowCell& shaded = obj->shadowCells.at(ShadowCellKey({0.05f, 0.02f, 0.1f / 3.0f}, 1.0f));
  EXPECT_EQ(shaded.lit, 0);
  EXPECT_NEAR(shaded.centroid[0], 0.05f, 1e-6f) << "the cell's centroid is its lowest triangle's";
  EXPECT_EQ(obj->shadowCells.at(ShadowCellKey({5.05f, 0.02f, 0.1f / 3.0f}, 1.0f)).lit, 1);
  EXPECT_TRUE(obj->targetBvhBuilt);

  // Shaded points keep only the sky's light: blade 0 is darker than blade 2.
  const PointItem& item = Item();
  const std::size_t perBlade = item.VertexCount() / 3;
  ASSERT_EQ(perBlade, 64u);
  EXPECT_LT(item.colours[0] & 0xFF, item.colours[2 * perBlade] & 0xFF);

  // Cells are kept across fills: a new plant in a known cell casts no new ray.
  AddTriangle(obj->paintedMesh, {5.03f, 0.03f, 0, 5.09f, 0.03f, 0, 5.06f, 0.03f, 0.1f}, wh::PlantPart::Leaf);
  ++obj->meshCounter;
  obj->shadowCells.at(ShadowCellKey({5.05f, 0.02f, 0.1f / 3.0f}, 1.0f)).centroid[0] = -7.0f;
  Fill();
  EXPECT_EQ(obj->shadowCells.size(), 2u);
  EXPECT_EQ(obj->shadowCells.at(ShadowCellKey({5.05f, 0.02f, 0.1f / 3.0f}, 1.0f)).centroid[0], -7.0f);
}

TEST_F(Cloud, ASunBelowTheHorizonLeavesOnlyTheSky) {
  Orthographic();
  AddTriangle(obj->paintedMesh, {0, 0, 0, 0.2f, 0, 0, 0.1f, 0, 1}, wh::PlantPart::Bark, {0.5f, 0.5f, 0.5f});
  Fill();
  const uint32_t defaultSun = Item().colours[0];
  INode* sun = AddSun(Point3(0.0f, -1.0f, -0.2f));
  Fill();
  const uint32_t night = Item().colours[0];
  AimSun(sun, Point3(0.0f, -1.0f, 0.2f));
  Fill();
  const uint32_t day = Item().colours[0];
  EXPECT_LT(night & 0xFF, day & 0xFF);
  // Night: (0.65 x sky colour) x 0.5 x 0.5, toned.
  float v[3];
  const float skyColour[3] = {0.33f, 0.39f, 0.51f};
  for (int c = 0; c < 3; ++c) v[c] = std::pow(1.0f - std::exp(-0.65f * skyColour[c] * 0.25f), 1.0f / 1.8f);
  const float luma = 0.3f * v[0] + 0.59f * v[1] + 0.11f * v[2];
  EXPECT_EQ(night, PackColour((v[0] - luma) * 1.45f + luma, (v[1] - luma) * 1.45f + luma, (v[2] - luma) * 1.45f + luma));

  // Hidden, switched-off, failing and non-directional lights leave the default sun.
  sun->Hide(TRUE);
  ip()->CreateObjectNode(tc::CreateLight(DIRECT_LGT, false), L"Off");
  ip()->CreateObjectNode(tc::CreateLight(DIRECT_LGT, true, false), L"Broken");
  ip()->CreateObjectNode(tc::CreateLight(OMNI_LGT, true), L"Omni");
  Fill();
  EXPECT_EQ(Item().colours[0], defaultSun);
  Point3 dir;
  EXPECT_FALSE(FindSunLight(ip()->GetRootNode(), 0, dir));
}

TEST_F(Cloud, TheEyeWeighsNearPlantsUpAndAnOrthographicViewDoesNot) {
  obj->pblock2->SetValue(pb_cloudPoints, 0, 0.1f);  // 100,000 points
  // A 100 x 100 patch of blades 0.1 apart at the origin, and the same 500 units further.
  auto patch = [](float y) {
    wh::PlantMesh mesh;
    for (int i = 0; i < 10000; ++i) {
      const float x = 0.1f * static_cast<float>(i % 100) - 5.0f, py = y + 0.1f * static_cast<float>(i / 100);
      AddTriangle(mesh, {x, py, 0, x + 0.05f, py, 0, x + 0.025f, py, 1}, wh::PlantPart::Leaf);
    }
    return mesh;
  };
  obj->paintedMesh = patch(0.0f);
  obj->grownMesh = patch(500.0f);
  auto nearShare = [&] {
    std::size_t n = 0;
    for (std::size_t v = 0; v < Item().VertexCount(); ++v) n += Item().positions[3 * v + 1] < 100.0f;
    return static_cast<double>(n) / static_cast<double>(Item().VertexCount());
  };
  Orthographic();
  Fill();
  EXPECT_FALSE(obj->cloudEyeValid);
  EXPECT_NEAR(nearShare(), 0.5, 0.01) << "lengths alone";

  tc::SetViewCamera(ip()->GetActiveViewExp(), LookingAt(Point3(0, -20, 5), Point3(0, 5, 0)));
  Fill();
  EXPECT_TRUE(obj->cloudEyeValid);
  EXPECT_GT(nearShare(), 0.9) << "nearer plants get more points";
  EXPECT_NEAR(static_cast<double>(Item().VertexCount()), 100000.0, 1000.0) << "the budget is spent all the same";

  // Behind the camera weights drop to a fifth.
  tc::SetViewCamera(ip()->GetActiveViewExp(), LookingAt(Point3(0, 250, 5), Point3(0, 600, 0)));
  Fill();
  EXPECT_NEAR(nearShare(), 1.0 / 6.0, 0.02);
}

TEST_F(Cloud, TheEyeStaysFrozenUntilItMovesPastTheThreshold) {
  obj->paintedMesh = Blades(20);  // centre (9.55, 0, 0.5)
  const Point3 centre(9.55f, 0.0f, 0.5f);
  tc::SetViewCamera(ip()->GetActiveViewExp(), LookingAt(centre + Point3(0, -100, 0), centre));
  Fill();
  const uint64_t built = Item().changeCounter;
  ASSERT_TRUE(obj->cloudEyeValid);
  EXPECT_NEAR(obj->cloudEye[1], -100.0f, 1e-3f);
  // 5% of the 100 units to the plants is 5: a 4-unit move keeps the cloud.
  tc::SetViewCamera(ip()->GetActiveViewExp(), LookingAt(centre + Point3(4, -100, 0), centre));
  Point3 eye, dir;
  ASSERT_TRUE(ViewportEye(eye, dir));
  EXPECT_FALSE(CloudEyeMoved(obj, eye));
  Fill();
  EXPECT_EQ(Item().changeCounter, built);
  EXPECT_NEAR(obj->cloudEye[0], 9.55f, 1e-3f);
  tc::SetViewCamera(ip()->GetActiveViewExp(), LookingAt(centre + Point3(6, -100, 0), centre));
  ASSERT_TRUE(ViewportEye(eye, dir));
  EXPECT_TRUE(CloudEyeMoved(obj, eye));
  Fill();
  EXPECT_EQ(Item().changeCounter, built + 1);
  EXPECT_NEAR(obj->cloudEye[0], 15.55f, 1e-3f);
  // The mesh display modes follow no eye.
  obj->pblock2->SetValue(pb_plantDisplay, 0, 0);
  EXPECT_FALSE(CloudEyeMoved(obj, Point3(1000, 0, 0)));
}

TEST_F(Cloud, ThePreviewHasItsOwnKeyAndNoEye) {
  obj->paintedMesh = Blades(5);
  obj->previewMesh = Blades(3, 2.0f);
  Fill();
  const wh::PlantMesh* preview[1] = {&obj->previewMesh};
  obj->FillCloud(obj->previewCloudItem.Ensure(), preview, 1, 0, false);
  EXPECT_NE(obj->previewCloudKey, 0u);
  EXPECT_EQ(obj->previewCloudItem->VertexCount(), 3u * 64u) << "three blades take 64 points each";
  const uint64_t plantKey = obj->plantCloudKey;
  ++obj->previewCounter;
  obj->FillCloud(obj->previewCloudItem.Ensure(), preview, 1, 0, false);
  Fill();
  EXPECT_EQ(obj->plantCloudKey, plantKey) << "the preview's counter keys only the preview";
  EXPECT_EQ(obj->cloudVertexCount, 5 * 64);
}

TEST_F(Cloud, EqualCloudsOnOneAndManyThreads) {
  obj->pblock2->SetValue(pb_cloudPointSize, 0, 2.0f);
  obj->pblock2->SetValue(pb_cloudPoints, 0, 1.0f);
  obj->paintedMesh = Blades(30000);
  obj->grownMesh = Blades(20000, 0.5f);
  SetTargets(obj, {0, -50, 3, 30000, -50, 3, 15000, 50, 3});
  AddSun(Point3(0.3f, 0.2f, 1.0f));
  tc::SetViewCamera(ip()->GetActiveViewExp(), LookingAt(Point3(100, -100, 20), Point3(200, 0, 0)));
  obj->cloudThreads = 1;
  Fill();
  const std::vector<float> positions = Item().positions;
  const std::vector<uint32_t> colours = Item().colours;
  const std::size_t cells = obj->shadowCells.size();
  ASSERT_GT(positions.size(), 0u);
  obj->cloudThreads = 8;
  obj->plantCloudKey = 0;
  obj->shadowCells.clear();
  Fill();
  EXPECT_EQ(obj->shadowCells.size(), cells);
  EXPECT_TRUE(Item().positions == positions);
  EXPECT_TRUE(Item().colours == colours);

  // Workers that cannot start leave their share to the calling thread.
  wh::testcontrol::SetFailThreadStarts(true);
  obj->plantCloudKey = 0;
  obj->shadowCells.clear();
  Fill();
  wh::testcontrol::SetFailThreadStarts(false);
  EXPECT_TRUE(Item().positions == positions);
  EXPECT_TRUE(Item().colours == colours);
}

TEST_F(Cloud, NoTrianglesEmptiesTheItem) {
  obj->paintedMesh = Blades(3);
  Fill();
  ASSERT_GT(Item().VertexCount(), 0u);
  obj->paintedMesh = wh::PlantMesh();
  ++obj->meshCounter;
  Fill();
  EXPECT_EQ(Item().VertexCount(), 0u);
  EXPECT_EQ(obj->cloudVertexCount, 0);
}

}  // namespace
