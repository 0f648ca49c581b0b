// The paint and erase mode through the host's drivers: entering it, the mouse
// ray, strokes from press to release, their commits, and script strokes.
#include "paint_fixture.h"

#include "growth/bvh/bvh_test_control.h"
#include "growth/generator/vine_builder.h"
#include "plants/display/point_item.h"
#include "plants/paint/items_restore.h"
#include "plants/paint/paint_mode.h"
#include "platform/host/modes/command_mode.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace plant_test;
using namespace paint_test;

namespace {

// Drives the paint and erase mode through the test control's screen rays and mouse events, then
// checks what each step leaves in the paint proc, the object and the undo hold. SetUp builds a 20
// x 20 ground and a plant, fixes the tick count and resets the global ThePaintMode.paintProc,
// which outlives each test. Enter points that proc at the object and node before switching the
// command mode, since entering reads the scene. Aim binds a screen column on row 0 to a ray
// straight down onto a world point. Drag turns a list of such points into a press, drags and a
// release.
Point3 P(float x, float y, float z) { return Point3(x, y, z); }

const Point3 kDown(0.0f, 0.0f, -1.0f);
const Point3 kUp(0.0f, 0.0f, 1.0f);

class PaintMode : public PlantScene {
protected:
  void SetUp() override {
    PlantScene::SetUp();
    // Stroke seeds follow the tick count (see EqualTickClocksGiveEqualStrokes), so a fixed count
    // keeps every test's strokes repeatable.
    simwin::testcontrol::SetTickCount(1000);
    ground = AddGround(false);  // 20 x 20 units at z = 0
    obj = AddPlant({});
    // The proc is shared by all tests, so values left by an earlier test are cleared here.
    proc().eraseMode = 0;
    proc().bvhThreads = 0;
  }
  void TearDown() override {
    // Leaving the mode here ends any stroke a test left open before the scene goes. The step is
    // skipped when no core interface exists.
    if (Interface* core = GetCOREInterface()) core->SetStdCommandMode(CID_OBJSELECT);
    PlantScene::TearDown();
  }

  static WildholdPaintProc& proc() { return ThePaintMode.paintProc; }
  void Enter(bool erase = false) {
    proc().object = obj;
    proc().node = plantNode;
    proc().eraseMode = erase ? 1 : 0;
    // Object and node must be set first, because entering reads the units rule and the scene's
    // triangles through them.
    ip()->SetCommandMode(&ThePaintMode);
  }
  // Screen point x on the row y = 0 looks straight down onto the world point.
  static int Aim(int x, float wx, float wy, float from = 10.0f) {
    // The ray starts "from" units above the point. Aim returns x so the call can be passed
    // straight to a mouse event.
    tc::SetScreenRay(x, 0, Point3(wx, wy, from), kDown);
    return x;
  }
  // A stroke along ground points: press at the first, drags, release at the last.
  static void Drag(const std::vector<std::pair<float, float>>& at, bool ctrl = false) {
    // Each point gets its own column, i + 1, so earlier rays stay bound. A list of one point only
    // presses, and a list of two presses and releases with no drag.
    for (std::size_t i = 0; i < at.size(); ++i) {
      const int x = Aim(static_cast<int>(i) + 1, at[i].first, at[i].second);
      if (i == 0) tc::MousePress(x, 0, ctrl);
      else if (i + 1 < at.size()) tc::MouseDrag(x, 0);
      else tc::MouseRelease(x, 0);
    }
  }
  std::size_t Triangles() const { return obj->paintedMesh.TriangleCount(); }

