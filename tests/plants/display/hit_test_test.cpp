// Hit testing the plant object in a viewport: every region type, window and
// crossing selection, and the cases that cannot hit.
#include "display_scene.h"

#include <cmath>

using namespace display_test;

namespace {

// Logo size 3: s = 10.5, text cell h = 3.15, glyph width w = 1.953; the text
// box runs from x = 11.6 to 56.84 and y = -4.88 to -0.79; the icon spans
// x = -9.98 .. 9.98 and y = -10.92 .. 12.18. The camera looks straight down at
// (23, 0) with 10 pixels per unit in a 1000 x 400 window.
class HitTest : public DisplayScene {
protected:
  void SetUp() override {
    DisplayScene::SetUp();
    obj = AddBarePlant();
    obj->pblock2->SetValue(pb_logoSize, 0, 3.0f);
    tc::SetViewCamera(view, TopDown(Point3(23.0f, 0.0f, 0.0f), 1000, 400, 10.0f));
  }

  static IPoint2 Px(float x, float y) {
    return {static_cast<int>(std::lround(500.0f + (x - 23.0f) * 10.0f)),
            static_cast<int>(std::lround(200.0f - y * 10.0f))};
  }

  int Hit(int type, int crossing, std::vector<IPoint2> points) {
    return obj->HitTest(0, plantNode, type, crossing, 0, points.data(), &view);
  }

  WildholdObj* obj = nullptr;
  ViewExp view;
};

TEST_F(HitTest, PointRectangleAndCircleRegions) {
  struct Case {
    const char* what;
    int type, crossing;
    std::vector<IPoint2> points;
    int hit;
  } cases[] = {
      // The middle of the text's first O lies 9.8 pixels from its strokes: the
      // text box, not the strokes, makes the hit.
      {"click inside the first letter", POINT_RGN, 0, {Px(13.05f, -2.835f)}, 1},
      {"click on empty screen", POINT_RGN, 0, {Px(40.0f, 10.0f)}, 0},
      {"click just outside the text box", POINT_RGN, 0, {Px(40.0f, -5.4f)}, 0},
      {"click within 4 pixels of the text box", POINT_RGN, 0, {Px(40.0f, -5.2f)}, 1},
      {"window round the icon alone", RECT_RGN, 0, {Px(-12.0f, -12.0f), Px(10.5f, 13.0f)}, 0},
      {"crossing round the icon alone", RECT_RGN, 1, {Px(-12.0f, -12.0f), Px(10.5f, 13.0f)}, 1},
      {"window round everything, corners swapped", RECT_RGN, 0, {Px(60.0f, 13.0f), Px(-12.0f, -12.0f)}, 1},
      // Only an edge of the text box passes through: no corner inside, and the
      // rectangle's centre is outside the box.
      {"crossing over the box's bottom edge", RECT_RGN, 1, {Px(40.0f, -5.5f), Px(41.0f, -4.5f)}, 1},
      {"window over the box's bottom edge", RECT_RGN, 0, {Px(40.0f, -5.5f), Px(41.0f, -4.5f)}, 0},
      {"crossing in the empty corner above the text", RECT_RGN, 1, {Px(30.0f, 2.0f), Px(50.0f, 10.0f)}, 0},
      // The circle misses the box's top-right corner (11.3 pixels from its
      // centre, radius 10) but its enclosing square holds it.
      {"circle tested as its square", CIRCLE_RGN, 1, {{846, 200}, {856, 200}}, 1},
      {"window circle round the icon alone", CIRCLE_RGN, 0, {Px(0.0f, 0.0f), Px(15.0f, 0.0f)}, 0},
      {"window circle round everything", CIRCLE_RGN, 0, {Px(23.0f, 0.0f), Px(60.0f, 0.0f)}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Hit(c.type, c.crossing, c.points), c.hit) << c.what;
}

TEST_F(HitTest, FencesPickTheLogoLines) {
  const IPoint2 end{-1, -1};
  // Round the whole logo.
  EXPECT_EQ(Hit(FENCE_RGN, 0, {Px(-12, -12), Px(60, -12), Px(60, 14), Px(-12, 14), end}), 1);
  // Round the icon alone: a window fence misses, a crossing one picks.
  EXPECT_EQ(Hit(FENCE_RGN, 0, {Px(-12, -12), Px(10.5f, -12), Px(10.5f, 14), Px(-12, 14), end}), 0);
  EXPECT_EQ(Hit(FENCE_RGN, 1, {Px(-12, -12), Px(10.5f, -12), Px(10.5f, 14), Px(-12, 14), end}), 1);
  // A triangle fence wholly inside the first O touches no stroke: lines, not
  // the outline, decide for fences.
  EXPECT_EQ(Hit(FENCE_RGN, 1, {Px(12.8f, -3.2f), Px(13.3f, -3.2f), Px(13.05f, -2.5f), end}), 0);
  // A fence whose edge crosses a stroke of the text.
  EXPECT_EQ(Hit(FENCE_RGN, 1, {Px(11.0f, -3.0f), Px(13.0f, -3.0f), Px(13.0f, -2.6f), end}), 1);
}

TEST_F(HitTest, NothingToTestWithAnswersNoHit) {
  IPoint2 click = Px(13.05f, -2.835f);
  ASSERT_EQ(obj->HitTest(0, plantNode, POINT_RGN, 0, 0, &click, &view), 1);
  EXPECT_EQ(obj->HitTest(0, plantNode, POINT_RGN, 0, 0, &click, nullptr), 0);
  EXPECT_EQ(obj->HitTest(0, nullptr, POINT_RGN, 0, 0, &click, &view), 0);
  EXPECT_EQ(obj->HitTest(0, plantNode, POINT_RGN, 0, 0, nullptr, &view), 0);
  tc::SetViewGraphicsWindow(view, false);
  EXPECT_EQ(obj->HitTest(0, plantNode, POINT_RGN, 0, 0, &click, &view), 0);
  tc::SetViewGraphicsWindow(view, true);
  tc::SetViewAlive(view, false);
  EXPECT_EQ(obj->HitTest(0, plantNode, POINT_RGN, 0, 0, &click, &view), 0);
}

TEST_F(HitTest, TheNodeTransformMovesTheLogo) {
  IPoint2 click = Px(0.0f, -15.0f);  // 4 units below the body
  EXPECT_EQ(obj->HitTest(0, plantNode, POINT_RGN, 0, 0, &click, &view), 0);
  plantNode->SetNodeTM(0, TransMatrix(Point3(0.0f, -10.0f, 0.0f)));
  EXPECT_EQ(obj->HitTest(0, plantNode, POINT_RGN, 0, 0, &click, &view), 1);
}

}  // namespace
