/*
 * Checks GatherTornadoNode, and the tornado part of GatherScene, against answers scripted per node
 * for the sibling tornado product. An answer carries grid records with shading words, bolts,
 * flashes, a result code and a release handle. The tests check how records become volumes with one
 * deck each, which records are rejected, and when the handle is released. They also check how
 * bolts and flashes are capped across nodes and that an equal stamp reuses the grid. A node with
 * no script yields the default tornado.
 */
#include "renderer/scene/scene_walk.h"

#include "engines/records/render_settings.h"
#include "platform/host/core/host_test_control.h"
#include "renderer/scene/scene_walk_test_control.h"
#include "tests/renderer/scene/walk_fixture.h"

#include <gtest/gtest.h>

namespace sib = olsib::testcontrol;

namespace {

class TornadoGatherTest : public WalkTest {
protected:
  // Gathers one node into a fresh scene without walking the rest.
  GatheredScene Gather(INode* node) {
    GatheredScene scene;
    InitGatheredScene(&scene);
    GatherTornadoNode(node, 0, &scene);
    return scene;
  }
};

// Builds record i: a 2 x 3 x (4 + i) grid of 0.5 values starting at index (-1, -2, i), with voxel
// 10, stamp 100 + i, and thirteen shading words from i*100 + 1 to i*100 + 13, so every word
// differs across records.
sib::TornadoGridAnswer TornadoGrid(int i) {
  sib::TornadoGridAnswer g;
  g.counts = {2, 3, 4 + i};
  g.first = {-1, -2, i};
  g.voxel = 10.0f;
  g.values.assign(static_cast<size_t>(2 * 3 * (4 + i)), 0.5f);
  g.stamp = 100 + static_cast<uint64_t>(i);
  for (size_t k = 0; k < 13; ++k) g.shade[k] = static_cast<float>(i * 100 + static_cast<int>(k) + 1);
  return g;
}

// Six records yield four volumes. Each volume's handle is the node handle xor (i + 1) << 28. Its
// transforms are identity and its deck box is the grid's bounds: record 1 spans x -10 to 10, y -20
// to 10 and z 10 to 60.
TEST_F(TornadoGatherTest, SixRecordsGiveAtMostFourVolumes) {
  INode* node = AddNode(NewTornadoObject());
  sib::TornadoAnswer answer;
  for (int i = 0; i < 6; ++i) answer.grids.push_back(TornadoGrid(i));
  answer.gridCount = 6;
  answer.release = 0x77;
  sib::ScriptTornadoNode(node->GetHandle(), answer);

  const GatheredScene scene = Gather(node);
  ASSERT_EQ(scene.volumes.size(), 4u);
  const uint32_t handle = node->GetHandle();
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CloudVolume& v = scene.volumes[i];
    const sib::TornadoGridAnswer& g = answer.grids[i];
    EXPECT_EQ(v.handle, handle ^ ((i + 1) << 28));
    EXPECT_TRUE(v.toWorld.IsIdentity());
    EXPECT_TRUE(v.toLocal.IsIdentity());
    ASSERT_NE(v.grid, nullptr);
    EXPECT_EQ(v.gridStamp, g.stamp);
    EXPECT_EQ(v.grid->dims[2], g.counts[2]);
    EXPECT_EQ(v.grid->minIndex[2], g.first[2]);
    EXPECT_EQ(v.grid->aux, 0.0f);
    EXPECT_EQ(v.grid->data, g.values);
    ASSERT_EQ(v.decks.size(), 1u);
    const CloudDeck& d = v.decks[0];
    const float z0 = 10.0f * static_cast<float>(i), z1 = 10.0f * static_cast<float>(2 * i + 4);
    EXPECT_EQ(d.boxMin, (std::array<float, 3>{-10, -20, z0}));
    EXPECT_EQ(d.boxMax, (std::array<float, 3>{10, 10, z1}));
    EXPECT_EQ(d.boxCentre, (std::array<float, 3>{0, -5, 0.5f * (z0 + z1)}));
    EXPECT_EQ(d.params.baseAltitude, z0);
    EXPECT_EQ(d.params.thickness, z1 - z0);
    EXPECT_EQ(d.resolutionFactor, 8.0f);
    EXPECT_EQ(d.index, 1);
    // The record's shading words, in their order, and where they go.
    const float* w = g.shade.data();
    EXPECT_EQ(d.params.extinction, w[3]);
    const olcloud::VolumeMaterial& m = v.material;
    EXPECT_EQ((std::array<float, 3>{m.albedo[0], m.albedo[1], m.albedo[2]}), (std::array<float, 3>{w[0], w[1], w[2]}));
    EXPECT_EQ((std::array<float, 3>{m.baseTint[0], m.baseTint[1], m.baseTint[2]}),
              (std::array<float, 3>{w[4], w[5], w[6]}));
    EXPECT_EQ(m.baseTintAmount, w[7]);
    EXPECT_EQ(m.baseTintHeight, w[8]);
    EXPECT_EQ(m.emissionStrength, w[9]);
    EXPECT_EQ((std::array<float, 3>{m.emission[0], m.emission[1], m.emission[2]}),
              (std::array<float, 3>{w[10], w[11], w[12]}));
    // Fields the record does not carry keep the material defaults.
    olcloud::VolumeMaterial defaults;
    olcloud::InitVolumeMaterial(&defaults);
    EXPECT_EQ(m.densityScale, defaults.densityScale);
    EXPECT_EQ(m.shapeResolution, defaults.shapeResolution);
  }
  EXPECT_EQ(sib::ReleasedTornadoes(), std::vector<uintptr_t>{0x77});
}