  INode* ground = nullptr;
  WildholdObj* obj = nullptr;
};

TEST_F(PaintMode, EnteringReadsTheSceneAndAppliesTheUnitsRule) {
  struct Case {
    int units;
    bool city;
    double metresPerUnit;
    float expected;
  };
  // Units 0 is Auto: 1 with a city, otherwise 1 / metresPerUnit, so 0.01 gives 100. Units 1 gives
  // 1. Units 2 takes the system scale even with a city, and a 0 scale falls back to 1.
  const Case cases[] = {
      {0, true, 0.01, 1.0f},    // Auto with a city: 1 unit = 1 m
      {0, false, 0.01, 100.0f},  // Auto without: the system units
      {1, false, 0.01, 1.0f},   {2, true, 0.01, 100.0f},
      {2, false, 0.0, 1.0f},  // an unusable system scale reads as metres
  };
  for (const Case& c : cases) {
    // Reset clears the scene, so each case gathers only its new ground, whose 200 triangles give
    // the 200 city ids checked below.
    Reset();
    tc::SetSystemUnitScaleMeters(c.metresPerUnit);
    AddGround(c.city);
    obj = AddPlant({});
    obj->pblock2->SetValue(pb_units, 0, c.units);
    const std::size_t prompts = ip()->PromptStack().size();
    Enter();
    EXPECT_EQ(proc().unitsPerMetre, c.expected) << c.units << " " << c.city;
    EXPECT_EQ(proc().sceneHasCity, c.city ? 1 : 0);
    EXPECT_EQ(proc().sceneCityIds.size(), 200u);
    // Entering pushes exactly one prompt, and leaving through the select mode pops it again.
    ASSERT_EQ(ip()->PromptStack().size(), prompts + 1);
    EXPECT_EQ(ip()->PromptStack().back(), kPaintPrompt);
    ip()->SetStdCommandMode(CID_OBJSELECT);
    EXPECT_EQ(ip()->PromptStack().size(), prompts);
  }
  // After the loop the select mode is current; entering with erase set shows the erase prompt
  // instead.
  Enter(true);
  EXPECT_EQ(ip()->PromptStack().back(), kErasePrompt);
}

// The scene's tree is built once, when the mode is entered: nothing of its build stays
// behind for the session.
TEST_F(PaintMode, EnteringKeepsNoneOfTheBuildsBuffers) {
  Enter();
  ASSERT_FALSE(proc().sceneBvh.Empty());
  EXPECT_EQ(whbvh::testcontrol::KeptWorkspaceBytes(), 0u);
}

TEST_F(PaintMode, GatheringReadsVisibleMeshesBelowHiddenOnesAndSkipsPlantObjects) {
  INode* hidden = AddGround(false, 1);
  INode* city = AddGround(true, 1, 2.0f, 4);
  hidden->AttachChild(city);
  hidden->Hide(TRUE);
  std::vector<float> triangles;
  std::vector<int32_t> ids;
  uint8_t anyCity = 0;
  // The hidden node's own triangles are absent, while its visible city child is gathered and sets
  // anyCity. The plant contributes nothing, so only 200 + 2 ids remain.
  WildholdPaintProc::GatherSceneTriangles(ip()->GetRootNode(), 0, triangles, ids, anyCity);
  // The ground's 200 triangles, then the city's 2 (a child of the hidden node).
  ASSERT_EQ(ids.size(), 202u);
  EXPECT_EQ(triangles.size(), 9u * 202u);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[200], 5);
  EXPECT_EQ(anyCity, 1);
}

