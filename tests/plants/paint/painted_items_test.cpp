// Painted items of a plant object: snapshots, the painted mesh and its starts,
// the eraser, the undo record, and the stroke preview and brush circle items.
#include "paint_fixture.h"

#include "plants/display/point_item.h"
#include "plants/paint/items_restore.h"
#include "plants/paint/painted_limits.h"
#include "plants/paint/stroke_display.h"

#include <cmath>
#include <limits>

using namespace plant_test;
using namespace paint_test;

namespace {

class PaintedItems : public PlantScene {
protected:
  void SetUp() override {
    PlantScene::SetUp();
    obj = AddPlant({});
    obj->SyncBrushes();
  }
  // Snapshot of a built-in brush.
  int Snap(int builtIn) { return obj->FindOrAddSnapshot(wh::BuiltInBrushes()[static_cast<std::size_t>(builtIn)]); }

  WildholdObj* obj = nullptr;
};

TEST_F(PaintedItems, SyncBrushesAppendsMissingBuiltInsAndKeepsEditedOnes) {
  obj->brushes.resize(3);
  obj->brushes[1].height = 9.0f;
  obj->SyncBrushes();
  ASSERT_EQ(obj->brushes.size(), wh::kBuiltInBrushCount);
  EXPECT_EQ(obj->brushes[1].height, 9.0f);
  EXPECT_EQ(obj->brushes[13].name, wh::BuiltInBrushes()[13].name);
  obj->brushes.push_back(wh::Brush());  // a longer list is left alone
  obj->SyncBrushes();
  EXPECT_EQ(obj->brushes.size(), wh::kBuiltInBrushCount + 1);
}

TEST_F(PaintedItems, EqualSettingsShareASnapshotAndAnyChangeMakesANewOneLeavingPaintedPlantsAlone) {
  const wh::Brush weeds = wh::BuiltInBrushes()[kWeeds];
  EXPECT_EQ(obj->FindOrAddSnapshot(weeds), 0);
  EXPECT_EQ(obj->FindOrAddSnapshot(weeds), 0);
  obj->paintedItems.push_back(Plant(0, 1.0f, 1.0f, 7));
  obj->RebuildPainted();
  const wh::PlantMesh first = obj->paintedMesh;
  ASSERT_GT(first.TriangleCount(), 0u);

  // Each setting byte and the name count.
  wh::Brush renamed = weeds;
  renamed.name += " ";
  EXPECT_EQ(obj->FindOrAddSnapshot(renamed), 1);
  uint8_t bytes[wh::kBrushSettingBytes];
  wh::BrushSettingsToBytes(weeds, bytes);
  for (std::size_t field = 0; field < 36; ++field) {
    uint8_t changed[wh::kBrushSettingBytes];
    std::copy(bytes, bytes + sizeof bytes, changed);
    changed[4 * field] ^= 1u;
    wh::Brush edited = weeds;
    wh::BrushSettingsFromBytes(changed, sizeof changed, edited);
    EXPECT_EQ(obj->FindOrAddSnapshot(edited), static_cast<int>(field) + 2) << "field " << field;
  }
  EXPECT_EQ(obj->snapshots.size(), 38u);

  // Painting with an edited brush leaves the first plant's triangles as they were.
  wh::Brush taller = weeds;
  taller.height *= 2.0f;
  obj->paintedItems.push_back(Plant(obj->FindOrAddSnapshot(taller), 3.0f, 1.0f, 7));
  obj->RebuildPaintedFrom(1);
  EXPECT_TRUE(SameMesh(Slice(obj->paintedMesh, 0, first.TriangleCount()), first));
  ExpectStartsFitItems(*obj);
}

TEST_F(PaintedItems, RebuildsKeepTheStartsAndAWrongStartListRebuildsEverything) {
  const int weeds = Snap(kWeeds), ivy = Snap(kIvy);
  obj->paintedItems = {Plant(weeds, 0, 0, 1), Plant(99, 1, 0, 2),  // an unknown snapshot builds nothing
                       Stroke(ivy, {{0, 2, 0}, {3, 2, 0}}, 3)};
  const uint64_t counter = obj->meshCounter;
  obj->RebuildPainted();
  EXPECT_EQ(obj->meshCounter, counter + 1);
  ExpectStartsFitItems(*obj);
  EXPECT_EQ(obj->paintedStarts[1], obj->paintedStarts[2]);
  const wh::PlantMesh whole = obj->paintedMesh;

  // Appending builds only the new items.
  obj->paintedItems.push_back(Plant(weeds, 5, 5, 4));
  obj->RebuildPaintedFrom(3);
  ExpectStartsFitItems(*obj);
  EXPECT_TRUE(SameMesh(Slice(obj->paintedMesh, 0, whole.TriangleCount()), whole));

  // Starts that do not fit the first new item: a full rebuild, equal to RebuildPainted.
  const wh::PlantMesh full = obj->paintedMesh;
  for (std::vector<int32_t> wrong : {std::vector<int32_t>{}, std::vector<int32_t>{0, 5}, obj->paintedStarts}) {
    obj->paintedStarts = wrong;
    obj->RebuildPaintedFrom(2);
    EXPECT_TRUE(SameMesh(obj->paintedMesh, full));
    ExpectStartsFitItems(*obj);
  }
}

TEST_F(PaintedItems, ItemsWithUnusableNumbersStayAndBuildNothing) {
  const int weeds = Snap(kWeeds), ivy = Snap(kIvy);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    PaintedItem item;
  };
  std::vector<Case> cases;
  auto plant = [&](auto edit) {
    PaintedItem p = Plant(weeds, 1, 1, 5);
    edit(p);
    return p;
  };
  cases.push_back({"0 units per metre", plant([](PaintedItem& p) { p.unitsPerMetre = 0.0f; })});
  cases.push_back({"negative units", plant([](PaintedItem& p) { p.unitsPerMetre = -1.0f; })});
  cases.push_back({"NaN units", plant([&](PaintedItem& p) { p.unitsPerMetre = nan; })});
  cases.push_back({"infinite units", plant([&](PaintedItem& p) { p.unitsPerMetre = inf; })});
  cases.push_back({"NaN scale", plant([&](PaintedItem& p) { p.scale = nan; })});
  cases.push_back({"infinite density", plant([&](PaintedItem& p) { p.density = inf; })});
  cases.push_back({"NaN position", plant([&](PaintedItem& p) { p.position[1] = nan; })});
  cases.push_back({"infinite normal", plant([&](PaintedItem& p) { p.normal[0] = -inf; })});
  PaintedItem badPoint = Stroke(ivy, {{0, 0, 0}, {1, 0, 0}}, 5);
  badPoint.points[1].normal[2] = nan;
  cases.push_back({"NaN stroke point", badPoint});
  // 100 km at the ivy's 70 leaves per metre and a leaf factor of 10: 70 M leaves.
  PaintedItem leafy = Stroke(ivy, {{0, 0, 0}, {1e5f, 0, 0}}, 5);
  leafy.density = 10.0f;
  cases.push_back({"too many leaves", leafy});

