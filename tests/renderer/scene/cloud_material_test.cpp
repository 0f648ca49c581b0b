/*
 * Walks scenes using the cloud product's material and checks three paths. A mesh carrying the
 * material becomes a shape cloud measured in metres, and the material's parameters reach each
 * volume's VolumeMaterial. Its density map is baked per volume and shared by every deck.
 * Parameters are set with SetParam before a walk, and later walks show how axis, amount and a
 * product grid change the result.
 */
#include "renderer/scene/scene_walk.h"

#include "engines/records/render_settings.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/materials/materials_test_control.h"
#include "renderer/scene/scene_walk_test_control.h"
#include "tests/renderer/scene/walk_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sib = olsib::testcontrol;
namespace tc = simhost::testcontrol;

namespace {

// Scenes with the cloud product's material: shape clouds, its shading values and
// its density map. The nodes own their materials, and the scene goes before the
// product's code.
class CloudMaterialTest : public WalkTest {
protected:
  // A null material fails the expectation but is still returned to the caller.
  Mtl* Material() {
    Mtl* m = NewCloudMaterial();
    EXPECT_NE(m, nullptr);
    return m;
  }
};

// At 0.01 m per unit, the 1000-unit box is a 10 m field and the node's 500-unit offset adds 5 m.
// fixedShapes selects the fixed resolution the expected voxel size is computed with. The light,
// parented to the shape node, is found only if the walk descends into its children.
TEST_F(CloudMaterialTest, AMeshWithTheCloudMaterialIsAShapeCloudInMetres) {
  tc::SetSystemUnitScaleMeters(0.01);
  INode* shape = AddNode(BoxMesh(Point3(0, 0, 0), Point3(1000, 1000, 1000)), nullptr, TransMatrix(Point3(500, 0, 0)));
  shape->SetMtl(Material());
  INode* plain = AddNode(BoxMesh(Point3(0, 0, 0), Point3(10, 10, 10)));
  AddLight(L"Omni", Point3(0, 1, 0), shape);

  const GatheredScene scene = Walk(true, /*fixedShapes=*/true);
  ASSERT_EQ(scene.volumes.size(), 1u);
  const CloudVolume& v = scene.volumes[0];
  EXPECT_EQ(v.handle, shape->GetHandle());
  ASSERT_NE(v.shape, nullptr);
  EXPECT_FLOAT_EQ(v.shape->meshMax.x, 10.0f) << "the field is in metres";
  EXPECT_FLOAT_EQ(v.shape->voxel, (2.0f * 2.2f + 10.0f) / 64.0f) << "the fixed resolution";
  // The field's far corner, 10 m, lies at 1500 world units: 15 m.
  const Point3 corner = Point3(10, 10, 10) * v.toWorld;
  EXPECT_NEAR(corner.x, 15.0f, 1e-4f);
  EXPECT_NEAR(corner.y, 10.0f, 1e-4f);
  const Point3 back = corner * v.toLocal;
  EXPECT_NEAR(back.x, 10.0f, 1e-3f);
  EXPECT_EQ(scene.meshNodes, std::vector<INode*>{plain}) << "a shape cloud is no lightning target";
  EXPECT_TRUE(scene.sunFound) << "its children are walked";
}

// The second cloud carries a material of another class, so its VolumeMaterial must match
// InitVolumeMaterial's defaults byte for byte.
TEST_F(CloudMaterialTest, ItsValuesReachTheVolumeThroughTheBridge) {
  Mtl* material = Material();
  ASSERT_TRUE(tc::SetParam(material, L"albedo", AColor(0.2f, 0.4f, 0.6f)));
  ASSERT_TRUE(tc::SetParam(material, L"densityMapPower", 3.0f));
  INode* cloud = AddNode(NewCloudObject());
  cloud->SetMtl(material);
  INode* other = AddNode(NewCloudObject());
  other->SetMtl(tc::MakeBlockMtl(L"Standard", Class_ID(0x2, 0), {}));

  const GatheredScene scene = Walk();
  ASSERT_EQ(scene.volumes.size(), 2u);
  const olcloud::VolumeMaterial& m = scene.volumes[0].material;
  EXPECT_EQ(m.albedo[1], 0.4f);
  EXPECT_EQ(m.densityMapPower, 3.0f);
  olcloud::VolumeMaterial defaults;
  olcloud::InitVolumeMaterial(&defaults);
  EXPECT_EQ(std::memcmp(&scene.volumes[1].material, &defaults, sizeof defaults), 0) << "another material: defaults";
}

// The map returns u as grey, so texel 511, the end of the first row, is close to 1. Axis 1 maps x
// and z. For deck 0 the origin is (-10, 100) and the inverse sizes are 1/20 and 1/40. The amount
// set to 1.5 is read back as 1.0 in every deck, and every deck points at the one baked map.
TEST_F(CloudMaterialTest, TheDensityMapLiesOverEveryDeck) {
  Mtl* material = Material();
  auto* map = new tc::LambdaMap([](ShadeContext&, const Point3& uv) { return AColor(uv.x, uv.x, uv.x); });
  ASSERT_TRUE(tc::SetParam(material, L"densityMap", static_cast<Texmap*>(map)));
  ASSERT_TRUE(tc::SetParam(material, L"densityMapAxis", 1));
  ASSERT_TRUE(tc::SetParam(material, L"densityMapAmount", 1.5f));
  INode* node = AddNode(NewCloudObject());
  node->SetMtl(material);
  sib::CloudAnswer answer;
  answer.result = 2;
  answer.decks.resize(2);
  answer.decks[0].box = olsib::DeckBox{-10, 10, -20, 20, 100, 140, 1, {0, 0, 120}, 0};
  answer.decks[1].box = olsib::DeckBox{0, 4, 0, 8, 0, 2, 1, {2, 4, 1}, 1};
  sib::ScriptCloudNode(node->GetHandle(), answer);

  GatheredScene scene = Walk();
  ASSERT_EQ(scene.volumes.size(), 1u);
  const CloudVolume& v = scene.volumes[0];
  ASSERT_NE(v.densityMap, nullptr);
  ASSERT_EQ(v.densityMap->size(), 512u * 512u);
  EXPECT_NEAR((*v.densityMap)[511], 1.0f, 0.01f) << "the map's luminance, along u";
  for (const CloudDeck& d : v.decks) {
    const olcloud::CloudParams& p = d.params;
    EXPECT_EQ(p.useDensityMap, 1);
    EXPECT_EQ(p.mapAxis, 1);
    EXPECT_EQ(p.mapDims[0], 512);
    EXPECT_EQ(p.mapDims[1], 512);
    EXPECT_EQ(p.mapOrigin[0], d.boxMin[0]) << "x and z";
    EXPECT_EQ(p.mapOrigin[1], d.boxMin[2]);
    EXPECT_FLOAT_EQ(p.mapInvSize[0], 1.0f / (d.boxMax[0] - d.boxMin[0]));
    EXPECT_FLOAT_EQ(p.mapInvSize[1], 1.0f / (d.boxMax[2] - d.boxMin[2]));
    EXPECT_EQ(p.mapAmount, 1.0f);
    EXPECT_EQ(p.mapData, v.densityMap->data());
  }

  // The axis is clamped; no amount, no map; a grid from the product takes its place.
  ASSERT_TRUE(tc::SetParam(material, L"densityMapAxis", 2));
  scene = Walk();
  EXPECT_EQ(scene.volumes[0].decks[0].params.mapAxis, 2);
  EXPECT_EQ(scene.volumes[0].decks[0].params.mapOrigin[0], -20.0f) << "y and z";
  // An amount of 0 bakes no map and turns the map off in the decks.
  ASSERT_TRUE(tc::SetParam(material, L"densityMapAmount", 0.0f));
  scene = Walk();
  EXPECT_EQ(scene.volumes[0].densityMap, nullptr);
  EXPECT_EQ(scene.volumes[0].decks[0].params.useDensityMap, 0);
  ASSERT_TRUE(tc::SetParam(material, L"densityMapAmount", 1.0f));
  // With a 1x1x1 grid from the product, the volume keeps the grid and bakes no density map.
  answer.grid = sib::GridAnswer{};
  answer.grid->counts = {1, 1, 1};
  answer.grid->values = {1.0f};
  sib::ScriptCloudNode(node->GetHandle(), answer);
  scene = Walk();
  EXPECT_NE(scene.volumes[0].grid, nullptr);
  EXPECT_EQ(scene.volumes[0].densityMap, nullptr);
}

}  // namespace