TEST_F(PaintMode, TheRayPaintsSurfacesAndTheGroundPlaneButNotWater) {
  INode* pond = AddGround(true, 2, 2.0f, 40);  // city water, id 41
  pond->SetNodeTM(0, TransMatrix(Point3(30.0f, 30.0f, 0.0f)));
  tc::SetSystemUnitScaleMeters(0.5);
  obj->pblock2->SetValue(pb_units, 0, 2);
  Enter();
  // With 0.5 m per unit under the system units rule, the result is 1 / 0.5 = 2 units per metre.
  ASSERT_EQ(proc().unitsPerMetre, 2.0f);
  // Surfaces read the units parameter again; the ground keeps the one of entry.
  obj->pblock2->SetValue(pb_units, 0, 1);

  struct Case {
    const char* what;
    int paintOn;
    float groundHeight;
    Point3 origin, dir;
    bool hit;
    Point3 position, normal;
    float units;
  };
  // Surface hits report the units parameter as it is now (1), while ground-plane hits report the 2
  // fixed at entry. A surface hit from below returns the normal facing back along the ray, (0, 0,
  // -1). Water at (31, 31) ends the ray with no hit unless paintOn is 2, which passes through
  // surfaces and water alike. The last three misses are an upward ray, a nearly level ray, and a
  // plane at z 0 behind an eye at z -3.
  const Case cases[] = {
      {"surface", 0, 0.0f, P(5, 5, 10), kDown, true, P(5, 5, 0), P(0, 0, 1), 1.0f},
      {"surface from below", 0, -5.0f, P(5, 5, -1), kUp, true, P(5, 5, 0), P(0, 0, -1), 1.0f},
      {"water stops the ray", 0, -1.0f, P(31, 31, 10), kDown, false, Point3(), Point3(), 0.0f},
      {"surfaces only, past them", 1, 0.0f, P(50, 50, 10), kDown, false, Point3(), Point3(), 0.0f},
      {"past the surfaces to the ground", 0, 2.0f, P(50, 50, 10), kDown, true, P(50, 50, 2), P(0, 0, 1), 2.0f},
      {"ground only, through a surface", 2, -2.0f, P(5, 5, 10), kDown, true, P(5, 5, -2), P(0, 0, 1), 2.0f},
      {"ground only, through water", 2, -1.0f, P(31, 31, 10), kDown, true, P(31, 31, -1), P(0, 0, 1), 2.0f},
      {"a ray pointing up", 2, 0.0f, P(5, 5, 10), kUp, false, Point3(), Point3(), 0.0f},
      {"a level ray", 2, 0.0f, P(5, 5, 10), P(1, 0, -1e-7f), false, Point3(), Point3(), 0.0f},
      {"the ground behind the eye", 2, 0.0f, P(5, 5, -3), kDown, false, Point3(), Point3(), 0.0f},
  };
  for (const Case& c : cases) {
    obj->paintSettings.paintOn = c.paintOn;
    obj->paintSettings.groundHeight = c.groundHeight;
    tc::SetScreenRay(1, 1, c.origin, c.dir);
    Point3 p, n;
    float units = 0.0f;
    // Every case binds its ray to screen point (1, 1) of the test viewport.
    ASSERT_EQ(proc().PaintRayHit(tc::ViewportWindow(), IPoint2{1, 1}, p, n, units), c.hit) << c.what;
    if (!c.hit) continue;
    EXPECT_NEAR((p - c.position).Length(), 0.0f, 1e-5f) << c.what;
    EXPECT_EQ(n, c.normal) << c.what;
    EXPECT_EQ(units, c.units) << c.what;
  }
  Point3 p, n;
  float units = 0.0f;
  EXPECT_FALSE(proc().PaintRayHit(nullptr, IPoint2{1, 1}, p, n, units));  // no viewport there
  // No view stays open after any of these calls, whether hits, misses or the missing viewport.
  EXPECT_EQ(tc::OpenViewCount(), 0);
}

TEST_F(PaintMode, HitsGoIntoAMovedAndScaledNodesSpaceWithNormalsByTheInverseTranspose) {
  // A ramp z = x, its normal (-1, 0, 1) / sqrt 2.
  TriObject* ramp = CreateNewTriObject();
  Mesh& m = ramp->GetMesh();
  m.setNumVerts(4);
  m.setNumFaces(2);
  m.setVert(0, 0, 0, 0), m.setVert(1, 10, 0, 10), m.setVert(2, 10, 10, 10), m.setVert(3, 0, 10, 0);
  m.faces[0].setVerts(0, 1, 2), m.faces[1].setVerts(0, 2, 3);
  ip()->CreateObjectNode(ramp, L"Ramp");
  Matrix3 tm = ScaleMatrix(Point3(2.0f, 1.0f, 1.0f));
  tm.Translate(Point3(100.0f, 0.0f, 0.0f));
  // Node space undoes the translation and then the scale, so the world hit (5, 5, 5) becomes ((5 -
  // 100) / 2, 5, 5) = (-47.5, 5, 5).
  plantNode->SetNodeTM(0, tm);
  obj->paintSettings.brushIndex = kIvy;
  Enter();
  // From 20 units up, the downward ray meets the ramp where z = x = 5.
  tc::MousePress(Aim(1, 5.0f, 5.0f, 20.0f), 0);
  ASSERT_EQ(proc().strokePoints.size(), 1u);
  const wh::StrokePoint& sp = proc().strokePoints[0];
  EXPECT_NEAR(sp.position[0], -47.5f, 1e-4f);
  EXPECT_NEAR(sp.position[1], 5.0f, 1e-5f);
  EXPECT_NEAR(sp.position[2], 5.0f, 1e-5f);
  const float s5 = std::sqrt(5.0f);
  // The world normal (-1, 0, 1) times the inverse transpose of the world-to-node map, diag(2, 1,
  // 1), gives (-2, 0, 1), which normalises to (-2, 0, 1) / sqrt 5.
  EXPECT_NEAR(sp.normal[0], -2.0f / s5, 1e-5f);
  EXPECT_NEAR(sp.normal[1], 0.0f, 1e-6f);
  EXPECT_NEAR(sp.normal[2], 1.0f / s5, 1e-5f);
}

