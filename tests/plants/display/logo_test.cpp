// The logo's line picture and outline, the object's bounds from them, and the
// segment-rectangle test of the hit test.
#include "display_scene.h"
#include "plants/display/logo.h"
#include "plants/display/mark_item.h"

#include <cmath>
#include <limits>

using namespace display_test;

namespace {

Box3 BoxOf(const std::vector<Point3>& points) {
  Box3 box;
  for (const Point3& p : points) box += p;
  return box;
}

TEST(Logo, SegmentAndTriangleCountsAndTheOutlineBounds) {
  const std::vector<Point3> lines = BuildLogo(1.0f);
  EXPECT_EQ(lines.size(), 2u * 167u);
  const std::vector<Point3> outline = BuildLogoOutline(1.0f);
  ASSERT_EQ(outline.size(), 3u * 100u);
  for (const Point3& p : outline) ASSERT_EQ(p.z, 0.0f);

  for (const float size : {1.0f, 2.5f}) {
    const float s = 3.5f * size, h = 0.3f * s, w = 0.62f * h, m = 0.15f * h;
    const Box3 box = BoxOf(BuildLogoOutline(size));
    EXPECT_NEAR(box.pmin.x, -0.95f * s, 1e-4f * s);  // the left side leaf's tip
    EXPECT_NEAR(box.pmax.x, 1.15f * s + 15.0f * (w + 0.34f * h) - 0.34f * h + m, 1e-4f * s);  // text box
    EXPECT_NEAR(box.pmin.y, -0.3f * s - 0.74f * s, 1e-4f * s);  // the body's bottom
    EXPECT_NEAR(box.pmax.y, 0.62f * s + 0.2f * s + 0.34f * s, 1e-4f * s);  // the top leaf (a = pi / 2)
  }

  // The first segment starts the first leaf circle at angle 0; the text starts
  // with the O's left stroke at the pen's start on the baseline.
  const float s = 3.5f, a = 0.14f * 3.14159265f;
  EXPECT_NEAR(lines[0].x, -0.62f * s * std::cos(a) + 0.34f * s, 1e-5f);
  EXPECT_NEAR(lines[0].y, 0.62f * s * std::sin(a) + 0.2f * s, 1e-5f);
  EXPECT_NEAR(lines[2 * 116].x, 1.15f * s, 1e-5f);
  EXPECT_NEAR(lines[2 * 116].y, -0.42f * s, 1e-5f);
  EXPECT_NEAR(lines[2 * 116 + 1].y, -0.42f * s + 0.3f * s, 1e-5f);
}

TEST(Logo, SizesOutsideTheRangeDrawAsSizeOne) {
  const std::vector<Point3> one = BuildLogo(1.0f);
  const std::vector<Point3> outline = BuildLogoOutline(1.0f);
  for (const float size : {0.005f, 200000.0f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(BuildLogo(size), one) << size;
    EXPECT_EQ(BuildLogoOutline(size), outline) << size;
  }
  EXPECT_NE(BuildLogo(0.01f), one);
  EXPECT_NE(BuildLogo(100000.0f), one);
}

TEST(Logo, SegmentHitsRect) {
  struct Case {
    Point2 a, b;
    bool hit;
  } cases[] = {
      {{-5, 5}, {15, 5}, true},     // crosses through
      {{2, 2}, {3, 3}, true},       // wholly inside
      {{-5, -5}, {-1, -1}, false},  // short of the corner
      {{-5, 5}, {-1, 5}, false},    // stops before the left side
      {{0, 12}, {10, 12}, false},   // parallel, above
      {{0, 10}, {10, 10}, true},    // along the top edge (closed)
      {{10, 10}, {20, 20}, true},   // touches the corner
      {{-2, 9}, {3, 14}, false},    // passes the corner outside
      {{5, 5}, {5, 5}, true},       // a point inside
      {{11, 5}, {11, 5}, false},    // a point outside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SegmentHitsRect(c.a, c.b, 0, 0, 10, 10), c.hit) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    EXPECT_EQ(SegmentHitsRect(c.b, c.a, 0, 0, 10, 10), c.hit) << "reversed";
  }
}

class LogoObject : public DisplayScene {};

TEST_F(LogoObject, BoundsFollowTheLogoSizeReadThroughItsRange) {
  WildholdObj* obj = AddBarePlant();
  Box3 box;
  obj->GetLocalBoundBox(0, plantNode, nullptr, box);
  EXPECT_NEAR(box.pmin.x, -0.95f * 3.5f, 1e-4f);

  obj->pblock2->SetValue(pb_logoSize, 0, 2.0f);
  obj->GetLocalBoundBox(0, plantNode, nullptr, box);
  EXPECT_NEAR(box.pmin.x, -0.95f * 7.0f, 1e-4f);
  EXPECT_EQ(obj->LogoSizeAt(0), 2.0f);

  // The plants widen the box; the logo stays in it.
  AddTriangle(obj->paintedMesh, {0, 0, 0, 100, 0, 0, 0, 0, 50}, wh::PlantPart::Leaf);
  ++obj->meshCounter;
  obj->GetLocalBoundBox(0, plantNode, nullptr, box);
  EXPECT_EQ(box.pmax.x, 100.0f);
  EXPECT_EQ(box.pmax.z, 50.0f);
  EXPECT_NEAR(box.pmin.x, -0.95f * 7.0f, 1e-4f);
}

TEST(MarkItem, RebuildsOnlyWhenTheSizeChangesAndRetriesFailedBuffers) {
  tc::ResetViewportDevice();
  auto* item = new MarkItem();
  item->AddRef();
  MaxSDK::Graphics::DrawContext dc;
  item->Realize(dc);
  EXPECT_EQ(item->vertexCount, 2u * 167u);
  EXPECT_EQ(item->GetPrimitiveCount(), 167u);
  EXPECT_EQ(item->colours.front(), 0xFFB4FFE0u);
  item->Realize(dc);
  EXPECT_EQ(tc::VertexBuffersMade(), 2);

  item->logoSize = 2.0f;
  tc::FailVertexBuffersFrom(2);
  item->Realize(dc);
  EXPECT_EQ(item->vertexCount, 0u);
  item->Display(dc);
  EXPECT_TRUE(tc::RecordedDraws().empty());
  tc::FailVertexBuffersFrom(0);
  item->Realize(dc);  // same size, but nothing was built: tried again
  EXPECT_EQ(item->vertexCount, 2u * 167u);
  EXPECT_NEAR(item->vertices[0], 2.0f * (-0.62f * 3.5f * std::cos(0.14f * 3.14159265f) + 0.34f * 3.5f), 1e-4f);
  item->Display(dc);
  ASSERT_EQ(tc::RecordedDraws().size(), 1u);
  EXPECT_EQ(tc::RecordedDraws()[0].type, MaxSDK::Graphics::PrimitiveLineList);
  EXPECT_EQ(tc::RecordedDraws()[0].primitiveCount, 167);
  item->Release();
}

}  // namespace
