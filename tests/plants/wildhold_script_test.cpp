// The plug-in's script functions as a script calls them: argument counts and
// conversions, the answers for nodes without a plant object, brush settings,
// counting, painting and erasing with their undo steps, and auto-grow.
#include "plant_scene.h"

#include "growth/generator/brush.h"
#include "plants/wildhold_script.h"
#include "platform/host/script/script_test_control.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace plant_test;

namespace {

constexpr int kWeeds = 3, kIvy = 7;  // 1-based, as scripts number brushes

// Non-finite numbers used by the refusal and clamping cases below.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Wraps each point as a script point3 value, the form wildholdPaintStroke takes for its stroke.
Array* Points(const std::vector<Point3>& points) {
  auto* a = new Array();
  for (const Point3& p : points) a->append(new Point3Value(p));
  return a;
}

class ScriptFunctions : public PlantScene {
protected:
  void SetUp() override {
    PlantScene::SetUp();
    tc::ResetScripts();
    ground = AddGround(false);  // 20 x 20 units at z = 0
    obj = AddPlant({});
    // With the node at x = 10, world and object coordinates differ by 10 in x; the paint and erase
    // tests rely on this (world 11 to 15 becomes object 1 to 5).
    plantNode->SetNodeTM(0, TransMatrix(Point3(10.0f, 0.0f, 0.0f)));
  }
  void TearDown() override {
    tc::ResetScripts();
    PlantScene::TearDown();
  }

  // Runs a primitive the way the script engine would. A null result fails the test and prints the
  // engine's error text, and &undefined is returned in its place so chained to_int or to_string
  // calls never dereference null.
  static Value* Call(const wchar_t* fn, std::vector<Value*> args) {
    std::string error;
    Value* v = tc::CallPrimitive(fn, std::move(args), &error);
    EXPECT_NE(v, nullptr) << error;
    return v ? v : &undefined;
  }
  // The opposite of Call: it expects the primitive to fail and returns the error text, which stays
  // empty if the call succeeded.
  static std::string Error(const wchar_t* fn, std::vector<Value*> args) {
    std::string error;
    EXPECT_EQ(tc::CallPrimitive(fn, std::move(args), &error), nullptr) << "no error";
    return error;
  }
  // Each call wraps the plant node in a new MAXNode value.
  Value* Plant() const { return new MAXNode(plantNode); }
  // A line of weeds at y = 1 from world x = 11 to 15 (object x 1 to 5).
  int PaintWeeds() {
    // Arguments are the node, the 1-based brush number and the stroke points; the answer is the
    // triangle count.
    return Call(L"wildholdPaintStroke", {Plant(), new Integer(kWeeds), Points({{11, 1, 0}, {13, 1, 0}, {15, 1, 0}})})
        ->to_int();
  }