TEST_F(PaintMode, EachStrokeIsOneUndoStepAndAPressOnNothingStartsNone) {
  obj->paintSettings.brushIndex = kWeeds;
  obj->paintSettings.paintOn = 1;
  Enter();
  // With paintOn 1 (surfaces only), an upward ray hits nothing. The press is answered but opens no
  // hold and leaves the proc inactive, so the drag and release that follow change nothing.
  tc::SetScreenRay(9, 0, Point3(5, 5, 10), kUp);
  EXPECT_EQ(tc::MousePress(9, 0), 1);
  EXPECT_EQ(theHold.Holding(), 0);
  EXPECT_EQ(proc().active, 0);
  tc::MouseDrag(Aim(2, 3, 2), 0);
  tc::MouseRelease(Aim(3, 4, 2), 0);
  EXPECT_EQ(theHold.UndoStepCount(), 0);
  EXPECT_TRUE(obj->paintedItems.empty());

  const int interactive = ip()->RedrawCount(REDRAW_INTERACTIVE), normal = ip()->RedrawCount(REDRAW_NORMAL);
  Drag({{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}});
  EXPECT_EQ(theHold.Holding(), 0);
  ASSERT_EQ(theHold.UndoStepCount(), 1);
  EXPECT_EQ(theHold.UndoStepName(0), L"Wildhold Paint");
  // The five mouse events of the stroke give four interactive redraws and one normal redraw.
  EXPECT_EQ(ip()->RedrawCount(REDRAW_INTERACTIVE), interactive + 4);
  EXPECT_EQ(ip()->RedrawCount(REDRAW_NORMAL), normal + 1);
  EXPECT_GT(obj->paintedItems.size(), 10u);
  // The commit clears the preview and leaves the starts consistent with the items.
  EXPECT_EQ(obj->previewMesh.TriangleCount(), 0u);
  ExpectStartsFitItems(*obj);
  // Undo removes the items, the snapshot the stroke added and every triangle.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_TRUE(obj->paintedItems.empty());
  EXPECT_TRUE(obj->snapshots.empty());
  EXPECT_EQ(Triangles(), 0u);
}

