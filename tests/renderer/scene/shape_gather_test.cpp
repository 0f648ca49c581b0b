/*
 * Gathers mesh nodes into CloudVolumes that hold a distance field and one deck sized from it. A
 * module registered under the cloud product's name answers material queries with gMaterial, so
 * tests steer resolution, edge band and noise through that global. They trace the band, noise and
 * margin arithmetic, the fixed-resolution flag, and per-node field caching keyed on mesh and band.
 * They also check the remembered failure of a flat mesh and the scaling to metres.
 */
#include "renderer/scene/scene_walk.h"

#include "platform/host/core/host_test_control.h"
#include "renderer/scene/scene_walk_test_control.h"
#include "tests/renderer/scene/walk_fixture.h"

#include <gtest/gtest.h>

namespace {

// A cloud product whose material answers with gMaterial.
olcloud::VolumeMaterial gMaterial;
// Answers only when the caller's size equals the struct's; otherwise the output is left untouched.
void MaterialAnswer(Mtl*, TimeValue, olcloud::VolumeMaterial* out, int32_t size) {
  if (size == static_cast<int32_t>(sizeof gMaterial)) *out = gMaterial;
}
CloudBridgeTable gTable{1, 0, {}, nullptr, nullptr, &MaterialAnswer, nullptr, nullptr};
void* Bridge() { return &gTable; }

class ShapeGatherTest : public WalkTest {
protected:
  // Passing false keeps the fixture from loading its products; SetUp registers the cloud module
  // instead.
  ShapeGatherTest() : WalkTest(false) {}
  void SetUp() override {
    WalkTest::SetUp();
    // gMaterial outlives each test and the tests change it, so it is reset to defaults first.
    olcloud::InitVolumeMaterial(&gMaterial);
    simwin::testcontrol::RegisterFakeModule(L"OstluneCloud.dlo", {{"OLK_GetBridge", reinterpret_cast<void*>(&Bridge)}},
                                            true);
  }
};

// A 10-unit cube moved to (5, 6, 7), gathered with fixed resolution at time 2400, which reaches
// the params as 0.5.
TEST_F(ShapeGatherTest, ACubeBecomesOneDeckAroundItsField) {
  INode* node = AddNode(BoxMesh(Point3(0, 0, 0), Point3(10, 10, 10)), nullptr, TransMatrix(Point3(5, 6, 7)));
  CloudVolume volume;
  ASSERT_TRUE(GatherShapeNode(node, 2400, 1.0f, true, &volume));
  ASSERT_NE(volume.shape, nullptr);
  const olshape::ShapeSDF& field = *volume.shape;
  // Resolution 64 over the extent and a band of 0.22 x 10 on each side.
  EXPECT_FLOAT_EQ(field.voxel, 14.4f / 64.0f);
  ASSERT_EQ(volume.decks.size(), 1u);
  const CloudDeck& deck = volume.decks[0];
  const olcloud::CloudParams& p = deck.params;
  // The band: 2.5 voxels, as 0.045 x 10 is thinner; noise 1.6 bands; margin (1.2 + 1) bands + noise.
  const float l = 2.5f * field.voxel, o = 1.6f * l, e = 2.2f * l + o;
  EXPECT_FLOAT_EQ(p.shapeBand, l);
  EXPECT_FLOAT_EQ(p.shapeNoise, 1.2f);
  EXPECT_FLOAT_EQ(p.shapeNoiseScale, o);
  EXPECT_FLOAT_EQ(p.noiseScale, 1.5f * o);
  EXPECT_FLOAT_EQ(p.domainWarpScale, 2.0f * o);
  EXPECT_FLOAT_EQ(p.marchWarpScale, 3.0f * o);
  EXPECT_FLOAT_EQ(p.carveScale, o);
  EXPECT_GT(field.thickness, 4.0f);
  // Density is 150 over twice the band plus the field thickness, so a thicker shape gets a lower
  // density.
  EXPECT_FLOAT_EQ(p.density, 150.0f / (2.0f * (l + field.thickness)));
  // The deck reaches margin e below the cube's lower face at local z 0 and spans its height of 10
  // plus e on both sides.
  EXPECT_FLOAT_EQ(p.baseAltitude, -e);
  EXPECT_FLOAT_EQ(p.thickness, 10.0f + 2.0f * e);
  EXPECT_FLOAT_EQ(p.time, 0.5f);
  EXPECT_EQ(p.useShape, 1);
  EXPECT_EQ(p.shapeDims[0], field.nx);
  EXPECT_EQ(p.shapeOrigin[2], field.origin.z);
  EXPECT_EQ(p.shapeVoxel, field.voxel);
  // The params point into the field's own storage, so the field has to outlive the deck.
  EXPECT_EQ(p.shapeData, field.distances.data());
  for (float zero : {p.extentX, p.extentY, p.coverageStrength, p.layer2Density, p.layer3Density, p.layer4Density,
                     p.windX, p.windY})
    EXPECT_EQ(zero, 0.0f);
  EXPECT_FLOAT_EQ(deck.boxMin[0], -e);
  EXPECT_FLOAT_EQ(deck.boxMax[1], 10.0f + e);
  EXPECT_FLOAT_EQ(deck.boxCentre[2], 5.0f);
  EXPECT_EQ(deck.resolutionFactor, 8.0f);
  EXPECT_EQ(deck.index, 1);
  EXPECT_EQ(volume.toWorld.GetTrans(), Point3(5, 6, 7));
  EXPECT_EQ(simhost::testcontrol::TriObjectsCreated() - simhost::testcontrol::TriObjectsDeleted(), 1)
      << "only the scene's own mesh lives on";
}

// With the fixed flag off, resolution 8 rises to 32, a negative noise amount becomes 0, and noise
// size 100 pads each side by 300, giving a voxel of (600 + 1000) / 32 = 50.
TEST_F(ShapeGatherTest, TheMaterialSetsResolutionBandAndNoise) {
  INode* node = AddNode(BoxMesh(Point3(0, 0, 0), Point3(1000, 1000, 1000)));
  gMaterial.shapeResolution = 8;  // clamped to 32
  gMaterial.shapeEdge = 0.3f;
  gMaterial.shapeNoiseAmount = -2.0f;
  gMaterial.shapeNoiseSize = 100.0f;  // past the default warp and carve scales
  CloudVolume volume;
  ASSERT_TRUE(GatherShapeNode(node, 0, 1.0f, false, &volume));
  const olcloud::CloudParams& p = volume.decks[0].params;
  EXPECT_FLOAT_EQ(volume.shape->voxel, (2.0f * 300.0f + 1000.0f) / 32.0f) << "a band of three noise sizes";
  EXPECT_EQ(p.shapeBand, 0.3f);
  EXPECT_EQ(p.shapeNoise, 0.0f);
  EXPECT_EQ(p.shapeNoiseScale, 100.0f);
  EXPECT_EQ(p.domainWarpScale, 150.0f);
  EXPECT_EQ(p.marchWarpScale, 300.0f);
  EXPECT_EQ(p.carveScale, 95.0f);
  // Here the margin is the 0.3 band plus the noise size of 100.
  EXPECT_FLOAT_EQ(p.baseAltitude, -(0.3f + 100.0f));
  EXPECT_EQ(volume.material.shapeEdge, 0.3f);

  // Fixed resolution ignores the material's 48: 64 voxels over 1000 plus 300 on each side give 25.
  gMaterial.shapeResolution = 48;
  CloudVolume fixed;
  ASSERT_TRUE(GatherShapeNode(node, 0, 1.0f, true, &fixed));
  EXPECT_FLOAT_EQ(fixed.shape->voxel, 1600.0f / 64.0f) << "the fixed resolution wins";
}

// An unchanged mesh and band reuse the cached field. Each change of either one costs one more
// build, and ClearNodeCaches forces another.
TEST_F(ShapeGatherTest, FieldsAreCachedUntilTheMeshOrTheBandChanges) {
  TriObject* tri = BoxMesh(Point3(0, 0, 0), Point3(10, 10, 10));
  INode* node = AddNode(tri);
  auto gather = [&] {
    CloudVolume v;
    EXPECT_TRUE(GatherShapeNode(node, 0, 1.0f, true, &v));
    return v.shape;
  };
  const auto first = gather();
  EXPECT_EQ(gather(), first);
  EXPECT_EQ(owscene::testcontrol::ShapeFieldBuilds(), 1);

  gMaterial.shapeEdge = 2.0f;  // a band of 6 m: a larger grid
  const auto banded = gather();
  EXPECT_NE(banded, first);
  EXPECT_GT(banded->voxel, first->voxel) << "the padding grew";
  gMaterial.shapeNoiseSize = 0.5f;  // the band stays 3 x 2 m
  EXPECT_EQ(gather(), banded);

  // Moving one corner changes the mesh, so the cached field no longer matches.
  tri->GetMesh().setVert(7, Point3(10, 10, 12));
  EXPECT_NE(gather(), banded);
  EXPECT_EQ(owscene::testcontrol::ShapeFieldBuilds(), 3);

  ClearNodeCaches();
  gather();
  EXPECT_EQ(owscene::testcontrol::ShapeFieldBuilds(), 4);
}

// All eight corners at one point leave no extent. After that failure is remembered, moving the
// corners out to a 4-unit cube makes the next gather succeed.
TEST_F(ShapeGatherTest, AMeshAtOnePointGivesNoVolumeAndIsNotRetried) {
  TriObject* tri = BoxMesh(Point3(3, 3, 3), Point3(3, 3, 3));
  INode* node = AddNode(tri);
  CloudVolume volume;
  EXPECT_FALSE(GatherShapeNode(node, 0, 1.0f, true, &volume));
  EXPECT_FALSE(GatherShapeNode(node, 0, 1.0f, true, &volume));
  EXPECT_EQ(owscene::testcontrol::ShapeFieldBuilds(), 1) << "the failure is remembered with its hash";
  EXPECT_TRUE(volume.decks.empty());
  for (int i = 0; i < 8; ++i) tri->GetMesh().setVert(i, Point3((i & 1) ? 4.0f : 0.0f, (i & 2) ? 4.0f : 0.0f, (i & 4) ? 4.0f : 0.0f));
  EXPECT_TRUE(GatherShapeNode(node, 0, 1.0f, true, &volume)) << "a changed mesh is tried again";
}

// Unit scale 0.01 makes the 1000-unit cube a 10 m field; toWorld holds the inverse scale and the
// node's 100-unit offset.
TEST_F(ShapeGatherTest, FieldsAreInMetres) {
  INode* node = AddNode(BoxMesh(Point3(0, 0, 0), Point3(1000, 1000, 1000)), nullptr, TransMatrix(Point3(100, 0, 0)));
  CloudVolume volume;
  ASSERT_TRUE(GatherShapeNode(node, 0, 0.01f, true, &volume));
  EXPECT_FLOAT_EQ(volume.shape->meshMax.x, 10.0f);
  // The field's metres back to world units: 10 m is the far corner, 1100 units along x.
  const Point3 corner = Point3(10, 10, 10) * volume.toWorld;
  EXPECT_NEAR(corner.x, 1100.0f, 1e-3f);
  EXPECT_NEAR(corner.z, 1000.0f, 1e-3f);
}

}  // namespace
