/*
 * Drives the scene walk over cloud objects whose product answers are scripted per node handle, and
 * checks what each CloudVolume keeps. It covers decks in record order capped at eight, rows scaled
 * to world metres, grids copied once per stamp and released once per call, and hostile records
 * refused. Each test adds nodes through the WalkTest fixture, scripts an answer with
 * ScriptCloudNode, calls Walk and inspects the GatheredScene. A separate bridge table fills the
 * host-only words of a deck record, to show the walk clears them.
 */
#include "renderer/scene/scene_walk.h"

#include "engines/records/render_settings.h"
#include "platform/host/core/host_test_control.h"
#include "renderer/scene/scene_walk_test_control.h"
#include "tests/renderer/scene/walk_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace sib = olsib::testcontrol;
namespace tc = simhost::testcontrol;

namespace {

// NaN and infinity are the values the hostile cases write into boxes, rows and voxel sizes.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using CloudGatherTest = WalkTest;

// The box is laid out as x, y and z min/max pairs, then resolution factor, centre and index. For
// example, Deck(10, 15, 1) gives x 10..15, y 9..16, z 8..17, resolution 2.5, centre {12.5, 0.5,
// 0.25}, index 101, seed 1 and density 0.5. Seed and index let a test tell which record a kept
// deck came from.
sib::DeckAnswer Deck(float lo, float hi, int32_t seed) {
  sib::DeckAnswer d;
  d.box = olsib::DeckBox{lo, hi, lo - 1, hi + 1, lo - 2, hi + 2, 2.5f, {0.5f * (lo + hi), 0.5f, 0.25f}, seed + 100};
  d.seed = seed;
  d.baseAltitude = lo;
  d.thickness = hi - lo;
  d.density = 0.5f * static_cast<float>(seed);
  return d;
}

// Each value equals its own index, so a lookup can be checked by position. With counts 2, 3, 4,
// cell (1, 2, 3) is 1*12 + 2*4 + 3 = 23. The stamp decides whether a later walk copies again, and
// release is the handle expected back in ReleasedGrids.
sib::GridAnswer Grid(int32_t nx, int32_t ny, int32_t nz, uint64_t stamp, uintptr_t release) {
  sib::GridAnswer g;
  g.counts = {nx, ny, nz};
  g.first = {-1, 2, -3};
  g.voxel = 12.5f;
  g.aux = 0.75f;
  g.values.resize(static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz));
  for (size_t i = 0; i < g.values.size(); ++i) g.values[i] = static_cast<float>(i);
  g.stamp = stamp;
  g.release = release;
  return g;
}

// With no scripted answer, the product's default gives one deck: x and y span ±5000 and z spans
// 900..1600, so thickness is 1600 - 900 = 700. No grid means nothing is released, while the
// material is still asked for once.
TEST_F(CloudGatherTest, ADefaultCloudIsOneDeckOverItsBox) {
  INode* node = AddNode(NewCloudObject(), nullptr, TransMatrix(Point3(100, 200, 0)));
  const GatheredScene scene = Walk();
  ASSERT_EQ(scene.volumes.size(), 1u);
  const CloudVolume& v = scene.volumes[0];
  EXPECT_EQ(v.handle, node->GetHandle());
  ASSERT_EQ(v.decks.size(), 1u);
  const CloudDeck& d = v.decks[0];
  EXPECT_EQ(d.boxMin, (std::array<float, 3>{-5000, -5000, 900}));
  EXPECT_EQ(d.boxMax, (std::array<float, 3>{5000, 5000, 1600}));
  EXPECT_EQ(d.params.baseAltitude, 900.0f);
  EXPECT_EQ(d.params.thickness, 700.0f);
  EXPECT_EQ(d.params.extentX, 5000.0f);
  EXPECT_EQ(v.toWorld.GetTrans(), Point3(100, 200, 0));
  EXPECT_EQ(v.grid, nullptr);
  EXPECT_TRUE(scene.meshNodes.empty()) << "a cloud object is no lightning target";
  EXPECT_EQ(sib::MaterialCalls(), 1);
  EXPECT_TRUE(sib::ReleasedGrids().empty());
}