TEST_F(PaintMode, CtrlAtThePressErasesTheWholeStrokeAndAnAbortPutsEverythingBack) {
  obj->SyncBrushes();
  const int weeds = obj->FindOrAddSnapshot(obj->brushes[kWeeds]);
  // Four weeds, 3 units apart on y = 10, with seeds 1 to 4.
  obj->paintedItems = {Plant(weeds, 2, 10, 1), Plant(weeds, 5, 10, 2), Plant(weeds, 8, 10, 3),
                       Plant(weeds, 11, 10, 4)};
  obj->RebuildPainted();
  const std::vector<PaintedItem> all = obj->paintedItems;
  Enter();

  // Ctrl only at the press: the drags, without it, still erase.
  tc::MousePress(Aim(1, 2, 10), 0, true);
  // The Ctrl press both marks the stroke as erasing and erases at once, removing the weed at (2,
  // 10).
  EXPECT_EQ(proc().strokeErases, 1);
  EXPECT_EQ(obj->paintedItems.size(), 3u);
  tc::MouseDrag(Aim(2, 5, 10), 0);
  tc::MouseDrag(Aim(3, 8, 10), 0);
  // The drags take the weeds at 5 and 8; the release at 9 does not reach the weed at 11, seed 4.
  tc::MouseRelease(Aim(4, 9, 10), 0);
  ASSERT_EQ(obj->paintedItems.size(), 1u);
  EXPECT_EQ(obj->paintedItems[0].seed, 4u);
  ASSERT_EQ(theHold.UndoStepCount(), 1);
  EXPECT_EQ(theHold.UndoStepName(0), L"Wildhold Erase");
  // Erasing keeps the weeds' snapshot.
  EXPECT_EQ(obj->snapshots.size(), 1u);
  theHold.Undo();
  EXPECT_TRUE(SameItems(obj->paintedItems, all));

  // An abort in the middle of an erase stroke, then of a paint stroke.
  tc::MousePress(Aim(1, 2, 10), 0, true);
  tc::MouseDrag(Aim(2, 5, 10), 0);
  EXPECT_EQ(obj->paintedItems.size(), 2u);
  // MouseAbort returns 0, and the two weeds taken so far come back with starts that still fit.
  EXPECT_EQ(tc::MouseAbort(), 0);
  EXPECT_TRUE(SameItems(obj->paintedItems, all));
  ExpectStartsFitItems(*obj);
  obj->paintSettings.brushIndex = 3;
  tc::MousePress(Aim(1, 2, 2), 0);
  tc::MouseDrag(Aim(2, 4, 2), 0);
  // Painting with brush 3 adds a second snapshot while the stroke runs; the abort drops it along
  // with the preview and the brush circle.
  EXPECT_EQ(obj->snapshots.size(), 2u);
  EXPECT_GT(obj->previewMesh.TriangleCount(), 0u);
  tc::MouseAbort();
  EXPECT_TRUE(SameItems(obj->paintedItems, all));
  EXPECT_EQ(obj->snapshots.size(), 1u);
  EXPECT_EQ(obj->previewMesh.TriangleCount(), 0u);
  EXPECT_TRUE(obj->brushCircleItem->positions.empty());
  EXPECT_EQ(theHold.Holding(), 0);
  EXPECT_EQ(theHold.UndoStepCount(), 0);  // the undone step went to redo; nothing new
}

TEST_F(PaintMode, StrokePointsAreSpacedAndTheReleasePointIsTakenAsItComes) {
  obj->paintSettings.brushIndex = kIvy;
  Enter();
  tc::MousePress(Aim(1, 2.0f, 2.0f), 0);
  tc::MouseDrag(Aim(2, 2.03f, 2.0f), 0);  // under 0.04 x size from the last point
  EXPECT_EQ(proc().strokePoints.size(), 1u);
  tc::MouseDrag(Aim(3, 2.05f, 2.0f), 0);
  // The point at 2.05 is 0.05 from the first point, past the spacing, so it is kept.
  EXPECT_EQ(proc().strokePoints.size(), 2u);
  tc::MouseRelease(Aim(4, 2.06f, 2.0f), 0);
  ASSERT_EQ(obj->paintedItems.size(), 1u);
  // The release at 2.06 is only 0.01 from 2.05 and is still kept, so press, one drag point and the
  // release make 3 points.
  EXPECT_EQ(obj->paintedItems[0].points.size(), 3u);

  // Twice the size, twice the spacing; a release over nothing adds no point.
  obj->paintSettings.size = 2.0f;
  tc::MousePress(Aim(1, 2.0f, 4.0f), 0);
  tc::MouseDrag(Aim(2, 2.05f, 4.0f), 0);
  // At size 2, the point at 2.05 is too close, while 2.1 (0.1 away) is kept.
  EXPECT_EQ(proc().strokePoints.size(), 1u);
  tc::MouseDrag(Aim(3, 2.1f, 4.0f), 0);
  tc::SetScreenRay(9, 0, Point3(50, 50, 10), kUp);
  obj->paintSettings.paintOn = 1;
  // The release ray goes up with surfaces only set, so it misses and the item keeps its 2 points.
  // Each stroke is its own undo step.
  tc::MouseRelease(9, 0);
  ASSERT_EQ(obj->paintedItems.size(), 2u);
  EXPECT_EQ(obj->paintedItems[1].points.size(), 2u);
  EXPECT_EQ(theHold.UndoStepCount(), 2);
}

