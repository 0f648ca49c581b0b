// The point render item: colour packing, chunked device buffers, failures of the
// device and the draws it records.
#include "plants/display/point_item.h"
#include "platform/host/viewport/viewport_test_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tc = simhost::testcontrol;
using namespace MaxSDK::Graphics;

namespace {

// Each test starts and ends with a reset device, so buffer and material counts, recorded draws and
// failure settings reflect only that test's own calls.
class PointItemTest : public ::testing::Test {
protected:
  void SetUp() override { tc::ResetViewportDevice(); }
  void TearDown() override { tc::ResetViewportDevice(); }

  // An item owned through its reference count, as the object holds it.
  static PointItem* MakeItem(std::size_t vertices) {
    auto* item = new PointItem();
    // The one reference taken here is the one each test drops with Release, which frees the item.
    item->AddRef();
    // Positions hold three floats per vertex and colours one packed value per vertex, so both
    // arrays describe the same vertex count.
    item->positions.resize(3 * vertices);
    item->colours.resize(vertices, 0xFF102030u);
    // x is the vertex's index, so each vertex's data is distinct and a chunk starting at the wrong
    // offset would show up in its first values.
    for (std::size_t i = 0; i < vertices; ++i) item->positions[3 * i] = static_cast<float>(i);
    // A fresh change count makes the first Realize build the buffers; an unchanged count is
    // skipped.
    ++item->changeCounter;
    return item;
  }
};

TEST(PackColour, ClampsRoundsAndPacksAsAbgr) {
  // NaN packs as 0, and infinities and out-of-range values clamp: -3 gives 0 and 2 gives 255.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float r, g, b;
    uint32_t packed;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, 0xFF000000u},
      {1.0f, 1.0f, 1.0f, 0xFFFFFFFFu},
      {1.0f, 0.0f, 0.0f, 0xFF0000FFu},
      {0.0f, 1.0f, 0.0f, 0xFF00FF00u},
      {0.0f, 0.0f, 1.0f, 0xFFFF0000u},
      {0.5f, 0.25f, 0.75f, 0xFFBF4080u},  // 128, 64, 191 after rounding
      {-3.0f, 2.0f, nan, 0xFF00FF00u},
      {nan, nan, nan, 0xFF000000u},
      {inf, -inf, 1e-9f, 0xFF0000FFu},
      {0.878f, 1.0f, 0.706f, 0xFFB4FFE0u},  // the logo colour
      {1.0f / 510.0f, 0.0f, 0.0f, 0xFF000001u},  // exactly half a step rounds up
  };
  // The three inputs are streamed so a failing case names itself.
  for (const Case& c : cases)
    EXPECT_EQ(PackColour(c.r, c.g, c.b), c.packed) << c.r << " " << c.g << " " << c.b;
}

TEST_F(PointItemTest, ChunksAtSixMillionVerticesAndRebuildsOnlyOnAChange) {
  PointItem* item = MakeItem(kMaxVerticesPerBuffer);
  DrawContext dc;
  item->Realize(dc);
  ASSERT_EQ(item->chunkVertices.size(), 1u);
  EXPECT_EQ(item->totalVertices, kMaxVerticesPerBuffer);
  // Each chunk takes two buffers, positions and colours, so one chunk gives a count of 2.
  EXPECT_EQ(tc::VertexBuffersMade(), 2);

  item->Realize(dc);
  EXPECT_EQ(tc::VertexBuffersMade(), 2) << "no change, no rebuild";

  // One more vertex makes a second chunk; the third buffer fails, so the first
  // chunk stays and the second is missing.
  item->positions.insert(item->positions.end(), {1.0f, 2.0f, 3.0f});
  item->colours.push_back(0xFFFFFFFFu);
  ++item->changeCounter;
  tc::FailVertexBuffersFrom(3);
  item->Realize(dc);
  ASSERT_EQ(item->chunkVertices.size(), 1u);
  // totalVertices counts only the chunks that were built, so it stays at the limit rather than the
  // limit plus one.
  EXPECT_EQ(item->totalVertices, kMaxVerticesPerBuffer);

  // A value of 0 turns the buffer failures off again.
  tc::FailVertexBuffersFrom(0);
  // Without this bump, Realize would see no change and keep the one-chunk state.
  ++item->changeCounter;
  item->Realize(dc);
  ASSERT_EQ(item->chunkVertices.size(), 2u);
  EXPECT_EQ(item->chunkVertices[0], kMaxVerticesPerBuffer);
  EXPECT_EQ(item->chunkVertices[1], 1u);
  // Drawn as points, the primitive count is the vertex count summed over the chunks.
  EXPECT_EQ(item->GetPrimitiveCount(), kMaxVerticesPerBuffer + 1);

  // The second chunk holds the last vertex's own data.
  const auto* p = reinterpret_cast<const float*>(item->positionBuffers[1].Data());
  // The vertex before it has x equal to the limit minus one, so an x of 1 shows this is the
  // appended vertex.
  EXPECT_EQ(p[0], 1.0f);
  EXPECT_EQ(p[2], 3.0f);
  item->Display(dc);
  // Display records one draw per chunk, in chunk order.
  ASSERT_EQ(tc::RecordedDraws().size(), 2u);
  EXPECT_EQ(tc::RecordedDraws()[1].primitiveCount, 1);
  item->Release();
}