// Each record fails one check: empty values, a zero count, a zero voxel, or counts of 10^9 cells
// backed by only 42 values. None becomes a volume, and the handle is still released once.
TEST_F(TornadoGatherTest, UnusableRecordsAreSkipped) {
  INode* node = AddNode(NewTornadoObject());
  sib::TornadoAnswer answer;
  for (int i = 0; i < 4; ++i) answer.grids.push_back(TornadoGrid(i));
  answer.grids[0].values.clear();  // no data
  answer.grids[1].counts[0] = 0;
  answer.grids[2].voxel = 0.0f;
  answer.grids[3].counts = {1000, 1000, 1000};  // past the budget, backed by a few floats
  sib::ScriptTornadoNode(node->GetHandle(), answer);
  EXPECT_TRUE(Gather(node).volumes.empty());
  EXPECT_EQ(sib::ReleasedTornadoes().size(), 1u);
}

// Unit scale 0.0254 and a node at x 500 still give an identity toWorld; the unscripted node
// returns the single default 8 x 8 x 16 grid.
TEST_F(TornadoGatherTest, TheDefaultTornadoIsOneSmallGridInWorldMetres) {
  simhost::testcontrol::SetSystemUnitScaleMeters(0.0254);
  AddNode(NewTornadoObject(), nullptr, TransMatrix(Point3(500, 0, 0)));
  GatheredScene scene;
  InitGatheredScene(&scene);
  GatherScene(GetCOREInterface()->GetRootNode(), 0, true, &scene);
  ASSERT_EQ(scene.volumes.size(), 1u);
  EXPECT_TRUE(scene.volumes[0].toWorld.IsIdentity()) << "tornado volumes take no unit scale";
  EXPECT_EQ(scene.volumes[0].grid->data.size(), 8u * 8u * 16u);
}