TEST_F(PaintMode, AVineStrokeCommitsOneStrokeItem) {
  obj->paintSettings.brushIndex = kIvy;
  obj->paintSettings.size = 1.5f;
  obj->paintSettings.density = 2.0f;
  obj->paintSettings.spread = 3.0f;
  Enter();
  tc::MousePress(Aim(1, 2, 2), 0);
  tc::MouseDrag(Aim(2, 4, 2), 0);
  EXPECT_GT(obj->previewMesh.TriangleCount(), 0u);
  tc::MouseRelease(Aim(3, 6, 3), 0);
  ASSERT_EQ(obj->paintedItems.size(), 1u);
  const PaintedItem& item = obj->paintedItems[0];
  EXPECT_EQ(item.isStroke, 1);
  EXPECT_EQ(item.snapshot, 0);
  // Scale, density and seed come from the settings and the stroke; the release point is the third
  // point, at y = 3.
  EXPECT_EQ(item.scale, 1.5f);
  EXPECT_EQ(item.density, 2.0f);
  EXPECT_EQ(item.unitsPerMetre, 1.0f);
  EXPECT_EQ(item.seed, proc().strokeSeed);
  ASSERT_EQ(item.points.size(), 3u);
  EXPECT_EQ(item.points[2].position[1], 3.0f);
  EXPECT_EQ(obj->snapshots[0].name, "Ivy");
  // The spread setting scales the built-in brush's spread in the snapshot, by 3 here.
  EXPECT_EQ(obj->snapshots[0].spread, wh::BuiltInBrushes()[kIvy].spread * 3.0f);
  EXPECT_GT(Triangles(), 0u);
  ExpectStartsFitItems(*obj);

  // One click: press and release at one point make a stroke of two equal points,
  // which builds nothing; with the release over nothing, no stroke at all.
  tc::MousePress(Aim(1, 8, 8), 0);
  tc::MouseRelease(Aim(2, 8, 8), 0);
  ASSERT_EQ(obj->paintedItems.size(), 2u);
  // The click's item owns an empty triangle range.
  EXPECT_EQ(obj->paintedStarts[1], obj->paintedStarts[2]);
  obj->paintSettings.paintOn = 1;
  const uint64_t counter = obj->meshCounter;
  tc::MousePress(Aim(1, 8, 8), 0);
  tc::SetScreenRay(9, 0, Point3(50, 50, 10), kUp);
  tc::MouseRelease(9, 0);
  EXPECT_EQ(obj->paintedItems.size(), 2u);
  EXPECT_EQ(obj->meshCounter, counter + 1);  // touched all the same
  // The missed release still records an undo step, making three in all.
  EXPECT_EQ(theHold.UndoStepCount(), 3);
}

TEST_F(PaintMode, DabStrokesCommitThePreviewedDabsAndAOneClickTheTwoPointAnchor) {
  obj->paintSettings.brushIndex = kWeeds;
  obj->paintSettings.sizeVariation = 0.5f;
  Enter();
  tc::MousePress(Aim(1, 2, 2), 0);
  tc::MouseDrag(Aim(2, 4, 2), 0);
  tc::MouseDrag(Aim(3, 6, 2), 0);
  // Copies the dabs previewed during the drags before the release replaces them.
  const std::vector<wh::VineAnchor> previewed = proc().dabs;
  ASSERT_GT(previewed.size(), 5u);
  tc::MouseRelease(Aim(4, 6.5f, 2), 0);

  std::vector<wh::VineAnchor> anchors;
  // Sampling the snapshot along the final stroke points with the stroke seed reproduces the
  // committed items one for one.
  wh::SampleVineAnchors(obj->snapshots[0], proc().strokePoints, proc().strokeSeed, 1.0f, 1.0f, 1.0f, anchors);
  ASSERT_EQ(obj->paintedItems.size(), anchors.size());
  ASSERT_GE(anchors.size(), previewed.size());
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    const PaintedItem& item = obj->paintedItems[i];
    EXPECT_EQ(item.isStroke, 0);
    EXPECT_EQ(item.seed, anchors[i].id);
    EXPECT_EQ(item.position[0], anchors[i].position[0]);
    // With size variation 0.5, each scale lies in [0.5, 1.5).
    EXPECT_GE(item.scale, 0.5f);
    EXPECT_LT(item.scale, 1.5f);
    if (i < previewed.size()) {
      // The previewed dabs form a prefix of the committed anchors, with the same ids.
      EXPECT_EQ(previewed[i].id, anchors[i].id);
    }
  }
  ExpectStartsFitItems(*obj);

  // A single click previews the press point's anchor and commits the two-point one.
  obj->paintedItems.clear();
  obj->RebuildPainted();
  tc::MousePress(Aim(1, 9, 9), 0);
  ASSERT_EQ(proc().dabs.size(), 1u);
  EXPECT_EQ(proc().dabs[0].position[0], 9.0f);
  tc::MouseRelease(Aim(2, 9, 9), 0);
  ASSERT_EQ(obj->paintedItems.size(), 1u);
  // The committed seed is strokeSeed * 7919, not the id of the dab previewed at the press.
  EXPECT_EQ(obj->paintedItems[0].seed, proc().strokeSeed * 7919u);
  EXPECT_NE(obj->paintedItems[0].seed, proc().dabs[0].id);
}