// Twelve records are offered but only the first eight are kept, checked by seed i and index i +
// 100.
TEST_F(CloudGatherTest, TwelveDecksGiveEightInRecordOrder) {
  INode* node = AddNode(NewCloudObject());
  sib::CloudAnswer answer;
  answer.result = 12;
  for (int i = 0; i < 12; ++i) answer.decks.push_back(Deck(static_cast<float>(10 * i), static_cast<float>(10 * i + 5), i));
  sib::ScriptCloudNode(node->GetHandle(), answer);

  const GatheredScene scene = Walk();
  ASSERT_EQ(scene.volumes.size(), 1u);
  const std::vector<CloudDeck>& decks = scene.volumes[0].decks;
  ASSERT_EQ(decks.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const CloudDeck& d = decks[static_cast<size_t>(i)];
    const olsib::DeckBox& b = answer.decks[static_cast<size_t>(i)].box;
    EXPECT_EQ(d.params.seed, i);
    EXPECT_EQ(d.params.density, 0.5f * static_cast<float>(i));
    EXPECT_EQ(d.params.baseAltitude, b.xMin);
    EXPECT_EQ(d.boxMin, (std::array<float, 3>{b.xMin, b.yMin, b.zMin}));
    EXPECT_EQ(d.boxMax, (std::array<float, 3>{b.xMax, b.yMax, b.zMax}));
    EXPECT_EQ(d.resolutionFactor, 2.5f);
    EXPECT_EQ(d.boxCentre, (std::array<float, 3>{b.centre[0], b.centre[1], b.centre[2]}));
    EXPECT_EQ(d.index, i + 100);
  }
}

// The rows form a 3x4 matrix whose last row is the translation. Point (1, 1, 1) maps to x = -2 +
// 10 = 8, y = 2 + 20 = 22 and z = 2 + 30 = 32 in scene units. At 0.01 m per unit these become
// 0.08, 0.22 and 0.32 metres, and toLocal must bring the point back.
TEST_F(CloudGatherTest, RowsMapTheVolumeToWorldMetres) {
  tc::SetSystemUnitScaleMeters(0.01);  // centimetres
  INode* node = AddNode(NewCloudObject());
  sib::CloudAnswer answer;
  answer.decks = {Deck(0, 1, 1)};
  answer.rows = std::array<float, 12>{0, 2, 0, -2, 0, 0, 0, 0, 2, 10, 20, 30};
  sib::ScriptCloudNode(node->GetHandle(), answer);
  const GatheredScene scene = Walk();
  ASSERT_EQ(scene.volumes.size(), 1u);
  const CloudVolume& v = scene.volumes[0];
  EXPECT_FLOAT_EQ(scene.unitScale, 0.01f);
  const Point3 p = Point3(1, 1, 1) * v.toWorld;
  EXPECT_NEAR(p.x, (-2 + 10) * 0.01f, 1e-6f);
  EXPECT_NEAR(p.y, (2 + 20) * 0.01f, 1e-6f);
  EXPECT_NEAR(p.z, (2 + 30) * 0.01f, 1e-6f);
  const Point3 back = p * v.toLocal;
  EXPECT_NEAR(back.x, 1.0f, 1e-5f);
  EXPECT_NEAR(back.z, 1.0f, 1e-5f);

  // With the unit setting off, world units are metres.
  GlobalRenderSettings().unitMode = 0;
  const GatheredScene plain = Walk();
  EXPECT_EQ(plain.unitScale, 1.0f);
  // With scale 1 the translation row comes through unchanged as (10, 20, 30).
  EXPECT_EQ(plain.volumes[0].toWorld.GetTrans(), Point3(10, 20, 30));
}