// With 7 vertices, lines pair them into 3 primitives and drop the odd one, and triangles group
// them into 2 and drop one.
TEST_F(PointItemTest, DrawsEachChunkAsPointsLinesOrTriangles) {
  struct Case {
    uint8_t lines, triangles;
    PrimitiveType type;
    int primitives;
  } cases[] = {
      {0, 0, PrimitivePointList, 7},
      {1, 0, PrimitiveLineList, 3},
      {0, 1, PrimitiveTriangleList, 2},
      {1, 1, PrimitiveLineList, 3},  // lines win
  };
  for (const Case& c : cases) {
    tc::ResetViewportDevice();
    PointItem* item = MakeItem(7);
    item->lines = c.lines;
    item->triangles = c.triangles;
    // The world transform carries a translation of 5 in x, which the draw must keep.
    DrawContext dc(ViewportDevice(), TransMatrix(Point3(5.0f, 0.0f, 0.0f)));
    item->Realize(dc);
    EXPECT_EQ(item->GetPrimitiveCount(), static_cast<std::size_t>(c.primitives));
    item->Display(dc);
    ASSERT_EQ(tc::RecordedDraws().size(), 1u);
    const RecordedDraw& d = tc::RecordedDraws()[0];
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.primitiveCount, c.primitives);
    EXPECT_TRUE(d.materialActive);
    ASSERT_EQ(d.streams.size(), 2u);
    // Positions are three floats (12 bytes) and colours one packed 32-bit value (4 bytes).
    EXPECT_EQ(d.streams[0].GetVertexStride(), 12u);
    EXPECT_EQ(d.streams[1].GetVertexStride(), 4u);
    ASSERT_EQ(d.layout.GetNumberOfStreams(), 2u);
    // The second layout element reads the diffuse colour from stream 1.
    EXPECT_EQ(d.layout.GetStreamElement(1).GetUsage(), VertexFieldUsageDiffuse);
    EXPECT_EQ(d.layout.GetStreamElement(1).GetStreamIndex(), 1);
    EXPECT_EQ(d.world.GetTrans().x, 5.0f);
    item->Release();
  }
}

TEST_F(PointItemTest, FailedBuffersOrMaterialDrawNothingAndTheMaterialIsTriedAgain) {
  PointItem* item = MakeItem(10);
  DrawContext dc;
  tc::FailVertexBuffersFrom(2);  // the first chunk's colour buffer
  item->Realize(dc);
  // A failure in the only chunk leaves nothing built, so no vertices are counted and nothing is
  // drawn.
  EXPECT_EQ(item->totalVertices, 0u);
  EXPECT_EQ(item->GetPrimitiveCount(), 0u);
  item->Display(dc);
  EXPECT_TRUE(tc::RecordedDraws().empty());
  tc::FailVertexBuffersFrom(0);

  // The change is needed because Realize rebuilds only when the counter moves.
  ++item->changeCounter;
  item->Realize(dc);
  // Only the next material initialisation fails, so the first Display draws nothing and the second
  // succeeds.
  tc::FailMaterialInits(1);
  item->Display(dc);
  EXPECT_TRUE(tc::RecordedDraws().empty());
  // The flag stays clear after a failed initialisation, which is what lets the next Display try
  // again.
  EXPECT_EQ(item->materialInitialised, 0);
  item->Display(dc);
  EXPECT_EQ(tc::RecordedDraws().size(), 1u);
  // The count covers both the failed attempt and the successful one.
  EXPECT_EQ(tc::MaterialsMade(), 2);
  item->Display(dc);
  EXPECT_EQ(tc::MaterialsMade(), 2) << "initialised once";
  item->Release();
}

TEST_F(PointItemTest, MismatchedArraysDrawOnlyWholeVertices) {
  PointItem* item = MakeItem(4);
  // Four vertices' positions plus one stray float give 13 floats, which is 4 whole vertices,
  // against only 2 colours.
  item->colours.resize(2);
  item->positions.push_back(9.0f);  // a stray coordinate
  DrawContext dc;
  item->Realize(dc);
  // The smaller of 13 / 3 = 4 and 2 colours gives 2 drawable vertices.
  EXPECT_EQ(item->totalVertices, 2u);
  item->Release();
}

}  // namespace