TEST_F(PaintMode, EqualTickClocksGiveEqualStrokes) {
  // Each run resets the scene, sets the tick before entering and leaves the mode, so only the tick
  // differs between runs.
  auto paint = [&](DWORD tick) {
    Reset();
    ground = AddGround(false);
    obj = AddPlant({});
    obj->paintSettings.brushIndex = kWeeds;
    simwin::testcontrol::SetTickCount(tick);
    Enter();
    Drag({{2, 2}, {5, 3}, {7, 7}});
    ip()->SetStdCommandMode(CID_OBJSELECT);
    return std::make_pair(obj->paintedItems, obj->paintedMesh);
  };
  const auto a = paint(5000), b = paint(5000), c = paint(5001);
  EXPECT_TRUE(SameItems(a.first, b.first));
  EXPECT_TRUE(SameMesh(a.second, b.second));
  // Tick 5001 gives a different first seed.
  EXPECT_NE(a.first[0].seed, c.first[0].seed);
}

TEST_F(PaintMode, LeavingTheModeOrDeletingTheObjectCancelsAStrokeInProgress) {
  obj->paintSettings.brushIndex = kWeeds;
  const std::size_t prompts = ip()->PromptStack().size();
  Enter();
  tc::MousePress(Aim(1, 2, 2), 0);
  tc::MouseDrag(Aim(2, 5, 2), 0);
  // The hold stays open throughout the stroke.
  ASSERT_EQ(theHold.Holding(), 1);
  // Leaving mid-stroke cancels it: no step, items, snapshot, preview or circle remain, and the
  // prompt is popped.
  ip()->SetStdCommandMode(CID_OBJSELECT);
  EXPECT_EQ(theHold.Holding(), 0);
  EXPECT_EQ(proc().active, 0);
  EXPECT_EQ(theHold.UndoStepCount(), 0);
  EXPECT_TRUE(obj->paintedItems.empty());
  EXPECT_TRUE(obj->snapshots.empty());
  EXPECT_EQ(obj->previewMesh.TriangleCount(), 0u);
  EXPECT_TRUE(obj->brushCircleItem->positions.empty());
  EXPECT_EQ(ip()->PromptStack().size(), prompts);

  Enter();
  tc::MousePress(Aim(1, 2, 2), 0);
  ip()->DeleteNode(plantNode);  // the object goes with its node
  // Deleting the node also leaves the mode and clears the proc's object and node.
  EXPECT_NE(ip()->GetCommandMode(), &ThePaintMode);
  EXPECT_EQ(proc().object, nullptr);
  EXPECT_EQ(proc().node, nullptr);
  EXPECT_EQ(theHold.Holding(), 0);
  EXPECT_EQ(ip()->PromptStack().size(), prompts);
}