// Only the first node has a scripted grid, so the second volume shows that a grid belongs to one
// node.
TEST_F(CloudGatherTest, AnEqualStampSharesOneGridAndEachCallReleasesIt) {
  INode* node = AddNode(NewCloudObject());
  AddNode(NewCloudObject());  // a cloud without a grid
  sib::CloudAnswer answer;
  answer.decks = {Deck(0, 1, 1)};
  answer.grid = Grid(2, 3, 4, 77, 0xABC);
  sib::ScriptCloudNode(node->GetHandle(), answer);

  const GatheredScene first = Walk();
  ASSERT_EQ(first.volumes.size(), 2u);
  const CloudVolume& v = first.volumes[0];
  ASSERT_NE(v.grid, nullptr);
  EXPECT_EQ(v.gridStamp, 77u);
  EXPECT_EQ(v.grid->name, "density");
  EXPECT_EQ(v.grid->dims[2], 4);
  EXPECT_EQ(v.grid->minIndex[0], -1);
  EXPECT_EQ(v.grid->voxelSize, 12.5);
  EXPECT_EQ(v.grid->aux, 0.75f);
  EXPECT_EQ(v.grid->data, answer.grid->values) << "copied in the product's order, unchanged";
  EXPECT_EQ(olcloud::ExternalGridValue(*v.grid, 1, 2, 3), 23.0f) << "z fastest";
  EXPECT_EQ(first.volumes[1].grid, nullptr);

  const GatheredScene second = Walk();
  // The same stamp on a second walk yields the same grid object, yet the release handle is still
  // returned once per walk. The gridless cloud adds no release.
  EXPECT_EQ(second.volumes[0].grid, v.grid) << "the same stamp: no copy";
  EXPECT_EQ(sib::ReleasedGrids(), (std::vector<uintptr_t>{0xABC, 0xABC})) << "once per call, only with data";

  // A new stamp forces a fresh copy, which the changed first value proves.
  answer.grid->stamp = 78;
  answer.grid->values[0] = -1.0f;
  sib::ScriptCloudNode(node->GetHandle(), answer);
  const GatheredScene third = Walk();
  ASSERT_NE(third.volumes[0].grid, v.grid);
  EXPECT_EQ(third.volumes[0].grid->data[0], -1.0f);
}

// With release and material functions null, the grid is still kept, nothing is released and no
// material call is made.
TEST_F(CloudGatherTest, NullFunctionsActAsMissing) {
  INode* node = AddNode(NewCloudObject());
  sib::CloudAnswer answer;
  answer.decks = {Deck(0, 1, 1)};
  answer.grid = Grid(1, 1, 1, 5, 9);
  sib::ScriptCloudNode(node->GetHandle(), answer);

  sib::SetCloudTable(1, /*decks=*/true, /*release=*/false, /*material=*/false);
  GatheredScene scene = Walk();
  ASSERT_EQ(scene.volumes.size(), 1u);
  EXPECT_NE(scene.volumes[0].grid, nullptr);
  EXPECT_TRUE(sib::ReleasedGrids().empty());
  EXPECT_EQ(sib::MaterialCalls(), 0);

  // Forgetting the bridges makes the next walk look up the table again. Without a deck function no
  // volume is built, and only one deck call is counted.
  owbridge::testcontrol::ForgetBridges();
  sib::SetCloudTable(1, /*decks=*/false);
  scene = Walk();
  EXPECT_TRUE(scene.volumes.empty());
  EXPECT_EQ(sib::CloudDeckCalls(), 1);
}

// A result of 0 or below yields no volume even though a deck record is scripted.
TEST_F(CloudGatherTest, NoDecksNoVolume) {
  INode* node = AddNode(NewCloudObject());
  sib::CloudAnswer answer;
  answer.result = 0;
  answer.decks = {Deck(0, 1, 1)};
  sib::ScriptCloudNode(node->GetHandle(), answer);
  EXPECT_TRUE(Walk().volumes.empty());
  answer.result = -4;
  sib::ScriptCloudNode(node->GetHandle(), answer);
  EXPECT_TRUE(Walk().volumes.empty());
}

