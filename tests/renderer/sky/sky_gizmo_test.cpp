// The sky helper in the viewport: the gizmo Display draws and HitTest picks.
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/params/param_block.h"
#include "platform/host/scene/inode.h"
#include "platform/host/viewport/viewport_test_control.h"
#include "renderer/sky/sky_object.h"
#include "renderer/sky/sky_params.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tc = simhost::testcontrol;
using namespace owsky;

namespace {

// Compares each coordinate within 1e-3.
void ExpectNear(const Point3& got, const Point3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-3f);
  EXPECT_NEAR(got.z, want.z, 1e-3f);
}

// A helper of icon size 100 at (10, 20, 30) on a node that is also turned and
// scaled; a viewport looking straight down on it at one pixel per unit.
class SkyGizmoTest : public ::testing::Test {
protected:
  // The node's matrix turns the helper 90 degrees about z, scales it by 3 and places it at (10,
  // 20, 30). The orthographic camera looks down from z = 1000 with +y up. An ortho width of 1200
  // over 1200 pixels gives one pixel per unit.
  void SetUp() override {
    tc::ResetAll();
    sky = static_cast<OWSkyObject*>(SkyDesc.Create(FALSE));
    sky->pblock->SetValue(sky_iconSize, 0, 100.0f);
    node = GetCOREInterface()->CreateObjectNode(sky);
    node->SetNodeTM(0, Matrix3(Point3(0, 3, 0), Point3(-3, 0, 0), Point3(0, 0, 3), Point3(10, 20, 30)));
    ViewCamera camera;
    camera.perspective = false;
    camera.viewTm = LookAtViewTm(Point3(10, 20, 1000), Point3(10, 20, 30), Point3(0, 1, 0));
    camera.orthoWidth = 1200.0f;
    camera.width = 1200;
    camera.height = 1200;
    tc::SetViewCamera(view, camera);
  }
  void TearDown() override { tc::ResetAll(); }

  // The window pixel of a point of the gizmo (relative to the helper).
  IPoint2 Px(const Point3& p) {
    float x = 0, y = 0, depth = 0;
    EXPECT_TRUE(ProjectToWindow(tc::ViewCameraOf(view), p + Point3(10, 20, 30), x, y, depth));
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
  }
  int Hit(int type, int crossing, std::vector<IPoint2> points) {
    return sky->HitTest(0, node, type, crossing, 0, points.data(), &view);
  }

  OWSkyObject* sky = nullptr;
  INode* node = nullptr;
  ViewExp view;
};

// Eleven lines are drawn: two circles, the sun line and eight rays. A circle has 33 points: 32
// segments, with the last point repeating the first. Index 8 is a quarter turn, so the first
// circle lies in the xy plane and the second in xz. The radius stays 100 even though the node
// scales by 3.
TEST_F(SkyGizmoTest, DisplayDrawsTwoCirclesTheSunLineAndItsRays) {
  EXPECT_EQ(sky->Display(0, node, &view, 0), 0);
  const std::vector<DrawnPolyline> lines = tc::DrawnPolylines(view);
  ASSERT_EQ(lines.size(), 11u);
  const Point3 at(10, 20, 30);
  ASSERT_EQ(lines[0].points.size(), 33u);
  ASSERT_EQ(lines[1].points.size(), 33u);
  // Not turned or scaled with the node: the horizontal circle starts on +x.
  ExpectNear(lines[0].points[0], at + Point3(100, 0, 0));
  ExpectNear(lines[0].points[8], at + Point3(0, 100, 0));
  ExpectNear(lines[0].points[32], at + Point3(100, 0, 0));
  ExpectNear(lines[1].points[8], at + Point3(0, 0, 100));
  // The sun line: 4 icon sizes towards azimuth 200, elevation 30.
  const float az = 200.0f * 0.017453292519943295f, el = 30.0f * 0.017453292519943295f;
  // Azimuth runs from +y towards +x: x = sin(az)cos(el), y = cos(az)cos(el), z = sin(el). The
  // line's length is 4 × 100 = 400.
  const Point3 sun = at + Point3(std::sin(az) * std::cos(el), std::cos(az) * std::cos(el), std::sin(el)) * 400.0f;
  ASSERT_EQ(lines[2].points.size(), 2u);
  ExpectNear(lines[2].points[0], at);
  ExpectNear(lines[2].points[1], sun);
  EXPECT_NEAR(Length(lines[2].points[1] - at), 400.0f, 1e-3f);
  for (int j = 0; j < 8; ++j) {
    SCOPED_TRACE(j);
    const DrawnPolyline& ray = lines[static_cast<size_t>(3 + j)];
    ASSERT_EQ(ray.points.size(), 2u);
    ExpectNear(ray.points[0], sun);
    // The rays are spaced every 45 degrees in the horizontal plane and are 50 long, starting at
    // the sun's end.
    const float b = 6.2831853f * static_cast<float>(j) / 8.0f;
    ExpectNear(ray.points[1], sun + Point3(std::cos(b), std::sin(b), 0.0f) * 50.0f);
  }
  for (const DrawnPolyline& l : lines) {
    EXPECT_FALSE(l.closed);
    EXPECT_EQ(l.colour, Point3(1.0f, 0.78f, 0.25f));
  }

  tc::ClearDrawnPolylines(view);
  node->SetSelected(true);
  // A selected node draws white, and an elevation of 90 puts the sun straight up at a height of
  // 400.
  sky->pblock->SetValue(sky_sunElevation, 0, 90.0f);
  sky->Display(0, node, &view, 0);
  const std::vector<DrawnPolyline> selected = tc::DrawnPolylines(view);
  ASSERT_EQ(selected.size(), 11u);
  EXPECT_EQ(selected[0].colour, Point3(1, 1, 1));
  ExpectNear(selected[2].points[1], at + Point3(0, 0, 400));
}