TEST_F(PaintMode, ScriptStrokesAnswerTheTriangleCountOrRefuseWithoutChangingAnything) {
  plantNode->SetNodeTM(0, TransMatrix(Point3(10.0f, 0.0f, 0.0f)));
  const std::vector<Point3> line = {{11, 1, 0}, {13, 1, 0}, {15, 2, 0}};
  // A null node, a node without the plant object and an empty point list each return -1.
  EXPECT_EQ(WildholdPaintProc::ScriptPaintStroke(nullptr, 0, line, 1, 1, 1), -1);
  EXPECT_EQ(WildholdPaintProc::ScriptPaintStroke(ground, 0, line, 1, 1, 1), -1);
  EXPECT_EQ(WildholdPaintProc::ScriptPaintStroke(plantNode, 0, {}, 1, 1, 1), -1);

  // A brush past the list paints with the last one; no size variation.
  const int triangles = WildholdPaintProc::ScriptPaintStroke(plantNode, 99, line, 1.25f, 1.0f, 1.0f);
  ASSERT_GT(triangles, 0);
  // The return value is the painted mesh's whole triangle count, not just this stroke's.
  EXPECT_EQ(static_cast<std::size_t>(triangles), Triangles());
  EXPECT_EQ(obj->snapshots.back().name, "Tall Grass");
  std::vector<wh::StrokePoint> path(3);
  for (std::size_t i = 0; i < 3; ++i) {
    // Script points are in world space and the node sits at x = 10, so node-space x is world x -
    // 10; normals point up.
    path[i].position[0] = line[i].x - 10.0f, path[i].position[1] = line[i].y;
    path[i].normal[2] = 1.0f;
  }
  std::vector<wh::VineAnchor> anchors;
  // The first script stroke's seed is this constant plus the 0 items that came before it.
  wh::SampleVineAnchors(obj->snapshots[0], path, 0xC0FFEEu, 1.0f, 1.25f, 1.0f, anchors);
  ASSERT_EQ(obj->paintedItems.size(), anchors.size());
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    EXPECT_EQ(obj->paintedItems[i].seed, anchors[i].id);
    EXPECT_EQ(obj->paintedItems[i].scale, 1.25f);
    EXPECT_EQ(obj->paintedItems[i].position[0], anchors[i].position[0]);
  }
  ASSERT_EQ(theHold.UndoStepCount(), 1);
  EXPECT_EQ(theHold.UndoStepName(0), L"Wildhold Paint (script)");

  // A vine of one point: one stroke item that builds nothing.
  const std::size_t items = obj->paintedItems.size();
  // The one-point vine builds nothing, so the returned count is unchanged.
  EXPECT_EQ(WildholdPaintProc::ScriptPaintStroke(plantNode, kIvy, {{12, 5, 0}}, 1, 1, 1), triangles);
  ASSERT_EQ(obj->paintedItems.size(), items + 1);
  EXPECT_EQ(obj->paintedItems.back().isStroke, 1);
  // The seed is the number of items before the stroke plus the same constant.
  EXPECT_EQ(obj->paintedItems.back().seed, static_cast<uint32_t>(items) + 0xC0FFEEu);

  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Refusal {
    const char* what;
    std::vector<Point3> points;
    float scale, density, units;
  };
  const Refusal refusals[] = {
      {"0 units per metre", line, 1, 1, 0},
      {"negative units", line, 1, 1, -2},
      {"NaN units", line, 1, 1, nan},
      {"infinite units", line, 1, 1, inf},
      {"NaN scale", line, nan, 1, 1},
      {"infinite density", line, 1, inf, 1},
      {"a point that is not finite", {P(11, 1, 0), P(nan, 1, 0)}, 1, 1, 1},
      {"more anchors than the scene file loads", {P(11, 1, 0), P(1e7f, 1, 0)}, 1, 1000, 1},
  };
  // Each refusal must leave the items, the snapshots and the two undo steps exactly as they were.
  const std::vector<PaintedItem> before = obj->paintedItems;
  const std::size_t snapshots = obj->snapshots.size();
  for (const Refusal& r : refusals) {
    EXPECT_EQ(WildholdPaintProc::ScriptPaintStroke(plantNode, kWeeds, r.points, r.scale, r.density, r.units), -1)
        << r.what;
    EXPECT_TRUE(SameItems(obj->paintedItems, before)) << r.what;
    EXPECT_EQ(obj->snapshots.size(), snapshots) << r.what;
    EXPECT_EQ(theHold.UndoStepCount(), 2) << r.what;
  }
}

}  // namespace