  INode* ground = nullptr;
  WildholdObj* obj = nullptr;
};

// The message gives the least count even when too many are given. For example, wildholdPaintStroke
// given 7 reports "wanted 3, got 7", though it takes up to 6 arguments.
TEST_F(ScriptFunctions, WrongArgumentCountsGiveTheEnginesErrorWithTheLeastCount) {
  struct Case {
    const wchar_t* fn;
    int given, expected;
  };
  const Case cases[] = {
      {L"wildholdBrushes", 1, 0},      {L"wildholdPaintStroke", 2, 3}, {L"wildholdPaintStroke", 7, 3},
      {L"wildholdVersion", 1, 0},      {L"wildholdErase", 2, 3},       {L"wildholdErase", 5, 3},
      {L"wildholdCount", 1, 2},        {L"wildholdCount", 3, 2},       {L"wildholdBrushSet", 3, 4},
      {L"wildholdBrushSet", 5, 4},     {L"wildholdAutoGrow", 1, 2},    {L"wildholdAutoGrow", 4, 2},
      {L"wildholdInfo", 0, 1},         {L"wildholdInfo", 2, 1},        {L"wildholdAgingInfo", 0, 1},
      {L"wildholdAgingInfo", 2, 1},    {L"wildholdAgeMaterials", 0, 1}, {L"wildholdAgeMaterials", 3, 1},
      {L"wildholdAgeTargets", 0, 1},   {L"wildholdAgeTargets", 2, 1},
  };
  for (const Case& c : cases) {
    // Every argument is the same plant node; only the count is wrong, so the error comes from the
    // count alone.
    const std::vector<Value*> args(static_cast<std::size_t>(c.given), Plant());
    // Narrows the wide name by copying each character, which holds only because these names are
    // ASCII.
    const std::string name(c.fn, c.fn + std::wcslen(c.fn));
    EXPECT_EQ(Error(c.fn, args), "Argument count error: " + name + " wanted " + std::to_string(c.expected) +
                                     ", got " + std::to_string(c.given));
  }
  // Refused calls leave no undo step and paint nothing.
  EXPECT_EQ(theHold.UndoStepCount(), 0);
  EXPECT_TRUE(obj->paintedItems.empty());
}

TEST_F(ScriptFunctions, ArgumentsThatDoNotConvertRaiseTheEnginesErrors) {
  Value* notAnArray = new Point3Value(Point3(11, 1, 0));
  try {
    Value* args[] = {Plant(), new Integer(kWeeds), notAnArray};
    // Called directly rather than through CallPrimitive, so the test can catch the TypeError
    // itself and check the offending value it carries.
    WildholdPaintStroke(args, 3);
    ADD_FAILURE() << "no type error";
  } catch (const TypeError& e) {
    EXPECT_STREQ(e.what(), "Type error: wildholdPaintStroke: points must be an array of point3");
    EXPECT_EQ(e.value, notAnArray);
  }
  struct Case {
    const wchar_t* fn;
    std::vector<Value*> args;
    const char* error;
  };
  // In each case one argument cannot convert, and the message names its type and the wanted type.
  // A Float brush number is refused even though NaN could never be a number anyway.
  const Case cases[] = {
      {L"wildholdCount", {new Integer(3), Name::intern(L"triangles")}, "Unable to convert: Integer to type: MAXNode"},
      {L"wildholdErase", {Plant(), new Point3Value(Point3()), new String(L"1")},
       "Unable to convert: String to type: Float"},
      {L"wildholdPaintStroke", {Plant(), new Integer(kWeeds), Points({{11, 1, 0}}), new Integer(1), &undefined},
       "Unable to convert: undefined to type: Float"},
      {L"wildholdBrushSet", {Plant(), new Float(kNaN), new String(L"Sides"), new Float(4)},
       "Unable to convert: Float to type: Integer"},
  };
  for (const Case& c : cases) EXPECT_EQ(Error(c.fn, c.args), c.error);
  // A non-point element stops the stroke before anything is painted.
  Array* mixed = Points({{11, 1, 0}, {13, 1, 0}});
  // The bad element comes after two valid points, yet nothing may be painted.
  mixed->append(new Integer(4));
  EXPECT_EQ(Error(L"wildholdPaintStroke", {Plant(), new Integer(kWeeds), mixed}),
            "Unable to convert: Integer to type: Point3");
  // A plain integer in place of the array gives the same type error as the direct call above.
  EXPECT_EQ(Error(L"wildholdPaintStroke", {Plant(), new Integer(kWeeds), new Integer(2)}),
            "Type error: wildholdPaintStroke: points must be an array of point3");
  EXPECT_TRUE(obj->paintedItems.empty());
  EXPECT_EQ(theHold.UndoStepCount(), 0);
}

TEST_F(ScriptFunctions, BrushesAndVersion) {
  Value* names = Call(L"wildholdBrushes", {});
  ASSERT_TRUE(names->is_array());
  const auto* array = static_cast<Array*>(names);
  const std::vector<wh::Brush>& builtIn = wh::BuiltInBrushes();
  // One name per built-in brush, in the same order as BuiltInBrushes.
  ASSERT_EQ(array->size(), 14);
  for (int i = 0; i < array->size(); ++i) {
    ASSERT_TRUE((*array)[i]->is_string());
    const std::string& name = builtIn[static_cast<std::size_t>(i)].name;
    EXPECT_EQ(std::wstring((*array)[i]->to_string()), std::wstring(name.begin(), name.end()));
  }
  EXPECT_STREQ(Call(L"wildholdVersion", {})->to_string(), L"1.2.0");
}

TEST_F(ScriptFunctions, NodesWithoutAPlantObjectGetAnswersNotErrors) {
  // Covers a node whose object is not a plant (the ground) and a null node. Each function answers
  // with -1, false or a text instead of raising an error.
  for (INode* node : {ground, static_cast<INode*>(nullptr)}) {
    auto n = [node] { return new MAXNode(node); };
    EXPECT_EQ(Call(L"wildholdPaintStroke", {n(), new Integer(kWeeds), Points({{1, 1, 0}})})->to_int(), -1);
    EXPECT_EQ(Call(L"wildholdErase", {n(), new Point3Value(Point3()), new Float(5)})->to_int(), -1);
    EXPECT_EQ(Call(L"wildholdCount", {n(), Name::intern(L"triangles")})->to_int(), -1);
    EXPECT_EQ(Call(L"wildholdBrushSet", {n(), new Integer(1), new String(L"Sides"), new Float(4)}), &false_value);
    EXPECT_EQ(Call(L"wildholdAutoGrow", {n(), new Integer(1)})->to_int(), -1);
    EXPECT_STREQ(Call(L"wildholdInfo", {n()})->to_string(), L"not a OstluneWildhold");
  }
  EXPECT_EQ(theHold.UndoStepCount(), 0) << "no undo step without a plant object";
  // The plant object answers with its own state line.
  EXPECT_EQ(std::wstring(Call(L"wildholdInfo", {Plant()})->to_string()).rfind(L"targets 0 |", 0), 0u);
}

TEST_F(ScriptFunctions, BrushSetWritesWithinTheRowRangeOrAnswersFalse) {
  using wh::Brush;
  // floatField or intField names the one Brush member the setting should write, and expected is
  // its value after clamping or rounding. When both are null, no brush may change at all.
  struct Case {
    const char* what;
    int brush;
    const wchar_t* setting;
    float value;
    bool written;
    float Brush::* floatField;
    int32_t Brush::* intField;
    float expected;
  };
  const Case cases[] = {
      {"brush 0", 0, L"Sides", 4, false, nullptr, nullptr, 0},
      {"past the list", 15, L"Sides", 4, false, nullptr, nullptr, 0},
      {"the last brush", 14, L"Sides", 4, true, nullptr, &Brush::sides, 4},
      {"a colour label", 1, L"Stem", 0.5f, false, nullptr, nullptr, 0},
      {"a header label", 1, L"Placement", 0.5f, false, nullptr, nullptr, 0},
      {"a float row", 1, L"Grow upright", 0.5f, true, &Brush::upright, nullptr, 0.5f},
      {"a float above its range", 1, L"Height (m)", 500, true, &Brush::height, nullptr, 20},
      {"an int rounds up", 1, L"Per segment", 2.6f, true, nullptr, &Brush::leavesPerSeg, 3},
      {"an int rounds to its minimum", 1, L"Branches", -0.7f, true, nullptr, &Brush::branches, 0},
      {"a header shares an int row's label", 1, L"Branches", 4, true, nullptr, &Brush::branches, 4},
      {"case mismatch", 1, L"plants per metre", 9, false, nullptr, nullptr, 0},
      {"case mismatch of a label", 1, L"SIDES", 4, false, nullptr, nullptr, 0},
      {"repeated Width (m) is the stem's", 2, L"Width (m)", 0.55f, true, &Brush::width, nullptr, 0.5f},
      {"repeated Start is the branches'", 2, L"Start", 0.6f, true, &Brush::branchStart, nullptr, 0.6f},
      {"repeated Angle is the branches'", 2, L"Angle", 70, true, &Brush::branchAngle, nullptr, 70},
      {"repeated Droop is the stem's", 2, L"Droop", 1.5f, true, &Brush::droop, nullptr, 1.5f},
      // Rows are found by their label only: a Brush field's name is no setting.
      {"a float field's name", 2, L"leafStart", 0.7f, false, nullptr, nullptr, 0},
      {"a float field's name whose label another row has first", 2, L"leafWidth", 0.55f, false, nullptr, nullptr, 0},
      {"an int field's name", 2, L"grassBlades", 2, false, nullptr, nullptr, 0},
      {"a one-word label in small letters", 2, L"segments", 5.5f, false, nullptr, nullptr, 0},
      {"a colour field", 2, L"leafR", 0.5f, false, nullptr, nullptr, 0},
      {"the kind", 2, L"kind", 2, false, nullptr, nullptr, 0},
      {"NaN", 3, L"Glow", kNaN, false, nullptr, nullptr, 0},
      {"NaN on an int row", 3, L"Sides", kNaN, false, nullptr, nullptr, 0},
      {"infinity on a float row", 3, L"Glow", kInf, true, &Brush::glow, nullptr, 20},
      {"infinity on an int row", 3, L"Petals", kInf, true, nullptr, &Brush::petals, 40},
      {"minus infinity on an int row", 3, L"Segments", -kInf, true, nullptr, &Brush::segments, 2},
      {"past the int range", 3, L"Levels", 3e9f, true, nullptr, &Brush::levels, 2},
  };
  // Fills obj->brushes so that the copy taken before each call holds all 14 brushes.
  obj->SyncBrushes();
  for (const Case& c : cases) {
    // Out-of-range brush numbers are clamped only to pick a brush to compare (15 becomes index
    // 13). Those cases expect no change, so any brush will do.
    const std::size_t index = static_cast<std::size_t>(std::clamp(c.brush, 1, 14) - 1);
    const std::vector<Brush> before = obj->brushes;
    Brush expected = before[index];
    // Applies the single expected change to a copy, through the member pointer.
    if (c.floatField) expected.*c.floatField = c.expected;
    if (c.intField) expected.*c.intField = static_cast<int32_t>(c.expected);
    Value* answer =
        Call(L"wildholdBrushSet", {Plant(), new Integer(c.brush), new String(c.setting), new Float(c.value)});
    EXPECT_EQ(answer, c.written ? &true_value : &false_value) << c.what;
    ASSERT_EQ(obj->brushes.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) {
      // Each brush is compared through its settings bytes, so a stray write to any field of any
      // brush fails the case.
      uint8_t got[wh::kBrushSettingBytes], want[wh::kBrushSettingBytes];
      wh::BrushSettingsToBytes(obj->brushes[i], got);
      wh::BrushSettingsToBytes(i == index ? expected : before[i], want);
      EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << c.what << ", brush " << i + 1;
    }
  }
  EXPECT_EQ(theHold.UndoStepCount(), 0) << "brush edits are not undoable";
}

// Only the Name triangles asks for triangles. A String "triangles", another name or an integer all
// answer the painted item count.
TEST_F(ScriptFunctions, CountTakesTrianglesOnlyByTheName) {
  EXPECT_EQ(Call(L"wildholdCount", {Plant(), Name::intern(L"triangles")})->to_int(), 0);
  const int triangles = PaintWeeds();
  ASSERT_GT(triangles, 0);
  const int items = static_cast<int>(obj->paintedItems.size());
  ASSERT_GT(items, 0);
  // The two counts must differ, or the test could not tell which one was answered.
  ASSERT_NE(items, triangles);
  EXPECT_EQ(Call(L"wildholdCount", {Plant(), Name::intern(L"triangles")})->to_int(), triangles);
  EXPECT_EQ(Call(L"wildholdCount", {Plant(), new String(L"triangles")})->to_int(), items);
  EXPECT_EQ(Call(L"wildholdCount", {Plant(), Name::intern(L"plants")})->to_int(), items);
  EXPECT_EQ(Call(L"wildholdCount", {Plant(), new Integer(1)})->to_int(), items);
}

TEST_F(ScriptFunctions, ScriptStrokesAreOneUndoStepOrRefused) {
  const int triangles = PaintWeeds();
  ASSERT_GT(triangles, 0);
  EXPECT_EQ(static_cast<std::size_t>(triangles), obj->PaintedTriangleCount());
  ASSERT_EQ(theHold.UndoStepCount(), 1);
  // Index 0 is the newest step.
  EXPECT_EQ(theHold.UndoStepName(0), L"Wildhold Paint (script)");
  // Painted in object space: the node stands at x = 10.
  for (const PaintedItem& item : obj->paintedItems) {
    EXPECT_GE(item.position[0], 0.5f);
    EXPECT_LE(item.position[0], 5.5f);
  }
  // Undo removes the whole stroke at once, and redo brings back the same triangle count.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_TRUE(obj->paintedItems.empty());
  EXPECT_EQ(obj->PaintedTriangleCount(), 0u);
  ASSERT_TRUE(theHold.Redo());
  EXPECT_EQ(obj->PaintedTriangleCount(), static_cast<std::size_t>(triangles));

  // Numbers a stroke cannot be painted with: -1, nothing painted, no step.
  const std::size_t items = obj->paintedItems.size();
  // Refused in turn: an empty point array, NaN as the fourth argument, infinity as the fifth, 0 as
  // the sixth, and a point with a NaN coordinate.
  const std::vector<std::vector<Value*>> refused = {
      {Plant(), new Integer(kWeeds), new Array()},
      {Plant(), new Integer(kWeeds), Points({{11, 1, 0}, {12, 1, 0}}), new Float(kNaN)},
      {Plant(), new Integer(kWeeds), Points({{11, 1, 0}, {12, 1, 0}}), new Float(1), new Float(kInf)},
      {Plant(), new Integer(kWeeds), Points({{11, 1, 0}, {12, 1, 0}}), new Float(1), new Float(1), new Integer(0)},
      {Plant(), new Integer(kWeeds), Points({{11, 1, 0}, {kNaN, 1.0f, 0.0f}})},
  };
  for (const auto& args : refused) EXPECT_EQ(Call(L"wildholdPaintStroke", args)->to_int(), -1);
  EXPECT_EQ(obj->paintedItems.size(), items);
  // Only the first stroke's step remains.
  EXPECT_EQ(theHold.UndoStepCount(), 1);
}

TEST_F(ScriptFunctions, EraseIsOneUndoStepInObjectSpaceEvenWhenNothingGoes) {
  const int painted = PaintWeeds();
  ASSERT_GT(painted, 0);
  const std::size_t items = obj->paintedItems.size();

  // Far from every plant: nothing goes, and still one step.
  EXPECT_EQ(Call(L"wildholdErase", {Plant(), new Point3Value(Point3(-50, -50, 0)), new Float(1)})->to_int(), painted);
  EXPECT_EQ(obj->paintedItems.size(), items);
  ASSERT_EQ(theHold.UndoStepCount(), 2);
  EXPECT_EQ(theHold.UndoStepName(0), L"Wildhold Erase (script)");

  // World (13, 1) is object (3, 1): plants within 1 of it go, the others stay.
  const int left = Call(L"wildholdErase", {Plant(), new Point3Value(Point3(13, 1, 0)), new Float(1)})->to_int();
  EXPECT_LT(obj->paintedItems.size(), items);
  EXPECT_EQ(static_cast<std::size_t>(left), obj->PaintedTriangleCount());
  for (const PaintedItem& item : obj->paintedItems)
    EXPECT_GT(std::hypot(item.position[0] - 3.0f, item.position[1] - 1.0f, item.position[2]), 1.0f);
  // Strength 0 removes nothing.
  EXPECT_EQ(Call(L"wildholdErase", {Plant(), new Point3Value(Point3(11, 1, 0)), new Float(1), new Float(0)})->to_int(),
            left);
  // Two undos revert the strength-0 erase and the radius erase, which brings back every item and
  // the painted triangle count.
  ASSERT_EQ(theHold.UndoStepCount(), 4);
  ASSERT_TRUE(theHold.Undo());
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(obj->paintedItems.size(), items);
  EXPECT_EQ(obj->PaintedTriangleCount(), static_cast<std::size_t>(painted));
}

TEST_F(ScriptFunctions, EraseWithANaNRadiusCutsNoVine) {
  // An ivy stroke makes one item holding all three stroke points.
  ASSERT_GE(Call(L"wildholdPaintStroke", {Plant(), new Integer(kIvy), Points({{11, 1, 0}, {12, 1, 0}, {13, 1, 0}})})
                ->to_int(),
            0);
  ASSERT_EQ(obj->paintedItems.size(), 1u);
  ASSERT_EQ(obj->paintedItems[0].points.size(), 3u);
  const std::size_t triangles = obj->PaintedTriangleCount();
  // A NaN radius or a NaN centre erases nothing. The answer stays the full count, and the vine
  // keeps all three points.
  EXPECT_EQ(Call(L"wildholdErase", {Plant(), new Point3Value(Point3(12, 1, 0)), new Float(kNaN)})->to_int(),
            static_cast<int>(triangles));
  EXPECT_EQ(Call(L"wildholdErase", {Plant(), new Point3Value(Point3(kNaN, 1.0f, 0.0f)), new Float(5)})->to_int(),
            static_cast<int>(triangles));
  ASSERT_EQ(obj->paintedItems.size(), 1u);
  EXPECT_EQ(obj->paintedItems[0].points.size(), 3u);
}

TEST_F(ScriptFunctions, AutoGrowCountsPresetsFromCustom) {
  INode* city = AddGround(true);
  INode* target = city;
  // The city ground becomes a target, so auto-grow has geometry to grow on.
  obj->pblock2->Append(pb_targets, 1, &target);
  obj->pblock2->SetValue(pb_preset, 0, 2);

  // Script presets count from 1 as Custom, so 1 keeps the object's preset 2. The answer is the
  // grown plus painted triangle count, and one plan run is counted.
  const int first = Call(L"wildholdAutoGrow", {Plant(), new Integer(1)})->to_int();
  EXPECT_EQ(first, static_cast<int>(obj->GrownTriangleCount() + obj->PaintedTriangleCount()));
  EXPECT_EQ(obj->pblock2->GetInt(pb_preset), 2) << "1 is Custom: the object's own preset stays";
  EXPECT_EQ(obj->pblock2->GetInt(pb_timeMode), 0);
  EXPECT_EQ(DriverCounts().plans, 1);

  // Script number 4 maps to object preset 3. The year argument sets the time mode to 1 and freezes
  // growth at year 12.
  const int jungle = Call(L"wildholdAutoGrow", {Plant(), new Integer(4), new Float(12.0f)})->to_int();
  EXPECT_EQ(obj->pblock2->GetInt(pb_preset), 3) << "4 is Overgrown jungle";
  EXPECT_EQ(obj->pblock2->GetInt(pb_timeMode), 1);
  EXPECT_FLOAT_EQ(obj->pblock2->GetFloat(pb_frozenYear), 12.0f);
  EXPECT_FLOAT_EQ(obj->grownYear, 12.0f);
  EXPECT_GT(jungle, 0);
  EXPECT_EQ(jungle, static_cast<int>(obj->GrownTriangleCount() + obj->PaintedTriangleCount()));
  EXPECT_EQ(DriverCounts().plans, 2);

  // The lowest int is below Custom too.
  Call(L"wildholdAutoGrow", {Plant(), new Integer(std::numeric_limits<int>::min())});
  EXPECT_EQ(obj->pblock2->GetInt(pb_preset), 3);
  EXPECT_EQ(theHold.UndoStepCount(), 0);
}

}  // namespace