// A successful call always releases its handle, even handle 0; a failed call yields no volume and
// releases only a non-zero handle.
TEST_F(TornadoGatherTest, ReleaseAfterSuccessAlwaysAfterFailureOnlyWithAHandle) {
  INode* node = AddNode(NewTornadoObject());
  sib::TornadoAnswer answer;
  answer.grids = {TornadoGrid(0)};
  const struct {
    int32_t result;
    uintptr_t handle;
    bool released;
    size_t volumes;
  } cases[] = {{1, 0, true, 1}, {1, 5, true, 1}, {0, 0, false, 0}, {0, 6, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handle);
    sib::ResetSiblings();
    answer.result = c.result;
    answer.release = c.handle;
    sib::ScriptTornadoNode(node->GetHandle(), answer);
    EXPECT_EQ(Gather(node).volumes.size(), c.volumes);
    EXPECT_EQ(sib::ReleasedTornadoes(), c.released ? std::vector<uintptr_t>{c.handle} : std::vector<uintptr_t>{});
  }
  // Swapping in a table that has no release function, then forgetting the cached bridges, makes
  // the gather use that table. It still returns the default tornado and releases nothing.
  sib::ResetSiblings();
  sib::SetTornadoTable(1, true, /*release=*/false);
  owbridge::testcontrol::ForgetBridges();
  EXPECT_EQ(Gather(node).volumes.size(), 1u) << "the default tornado";
  EXPECT_TRUE(sib::ReleasedTornadoes().empty()) << "no release function, no call";
}

// Two nodes answer 3000 bolts and 100 flashes each, and the scene caps the totals at 4096 and 128.
// So the second node adds 1096 bolts and 28 flashes, and segment 3001 is its bolt 1, whose fourth
// value of 1.0 becomes the brightness.
TEST_F(TornadoGatherTest, BoltsAndFlashesAreCopiedUpToTheFramesCaps) {
  INode* a = AddNode(NewTornadoObject());
  INode* b = AddNode(NewTornadoObject());
  sib::TornadoAnswer answer;
  answer.bolts.resize(3000);
  for (size_t i = 0; i < answer.bolts.size(); ++i) answer.bolts[i] = {{1, 2, 3}, {4, 5, 6}, 0.5f, float(i)};
  answer.flashes.resize(100, olsib::FlashOut{{7, 8, 9}, 2.0f});
  sib::ScriptTornadoNode(a->GetHandle(), answer);
  sib::ScriptTornadoNode(b->GetHandle(), answer);
  GatheredScene scene;
  InitGatheredScene(&scene);
  GatherScene(GetCOREInterface()->GetRootNode(), 0, true, &scene);
  ASSERT_EQ(scene.boltSegments.size(), 4096u);
  ASSERT_EQ(scene.flashLights.size(), 128u);
  const owgpu::BoltSegment& s = scene.boltSegments[3001];
  EXPECT_EQ(s.a.y, 2.0f);
  EXPECT_EQ(s.b.z, 6.0f);
  EXPECT_EQ(s.radius, 0.5f);
  EXPECT_EQ(s.brightness, 1.0f) << "byte for byte, in order";
  EXPECT_EQ(scene.flashLights[127].position.z, 9.0f);
  EXPECT_EQ(scene.flashLights[127].intensity, 2.0f);

  // A failed call's record is not read.
  answer.result = 0;
  sib::ScriptTornadoNode(a->GetHandle(), answer);
  sib::ScriptTornadoNode(b->GetHandle(), answer);
  // Reinitialising clears the first gather's bolts before the failed calls are walked.
  InitGatheredScene(&scene);
  GatherScene(GetCOREInterface()->GetRootNode(), 0, true, &scene);
  EXPECT_TRUE(scene.boltSegments.empty());
}

// Two gathers of the same unscripted node see an equal stamp, so the second returns the very grid
// object the first built.
TEST_F(TornadoGatherTest, AnEqualStampKeepsTheGrid) {
  INode* node = AddNode(NewTornadoObject());
  const GatheredScene first = Gather(node);
  const GatheredScene second = Gather(node);
  ASSERT_EQ(first.volumes.size(), 1u);
  EXPECT_EQ(first.volumes[0].grid, second.volumes[0].grid);
}

}  // namespace