  for (const Case& c : cases) {
    obj->paintedItems = {Plant(weeds, 0, 0, 1), c.item};
    obj->RebuildPainted();
    EXPECT_EQ(obj->paintedItems.size(), 2u) << c.what;
    EXPECT_EQ(obj->paintedStarts[1], obj->paintedStarts[2]) << c.what;
  }
  // Just under the limit builds.
  PaintedItem fits = Stroke(ivy, {{0, 0, 0}, {250.0f, 0, 0}}, 5);
  EXPECT_LT(VineLeafCount(obj->snapshots[static_cast<std::size_t>(ivy)], fits.points, 1.0f, 1.0f), kMaxVineLeaves);
  wh::PlantMesh built;
  obj->RegenerateItem(fits, built);
  EXPECT_GT(built.TriangleCount(), 0u);
}

// The painted mesh holds at most the budget parameter's triangles: the item that would
// pass it and every item after it stay, and are saved as they are, but build nothing;
// the status says how many. A larger budget, or room made by the eraser, builds them.
TEST_F(PaintedItems, ItemsPastTheBudgetStayButAreNotBuilt) {
  const int weeds = Snap(kWeeds), ivy = Snap(kIvy);
  IParamBlock2* pb = obj->GetParamBlock(0);
  pb->SetValue(pb_budget, 0, 1.0f);  // 1 M triangles
  // 10 km of ivy at 70 leaves per metre: well over a million triangles.
  const PaintedItem vine = Stroke(ivy, {{0, 0, 0}, {0, 1, 0}, {10000, 1, 0}}, 3);
  obj->paintedItems = {Plant(weeds, 0, 5, 1), vine, Plant(weeds, 1, 5, 2)};
  obj->RebuildPainted();
  EXPECT_EQ(obj->paintedOverBudget, 2u);
  ExpectStartsFitItems(*obj);
  EXPECT_GT(obj->paintedStarts[1], 0);
  EXPECT_EQ(obj->paintedStarts[1], obj->paintedStarts[3]);
  EXPECT_EQ(obj->StatusShown().rfind(L"2 painted item(s) past the budget, not built\n", 0), 0u);

  // Saved and loaded as they are; appending past the budget builds nothing either.
  ISave save;
  ASSERT_EQ(obj->Save(&save), IO_OK);
  WildholdObj* loaded = AddPlant({});
  loaded->GetParamBlock(0)->SetValue(pb_budget, 0, 1.0f);
  ILoad load(save.Bytes());
  loaded->Load(&load);
  EXPECT_TRUE(SameItems(loaded->paintedItems, obj->paintedItems));
  EXPECT_EQ(loaded->paintedOverBudget, 2u);
  obj->paintedItems.push_back(Plant(weeds, 2, 5, 4));
  obj->RebuildPaintedFrom(3);
  EXPECT_EQ(obj->paintedOverBudget, 3u);
  ExpectStartsFitItems(*obj);

  // A budget that holds the vine builds everything at once.
  pb->SetValue(pb_budget, 0, 3.0f);
  EXPECT_EQ(obj->paintedOverBudget, 0u);
  ExpectStartsFitItems(*obj);
  EXPECT_GT(obj->PaintedTriangleCount(), 1000000u);
  EXPECT_LE(obj->PaintedTriangleCount(), 3000000u);
  EXPECT_EQ(obj->StatusShown(), obj->statusText);
  // Lowering it again leaves the vine and what follows unbuilt.
  pb->SetValue(pb_budget, 0, 1.0f);
  EXPECT_EQ(obj->paintedOverBudget, 3u);
  ExpectStartsFitItems(*obj);

  // Erasing the vine's first two points leaves a piece too short to keep: the
  // plants after it now fit.
  EXPECT_EQ(obj->EraseAt(Point3(0.0f, 0.5f, 0.0f), 0.6f, -1, 1.0f, 1), 1);
  EXPECT_EQ(obj->paintedItems.size(), 3u);
  EXPECT_EQ(obj->paintedOverBudget, 0u);
  ExpectStartsFitItems(*obj);
}