// The pick tolerance is four pixels: 4 pixels below the rim hits, 6 misses. A window (crossing 0)
// needs the whole gizmo inside it, so a box round the circles alone misses because of the sun
// line. A crossing box hits once it touches the circles.
TEST_F(SkyGizmoTest, HitTestPicksTheGizmoWithinFourPixels) {
  struct Case {
    const char* what;
    int type, crossing;
    std::vector<IPoint2> points;
    int hit;
  };
  const IPoint2 rim = Px(Point3(0, -100, 0));
  const float az = 200.0f * 0.017453292519943295f, el = 30.0f * 0.017453292519943295f;
  const IPoint2 sunEnd = Px(Point3(std::sin(az) * std::cos(el), std::cos(az) * std::cos(el), std::sin(el)) * 400.0f);
  const Case cases[] = {
      {"on the horizontal circle", POINT_RGN, 1, {rim}, 1},
      {"four pixels off the circle", POINT_RGN, 1, {{rim.x, rim.y + 4}}, 1},
      {"six pixels off the circle", POINT_RGN, 1, {{rim.x, rim.y + 6}}, 0},
      {"at the sun's end", POINT_RGN, 1, {{sunEnd.x + 2, sunEnd.y}}, 1},
      {"empty screen", POINT_RGN, 1, {{1100, 100}}, 0},
      {"a window round the whole gizmo", RECT_RGN, 0, {{0, 0}, {1199, 1199}}, 1},
      {"a window round the circles only", RECT_RGN, 0, {Px(Point3(-105, -105, 0)), Px(Point3(105, 105, 0))}, 0},
      {"crossing the circles only", RECT_RGN, 1, {Px(Point3(-105, -105, 0)), Px(Point3(105, 105, 0))}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Render limits are read before each pick, so each case checks that HitTest puts them back.
    const DWORD limits = view.getGW()->getRndLimits();
    std::vector<IPoint2> points = c.points;
    EXPECT_EQ(Hit(c.type, c.crossing, points), c.hit);
    EXPECT_EQ(view.getGW()->getRndLimits(), limits) << "the limits are restored";
  }
  EXPECT_TRUE(tc::DrawnPolylines(view).empty()) << "picking draws nothing";
  // A null point list or a null view picks nothing.
  EXPECT_EQ(sky->HitTest(0, node, POINT_RGN, 1, 0, nullptr, &view), 0);
  EXPECT_EQ(sky->HitTest(0, node, POINT_RGN, 1, 0, const_cast<IPoint2*>(&rim), nullptr), 0);
}

}  // namespace