// Hostile answers: what the walk keeps of each, and that a grid handed over is
// always given back.
TEST_F(CloudGatherTest, HostileRecordsAreRefusedAndGridsStillReleased) {
  struct Case {
    const char* what;
    void (*spoil)(sib::CloudAnswer&);
    size_t decks;  // decks kept; 0: no volume
    bool grid;
  };
  // Each case spoils one part of a two-deck answer. The inverted case sets the second deck's zMin
  // to 1e6, above its zMax of 5. A bad deck drops only that deck, while bad rows or all decks
  // spoilt drop the volume. A bad grid drops only the grid.
  const Case cases[] = {
      {"a box that is not finite", [](sib::CloudAnswer& a) { a.decks[0].box.yMax = kInf; }, 1, true},
      {"an inverted box", [](sib::CloudAnswer& a) { a.decks[1].box.zMin = 1e6f; }, 1, true},
      {"a centre that is NaN", [](sib::CloudAnswer& a) { a.decks[0].box.centre[2] = kNaN; }, 1, true},
      {"a resolution factor that is NaN", [](sib::CloudAnswer& a) { a.decks[1].box.gridResolution = kNaN; }, 1, true},
      {"every deck spoilt", [](sib::CloudAnswer& a) { a.decks[0].box.xMin = a.decks[1].box.xMin = kNaN; }, 0, false},
      {"rows with a NaN", [](sib::CloudAnswer& a) { (*a.rows)[10] = kNaN; }, 0, false},
      {"rows that cannot be inverted", [](sib::CloudAnswer& a) { (*a.rows)[4] = 0.0f; }, 0, false},
      {"a grid without voxels", [](sib::CloudAnswer& a) { a.grid->counts[1] = 0; }, 2, false},
      {"a grid with negative counts", [](sib::CloudAnswer& a) { a.grid->counts = {-2, -2, 2}; }, 2, false},
      {"a voxel of 0", [](sib::CloudAnswer& a) { a.grid->voxel = 0.0f; }, 2, false},
      {"a NaN voxel", [](sib::CloudAnswer& a) { a.grid->voxel = kNaN; }, 2, false},
      {"an infinite voxel", [](sib::CloudAnswer& a) { a.grid->voxel = kInf; }, 2, false},
      // A claim past the cap, backed by one float: reading it would overrun.
      {"more voxels than the bake's budget",
       [](sib::CloudAnswer& a) {
         // The product is 401,000,000 voxels with a single float behind them, so the walk must
         // refuse the claim by its counts alone.
         a.grid->counts = {1000, 1000, 401};
         a.grid->values.resize(1);
       },
       2, false},
      {"counts whose product overflows 32 bits",
       [](sib::CloudAnswer& a) {
         // 65536 * 65536 * 2 = 8,589,934,592, which wraps to 0 in 32-bit arithmetic.
         a.grid->counts = {65536, 65536, 2};
         a.grid->values.resize(1);
       },
       2, false},
  };
  // Scene, node caches and sibling records are reset per case, so ReleasedGrids holds only this
  // case's release.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tc::ResetScene();
    owscene::testcontrol::ResetNodeCaches();
    sib::ResetSiblings();
    INode* node = AddNode(NewCloudObject());
    sib::CloudAnswer answer;
    answer.result = 2;
    answer.decks = {Deck(0, 1, 1), Deck(2, 3, 2)};
    answer.rows = std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    answer.grid = Grid(2, 2, 2, 3, 0x51);
    c.spoil(answer);
    sib::ScriptCloudNode(node->GetHandle(), answer);
    const GatheredScene scene = Walk();
    if (c.decks == 0) {
      EXPECT_TRUE(scene.volumes.empty());
    } else {
      ASSERT_EQ(scene.volumes.size(), 1u);
      EXPECT_EQ(scene.volumes[0].decks.size(), c.decks);
      EXPECT_EQ(scene.volumes[0].grid != nullptr, c.grid);
    }
    // Every case, refused or not, gives the grid handle back exactly once.
    EXPECT_EQ(sib::ReleasedGrids(), std::vector<uintptr_t>{0x51});
  }
}

// The words only this process can fill never come from the product.
olsib::DeckBox gBox{0, 1, 0, 1, 0, 1, 1, {0.5f, 0.5f, 0.5f}, 0};
// gForeign gives the record's pointer words a real address in this process.
const float gForeign[4] = {};