// A plant at x on the line y = 0, from the Weeds snapshot unless told otherwise.
struct EraseCase {
  const char* what;
  float radius, strength;
  int filter;
  int removed;                  // the answer
  std::vector<uint32_t> seeds;  // seeds of the items left, in order
};

TEST_F(PaintedItems, EraseAtRemovesPlantsAndCutsStrokes) {
  const int weeds = Snap(kWeeds), tall = Snap(13), ivy = Snap(kIvy);
  const uint32_t s = 1000;
  const uint32_t run1 = wh::Lowbias32(s + 40503u), run2 = wh::Lowbias32(s + 2u * 40503u);
  const std::vector<PaintedItem> start = {
      Plant(weeds, 0.0f, 0.0f, 1),  // at the centre
      Plant(weeds, 1.0f, 0.0f, 2),  // on the sphere of radius 1
      Plant(tall, -0.5f, 0.0f, 3),  // a Tall Grass plant
      Plant(weeds, 4.0f, 0.0f, 4),  // outside
      Plant(77, 0.2f, 0.0f, 5),     // an unknown snapshot: only an unfiltered eraser takes it
      Stroke(ivy, {{-2, 0.5f, 0}, {-1, 0.5f, 0}, {0, 0.5f, 0}, {1.2f, 0.5f, 0}, {2.2f, 0.5f, 0}}, s),
  };
  const EraseCase cases[] = {
      {"strength 0 takes nothing", 1.0f, 0.0f, -1, 0, {1, 2, 3, 4, 5, s}},
      {"the middle point splits the stroke", 0.6f, 1.0f, -1, 4, {2, 4, run1, run2}},
      {"a root on the sphere is inside", 1.0f, 1.0f, -1, 5, {4, run1, run2}},
      {"all but one point takes the stroke", 1.8f, 1.0f, -1, 5, {4}},
      {"a filter past the built-ins is the last one, Tall Grass", 1.0f, 1.0f, 99, 1, {1, 2, 4, 5, s}},
      {"the Ivy filter cuts only the stroke", 0.6f, 1.0f, kIvy, 1, {1, 2, 3, 4, 5, run1, run2}},
  };
  for (const EraseCase& c : cases) {
    obj->paintedItems = start;
    obj->RebuildPainted();
    const wh::PlantMesh before = obj->paintedMesh;
    const std::vector<int32_t> startsBefore = obj->paintedStarts;
    const uint64_t counter = obj->meshCounter;
    EXPECT_EQ(obj->EraseAt(Point3(0.0f, 0.0f, 0.0f), c.radius, c.filter, c.strength, 0xBEEF), c.removed) << c.what;
    std::vector<uint32_t> seeds;
    for (const PaintedItem& item : obj->paintedItems) seeds.push_back(item.seed);
    EXPECT_EQ(seeds, c.seeds) << c.what;
    ExpectStartsFitItems(*obj);
    if (c.removed == 0) {
      EXPECT_EQ(obj->meshCounter, counter) << c.what;
      EXPECT_TRUE(SameMesh(obj->paintedMesh, before)) << c.what;
      continue;
    }
    EXPECT_EQ(obj->meshCounter, counter + 1) << c.what;
    // Kept items hold their old triangles bit for bit.
    for (std::size_t k = 0; k < obj->paintedItems.size(); ++k) {
      for (std::size_t old = 0; old < start.size(); ++old) {
        if (obj->paintedItems[k].seed != start[old].seed) continue;
        EXPECT_TRUE(SameMesh(Slice(obj->paintedMesh, obj->paintedStarts[k], obj->paintedStarts[k + 1]),
                             Slice(before, startsBefore[old], startsBefore[old + 1])))
            << c.what << ", item " << k;
      }
    }
  }

  // The runs keep every field of the stroke but their points and seeds.
  obj->paintedItems = start;
  obj->paintedItems[5].scale = 1.5f;
  obj->paintedItems[5].density = 0.5f;
  obj->RebuildPainted();
  obj->EraseAt(Point3(0.0f, 0.0f, 0.0f), 0.6f, kIvy, 1.0f, 1);
  const PaintedItem& first = obj->paintedItems[5];
  EXPECT_EQ(first.points.size(), 2u);
  EXPECT_EQ(first.points[1].position[0], -1.0f);
  EXPECT_EQ(first.scale, 1.5f);
  EXPECT_EQ(first.density, 0.5f);
  EXPECT_EQ(first.snapshot, ivy);
  EXPECT_EQ(first.isStroke, 1);

  // Starts that do not fit the items are rebuilt before erasing.
  obj->paintedStarts.clear();
  EXPECT_EQ(obj->EraseAt(Point3(4.0f, 0.0f, 0.0f), 0.1f, -1, 1.0f, 1), 1);
  ExpectStartsFitItems(*obj);
  obj->paintedItems.clear();
  EXPECT_EQ(obj->EraseAt(Point3(), 100.0f, -1, 1.0f, 1), 0);
}

TEST_F(PaintedItems, UndoRestoresTheListsOfBeforeAndRedoThoseOfTheFirstUndo) {
  const int weeds = Snap(kWeeds);
  obj->paintedItems = {Plant(weeds, 0, 0, 1)};
  obj->RebuildPainted();
  const std::vector<PaintedItem> before = obj->paintedItems;
  const wh::PlantMesh meshBefore = obj->paintedMesh;

  theHold.Begin();
  theHold.Put(new ItemsRestore(obj, kUndoPaint));
  obj->paintedItems.push_back(Plant(Snap(3), 2, 0, 2));
  obj->RebuildPaintedFrom(1);
  theHold.Accept(kUndoPaint);
  ASSERT_EQ(theHold.UndoStepCount(), 1);
  EXPECT_EQ(theHold.UndoStepName(0), L"Wildhold Paint");
  // A change after the step that no hold records: the first undo keeps it as "after".
  obj->paintedItems.push_back(Plant(weeds, 4, 0, 3));
  obj->RebuildPaintedFrom(2);
  const std::vector<PaintedItem> after = obj->paintedItems;
  const std::size_t snapshotsAfter = obj->snapshots.size();

  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(theHold.Undo());
    EXPECT_TRUE(SameItems(obj->paintedItems, before));
    EXPECT_EQ(obj->snapshots.size(), 1u);  // the Dandelions snapshot came with the step
    EXPECT_TRUE(SameMesh(obj->paintedMesh, meshBefore));
    ExpectStartsFitItems(*obj);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_TRUE(SameItems(obj->paintedItems, after));
    EXPECT_EQ(obj->snapshots.size(), snapshotsAfter);
    ExpectStartsFitItems(*obj);
  }

  // A cancelled hold rolls back and takes no "after"; the record names its step.
  ItemsRestore record(obj, kUndoErase);
  EXPECT_EQ(record.Description(), L"Wildhold Erase");
  EXPECT_EQ(record.Size(), 80 * 3);
  obj->paintedItems.clear();
  record.Restore(0);
  EXPECT_EQ(record.Size(), 80 * 3);
  EXPECT_TRUE(SameItems(obj->paintedItems, after));
  obj->paintedItems.clear();
  record.Restore(1);
  EXPECT_EQ(record.Size(), 80 * 3);  // "after" is the empty list of the moment
  record.Redo();
  EXPECT_TRUE(obj->paintedItems.empty());
}