// Fills one deck with a valid box and sets every host-only word (shape flag, dims, data, texture,
// density map and alignment word) beside a seed, returning one deck.
int32_t ForeignPointers(INode*, TimeValue, CloudBoxRecord* boxes, olcloud::CloudParams* params, int32_t, int32_t,
                        float*, CloudGridDescriptor*) {
  std::memcpy(&boxes[0], &gBox, sizeof gBox);
  params[0].useShape = 1;
  params[0].shapeDims[0] = params[0].shapeDims[1] = params[0].shapeDims[2] = 1000;
  params[0].shapeData = gForeign;
  params[0].shapeTexture = 42;
  params[0].useDensityMap = 1;
  params[0].mapData = gForeign;
  params[0].alignWord1 = 7;
  params[0].seed = 99;
  return 1;
}

// Only the deck function is present. Release, material and the last two entries are null.
CloudBridgeTable gForeignTable{1, 0, {}, &ForeignPointers, nullptr, nullptr, nullptr, nullptr};
void* ForeignBridge() { return &gForeignTable; }

// Unloading and resetting the products lets the fake module registered next be the one the bridge
// lookup finds. GatherCloudNode is called directly, and only the seed may survive from the record.
TEST_F(CloudGatherTest, HostPointersOfTheRecordAreTheRenderersOwn) {
  products_.UnloadAll();
  products_.Reset();
  simwin::testcontrol::RegisterFakeModule(L"OstluneCloud.dlo", {{"OLK_GetBridge", reinterpret_cast<void*>(&ForeignBridge)}},
                                          true);
  INode* node = AddNode(BoxMesh(Point3(0, 0, 0), Point3(1, 1, 1)));
  CloudVolume volume;
  ASSERT_TRUE(GatherCloudNode(node, 0, &volume));
  ASSERT_EQ(volume.decks.size(), 1u);
  const olcloud::CloudParams& p = volume.decks[0].params;
  EXPECT_EQ(p.seed, 99);
  EXPECT_EQ(p.useShape, 0);
  EXPECT_EQ(p.shapeData, nullptr);
  EXPECT_EQ(p.shapeTexture, 0u);
  EXPECT_EQ(p.useDensityMap, 0);
  EXPECT_EQ(p.mapData, nullptr);
  EXPECT_EQ(p.alignWord1, 0);
}

// The walk registers its three notifications at the first cloud gather, and a second walk adds
// none. Broadcasting the pre-new notification reaches one handler, which empties the cloud grid
// cache but keeps the tornado's entry.
TEST_F(CloudGatherTest, ClearNodeCachesSparesTheTornadoCache) {
  EXPECT_EQ(tc::NotificationCount(), 0);
  INode* cloud = AddNode(NewCloudObject());
  AddNode(NewTornadoObject());
  sib::CloudAnswer answer;
  answer.decks = {Deck(0, 1, 1)};
  answer.grid = Grid(2, 2, 2, 3, 0);
  sib::ScriptCloudNode(cloud->GetHandle(), answer);

  const GatheredScene first = Walk();
  ASSERT_EQ(first.volumes.size(), 2u);
  // Registered at the first cloud gather, once, for a reset, a new scene and a file open.
  const std::vector<tc::NotificationRecord> regs = tc::Notifications();
  ASSERT_EQ(regs.size(), 3u);
  EXPECT_EQ(regs[0].code, 5);
  EXPECT_EQ(regs[1].code, 7);
  EXPECT_EQ(regs[2].code, 9);
  Walk();
  EXPECT_EQ(tc::NotificationCount(), 3);
  EXPECT_EQ(owscene::testcontrol::CloudGridEntries(), 1u);
  EXPECT_EQ(owscene::testcontrol::TornadoGridEntries(), 1u);

  EXPECT_EQ(BroadcastNotification(NOTIFY_SYSTEM_PRE_NEW), 1);
  EXPECT_EQ(owscene::testcontrol::CloudGridEntries(), 0u);
  EXPECT_EQ(owscene::testcontrol::TornadoGridEntries(), 1u);
  const GatheredScene after = Walk();
  EXPECT_NE(after.volumes[0].grid, first.volumes[0].grid) << "copied again";
  EXPECT_EQ(after.volumes[1].grid, first.volumes[1].grid) << "the tornado's grid is kept";
}

}  // namespace