TEST_F(PaintedItems, TheStrokePreviewShowsItsTrianglesInTheirPackedColours) {
  wh::PlantMesh stroke;
  stroke.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, /**/ 2, 0, 0, 3, 0, 0, 2, 1, 0};
  stroke.colours = {1.0f, 0.5f, 0.0f, /**/ 0.2f, 2.0f, -1.0f};
  stroke.parts = {0, 1};
  obj->SetStrokePreview(&stroke);
  ASSERT_TRUE(obj->strokePreviewItem);
  const PointItem& item = *obj->strokePreviewItem.Get();
  EXPECT_EQ(item.triangles, 1);
  EXPECT_EQ(item.lines, 0);
  EXPECT_EQ(item.positions, stroke.positions);
  const uint32_t a = PackColour(1.0f, 0.5f, 0.0f), b = PackColour(0.2f, 2.0f, -1.0f);
  EXPECT_EQ(item.colours, (std::vector<uint32_t>{a, a, a, b, b, b}));
  EXPECT_EQ(item.GetPrimitiveCount(), 0u);  // nothing realized yet
  EXPECT_TRUE(SameMesh(obj->previewMesh, stroke));
  EXPECT_EQ(obj->previewCounter, 1u);
  const uint64_t changes = item.changeCounter;

  obj->SetStrokePreview(nullptr);
  EXPECT_TRUE(item.positions.empty());
  EXPECT_EQ(obj->previewMesh.TriangleCount(), 0u);
  EXPECT_EQ(obj->previewCounter, 2u);
  EXPECT_EQ(item.changeCounter, changes + 1);
  EXPECT_EQ(obj->strokePreviewItem->RefCount(), 1);
}

TEST_F(PaintedItems, TheBrushCircleLiesAroundTheNormalWithItsTick) {
  const Point3 centre(1.0f, 2.0f, 3.0f);
  const float r = 2.0f;
  const std::vector<Point3> up = BrushCircleLines(centre, Point3(0.0f, 0.0f, 5.0f), r);
  ASSERT_EQ(up.size(), 98u);
  const Point3 p0 = centre + Point3(0.0f, 0.0f, 0.04f);
  for (std::size_t i = 0; i < 96; ++i) {
    EXPECT_NEAR(up[i].z, p0.z, 1e-6f);  // in the x-y plane, floated off the surface
    EXPECT_NEAR((up[i] - p0).Length(), r, 1e-5f);
  }
  for (std::size_t i = 1; i + 1 < 96; i += 2) EXPECT_EQ(up[i], up[i + 1]);  // segments join up
  EXPECT_NEAR((up[95] - up[0]).Length(), 0.0f, 1e-5f);                    // and close
  EXPECT_EQ(up[96], p0);
  EXPECT_NEAR((up[97] - (p0 + Point3(0.0f, 0.0f, 1.0f))).Length(), 0.0f, 1e-6f);

  const std::vector<Point3> side = BrushCircleLines(centre, Point3(-1.0f, 0.0f, 0.0f), r);
  for (std::size_t i = 0; i < 96; ++i) EXPECT_NEAR(side[i].x, centre.x - 0.04f, 1e-6f);

  const Point3 n(0.0f, 0.0f, 1.0f);
  obj->SetBrushCircle(&centre, &n, r);
  ASSERT_TRUE(obj->brushCircleItem);
  const PointItem& item = *obj->brushCircleItem.Get();
  EXPECT_EQ(item.lines, 1);
  ASSERT_EQ(item.positions.size(), 3u * 98u);
  EXPECT_EQ(item.colours, std::vector<uint32_t>(98, kBrushCircleColour));
  const uint64_t changes = item.changeCounter;
  // Hidden: a null centre or normal, or the circle switched off.
  obj->SetBrushCircle(nullptr, &n, r);
  EXPECT_TRUE(item.positions.empty());
  obj->SetBrushCircle(&centre, &n, r);
  obj->paintSettings.showCircle = 0;
  obj->SetBrushCircle(&centre, &n, r);
  EXPECT_TRUE(item.positions.empty());
  EXPECT_TRUE(item.colours.empty());
  EXPECT_EQ(item.changeCounter, changes + 3);
}

}  // namespace
