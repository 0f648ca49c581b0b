/*
 * Checks the plant object's parameter block definition against two tables written in block order.
 * The first holds each parameter's type, default, range, flags, rollout and accessor; the second
 * holds how its control looks in the rollouts. Every test reads the definition by index, so the
 * tables must list the parameters in exactly the block's order, not sorted by id. Further tests
 * check the five rollouts, which stages the accessor marks per parameter, and how the target list
 * handles the object's own node. Each test resets the simulated host before and after it runs.
 */
#include "plants/wildhold_accessor.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tc = simhost::testcontrol;

namespace {

// Selects how a row's type, default and range are checked in the switch of the first test.
enum Kind { F, I, B, N };  // float, int, bool, node list

// One row of the parameter table. The default and the range are stored as doubles so that float
// and int rows share one layout, and they are cast to the row's type before comparison; maxPoints'
// top of 60000000 still fits an int.
struct Expected {
  ParamID id;
  const wchar_t* name;
  Kind kind;
  bool anim;
  double def, lo, hi;
  int map;
  int ctrl;   // first control id, 0 without a control
  float step; // spinner scale, 0 for other controls
  // True when the definition's accessor is WildholdAccessor. It is false for logoSize and the
  // three brush rows, so writing those parameters marks no stage.
  bool accessor;
};

// The block as the plant object's users rely on it, in block order.
const std::vector<Expected> kTable = {
    {0, L"targets", N, false, 0, 0, 0, 0, 1001, 0, true},
    {1, L"years", F, true, 20.0, 0, 50, 0, 1004, 0.5f, true},
    {2, L"show", I, false, 6, 0, 6, 0, 1006, 0, true},
    {3, L"pointsPerSqMetre", F, false, 1.0, 0.001, 100, 0, 1007, 0.05f, true},
    {4, L"maxPoints", I, false, 4000000, 1000, 60000000, 0, 1009, 10000, true},
    {5, L"units", I, false, 0, 0, 2, 0, 1013, 0, true},
    {6, L"logoSize", F, false, 1.0, 0.01, 100000, 0, 1014, 0.1f, false},
    {8, L"brush", I, false, 0, 0, 1000, 0, 0, 0, false},
    {9, L"brushSize", F, false, 1.0, 0.05, 20, 0, 0, 0, false},
    {10, L"brushDensity", F, false, 1.0, 0.05, 20, 0, 0, 0, false},
    {30, L"timeMode", I, false, 0, 0, 1, 1, 2001, 0, true},
    {31, L"startFrame", I, false, 0, -100000, 100000, 1, 2002, 1, true},
    {32, L"endFrame", I, false, 300, -100000, 100000, 1, 2004, 1, true},
    {33, L"yearsAtStart", F, true, 0.0, 0, 200, 1, 2006, 0.5f, true},
    {34, L"yearsAtEnd", F, true, 50.0, 0.5, 200, 1, 2008, 0.5f, true},
    {35, L"frozenYear", F, true, 20.0, 0, 200, 1, 2010, 0.5f, true},
    {36, L"pace", F, true, 1.0, 0.1, 5, 1, 2012, 0.05f, true},
    {37, L"seed", I, false, 7, 0, 99999, 1, 2014, 1, true},
    {52, L"preset", I, false, 1, 0, 7, 2, 2019, 0, true},
    {40, L"weeds", F, true, 1.0, 0, 3, 2, 2020, 0.05f, true},
    {41, L"grass", F, true, 1.0, 0, 3, 2, 2022, 0.05f, true},
    {42, L"meadow", F, true, 1.0, 0, 3, 2, 2024, 0.05f, true},
    {45, L"moss", F, true, 1.0, 0, 3, 2, 2026, 0.05f, true},
    {43, L"ivyClimb", F, true, 1.0, 0, 3, 2, 2028, 0.05f, true},
    {44, L"ivyCurtains", F, true, 1.0, 0, 3, 2, 2030, 0.05f, true},
    {46, L"balconies", F, true, 1.0, 0, 3, 2, 2032, 0.05f, true},
    {47, L"shrubs", F, true, 1.0, 0, 3, 2, 2034, 0.05f, true},
    {48, L"trees", F, true, 1.0, 0, 3, 2, 2036, 0.05f, true},
    {49, L"onCars", F, true, 1.0, 0, 3, 2, 2038, 0.05f, true},
    {50, L"plantSize", F, true, 1.0, 0.2, 4, 2, 2040, 0.05f, true},
    {20, L"areaRadius", F, false, 150.0, 0, 100000, 2, 2042, 5, true},
    {21, L"areaFalloff", F, false, 0.5, 0, 5, 2, 2044, 0.05f, true},
    {51, L"budget", F, false, 25.0, 1, 300, 2, 2046, 1, true},
    {60, L"wind", B, false, 1, 0, 1, 3, 2048, 0, true},
    {61, L"windSpeed", F, true, 6.0, 0, 40, 3, 2049, 0.1f, true},
    {62, L"windDirection", F, true, 45.0, -360, 360, 3, 2051, 1, true},
    {63, L"gusts", F, true, 0.4, 0, 1, 3, 2053, 0.01f, true},
    {64, L"turbulence", F, true, 0.3, 0, 1, 3, 2055, 0.01f, true},
    {65, L"trunkSway", F, true, 1.0, 0, 3, 3, 2057, 0.01f, true},
    {66, L"branchSway", F, true, 1.0, 0, 3, 3, 2059, 0.01f, true},
    {67, L"leafFlutter", F, true, 1.0, 0, 3, 3, 2061, 0.01f, true},
    {68, L"windFrequency", F, true, 1.0, 0.1, 5, 3, 2063, 0.01f, true},
    {7, L"plantDisplay", I, false, 3, 0, 3, 4, 2065, 0, true},
    {70, L"viewportBudget", F, false, 4.0, 0.1, 100, 4, 2066, 0.1f, true},
    {71, L"cloudPoints", F, false, 12.0, 0.1, 60, 4, 2068, 0.1f, true},
    {72, L"cloudPointSize", F, false, 1.0, 1, 4, 4, 2070, 0.1f, true},
    {73, L"cloudShadows", B, false, 1, 0, 1, 4, 2072, 0, true},
    {74, L"cloudBrightness", F, false, 1.0, 0.1, 4, 4, 2073, 0.05f, true},
};

// The order of this enum indexes the kinds array in the control test. Spin and ISpin both map to a
// spinner and are told apart by editType.
enum UiKind { None, Spin, ISpin, Combo, Check, List };

// One row of the control table. Unused control ids are 0, and items is empty for controls other
// than combo boxes.
struct ExpectedControl {
  ParamID id;
  UiKind kind;
  int ids[3];  // edit+spinner, combo, check box, list+add+remove
  const wchar_t* label;
  std::vector<std::wstring> items;
};

// Every parameter's control as the rollouts show it, in block order.
const std::vector<ExpectedControl> kControls = {
    {0, List, 1001, 1002, 1003, L"Objects to age (OstluneCity or any mesh)", {}},
    {1, Spin, 1004, 1005, 0, L"Years abandoned", {}},
    {2, Combo, 1006, 0, 0, L"Show", {L"Nothing", L"Sky view", L"Rain", L"Sun", L"Streaks", L"Sheltered", L"Aging preview"}},
    {3, Spin, 1007, 1008, 0, L"Points / m2", {}},
    {4, ISpin, 1009, 1010, 0, L"Max points", {}},
    {5, Combo, 1013, 0, 0, L"Units", {L"Auto", L"1 unit = 1 m", L"System units"}},
    {6, Spin, 1014, 1015, 0, L"Logo size", {}},
    {8, None, 0, 0, 0, L"", {}},
    {9, None, 0, 0, 0, L"", {}},
    {10, None, 0, 0, 0, L"", {}},
    {30, Combo, 2001, 0, 0, L"Mode", {L"Grow with timeline", L"Frozen at a year"}},
    {31, ISpin, 2002, 2003, 0, L"Start frame", {}},
    {32, ISpin, 2004, 2005, 0, L"End frame", {}},
    {33, Spin, 2006, 2007, 0, L"Years at start", {}},
    {34, Spin, 2008, 2009, 0, L"Years at end", {}},
    {35, Spin, 2010, 2011, 0, L"Frozen year", {}},
    {36, Spin, 2012, 2013, 0, L"Pace", {}},
    {37, ISpin, 2014, 2015, 0, L"Seed", {}},
    {52, Combo, 2019, 0, 0, L"Story", {L"Custom", L"I Am Legend", L"The Last of Us", L"Overgrown jungle", L"Dry wasteland", L"Autumn decay", L"Lived-in (few years)", L"Neglected"}},
    {40, Spin, 2020, 2021, 0, L"Weeds in cracks", {}},
    {41, Spin, 2022, 2023, 0, L"Grass", {}},
    {42, Spin, 2024, 2025, 0, L"Tall grass", {}},
    {45, Spin, 2026, 2027, 0, L"Moss", {}},
    {43, Spin, 2028, 2029, 0, L"Climbing ivy", {}},
    {44, Spin, 2030, 2031, 0, L"Hanging ivy", {}},
    {46, Spin, 2032, 2033, 0, L"Balconies", {}},
    {47, Spin, 2034, 2035, 0, L"Shrubs", {}},
    {48, Spin, 2036, 2037, 0, L"Trees", {}},
    {49, Spin, 2038, 2039, 0, L"On / around cars", {}},
    {50, Spin, 2040, 2041, 0, L"Plant size", {}},
    {20, Spin, 2042, 2043, 0, L"Area radius (m)", {}},
    {21, Spin, 2044, 2045, 0, L"Area falloff", {}},
    {51, Spin, 2046, 2047, 0, L"Budget (M tris)", {}},
    {60, Check, 2048, 0, 0, L"Wind on", {}},
    {61, Spin, 2049, 2050, 0, L"Speed (m/s)", {}},
    {62, Spin, 2051, 2052, 0, L"Direction (deg)", {}},
    {63, Spin, 2053, 2054, 0, L"Gusts", {}},
    {64, Spin, 2055, 2056, 0, L"Turbulence", {}},
    {65, Spin, 2057, 2058, 0, L"Trunk sway", {}},
    {66, Spin, 2059, 2060, 0, L"Branch sway", {}},
    {67, Spin, 2061, 2062, 0, L"Leaf flutter", {}},
    {68, Spin, 2063, 2064, 0, L"Frequency", {}},
    {7, Combo, 2065, 0, 0, L"Plants", {L"Mesh, always", L"Cloud, always", L"Hidden", L"Mesh painting, cloud"}},
    {70, Spin, 2066, 2067, 0, L"Max shown (M tris)", {}},
    {71, Spin, 2068, 2069, 0, L"Points (M)", {}},
    {72, Spin, 2070, 2071, 0, L"Point size", {}},
    {73, Check, 2072, 0, 0, L"Building shadows", {}},
    {74, Spin, 2073, 2074, 0, L"Brightness", {}},
};

// Clearing the host on both sides of every test means no object or node from another test is
// present.
class WildholdParamsTest : public ::testing::Test {
protected:
  void SetUp() override { tc::ResetAll(); }
  void TearDown() override { tc::ResetAll(); }
};

}  // namespace

// The definition must hold 48 parameters, and row i of kTable is compared with definition index i.
// Float rows are written one past each end of their range and must read back clamped:
// pointsPerSqMetre given 101 reads 100, and given 0.001 - 1 reads 0.001.
TEST_F(WildholdParamsTest, EveryParameterHasItsDefaultRangeFlagsAndControl) {
  ASSERT_EQ(kTable.size(), 48u);
  const ParamBlockDesc2& desc = OstluneWildholdParams;
  EXPECT_EQ(desc.ID, 0);
  EXPECT_EQ(desc.int_name, L"OstluneWildholdParams");
  EXPECT_EQ(desc.cd, &WildholdObjClassDesc);
  EXPECT_EQ(desc.ref_no, 0);
  EXPECT_TRUE(desc.flags & P_AUTO_CONSTRUCT);
  EXPECT_TRUE(desc.flags & P_AUTO_UI);
  ASSERT_EQ(desc.Count(), 48);

  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  ASSERT_NE(obj, nullptr);
  IParamBlock2* pb = obj->pblock2;
  for (int i = 0; i < 48; ++i) {
    const Expected& e = kTable[static_cast<std::size_t>(i)];
    const ParamDef& d = desc.GetParamDefByIndex(i);
    SCOPED_TRACE(testing::Message() << "parameter " << e.id);
    EXPECT_EQ(d.ID, e.id);
    EXPECT_EQ(pb->IndextoID(i), e.id);
    EXPECT_EQ(d.int_name, e.name);
    EXPECT_EQ((d.flags & P_ANIMATABLE) != 0, e.anim);
    // The comparison is by address, so only this exact accessor object counts.
    EXPECT_EQ(d.accessor == &WildholdAccessor, e.accessor);
    EXPECT_EQ(d.ui.map, e.map);
    EXPECT_EQ(d.ui.ctrlIds[0], e.ctrl);
    EXPECT_FLOAT_EQ(d.ui.scale, e.step);
    switch (e.kind) {
      case F:
        EXPECT_EQ(d.type, TYPE_FLOAT);
        EXPECT_FLOAT_EQ(pb->GetFloat(e.id), static_cast<float>(e.def));
        EXPECT_FLOAT_EQ(d.range_low.f, static_cast<float>(e.lo));
        EXPECT_FLOAT_EQ(d.range_high.f, static_cast<float>(e.hi));
        pb->SetValue(e.id, 0, static_cast<float>(e.hi) + 1.0f);
        EXPECT_FLOAT_EQ(pb->GetFloat(e.id), static_cast<float>(e.hi));
        pb->SetValue(e.id, 0, static_cast<float>(e.lo) - 1.0f);
        EXPECT_FLOAT_EQ(pb->GetFloat(e.id), static_cast<float>(e.lo));
        break;
      case I:
        EXPECT_EQ(d.type, TYPE_INT);
        EXPECT_EQ(pb->GetInt(e.id), static_cast<int>(e.def));
        EXPECT_EQ(d.range_low.i, static_cast<int>(e.lo));
        EXPECT_EQ(d.range_high.i, static_cast<int>(e.hi));
        pb->SetValue(e.id, 0, static_cast<int>(e.hi));
        EXPECT_EQ(pb->GetInt(e.id), static_cast<int>(e.hi));
        // An int one past the top is clamped: maxPoints given 60000001 reads 60000000.
        pb->SetValue(e.id, 0, static_cast<int>(e.hi) + 1);
        EXPECT_EQ(pb->GetInt(e.id), static_cast<int>(e.hi));
        pb->SetValue(e.id, 0, static_cast<int>(e.lo));
        EXPECT_EQ(pb->GetInt(e.id), static_cast<int>(e.lo));
        break;
      case B:
        EXPECT_EQ(d.type, TYPE_BOOL);
        // Both bool rows, wind and cloudShadows, default to on.
        EXPECT_EQ(pb->GetInt(e.id), 1);
        break;
      case N:
        EXPECT_EQ(d.type, TYPE_INODE_TAB);
        EXPECT_EQ(pb->Count(e.id), 0);
        break;
    }
  }
  obj->DeleteThis();
}

// Row i of kControls describes the control of definition index i. The ASSERT on the id stops a row
// before its control is compared with the wrong parameter.
TEST_F(WildholdParamsTest, EveryControlHasItsKindIdsLabelAndItems) {
  ASSERT_EQ(kControls.size(), 48u);
  for (int i = 0; i < 48; ++i) {
    const ExpectedControl& e = kControls[static_cast<std::size_t>(i)];
    const ParamUI& ui = OstluneWildholdParams.GetParamDefByIndex(i).ui;
    SCOPED_TRACE(testing::Message() << "parameter " << e.id);
    ASSERT_EQ(OstluneWildholdParams.GetParamDefByIndex(i).ID, e.id);
    const ControlType2 kinds[] = {TYPE_NONE, TYPE_SPINNER, TYPE_SPINNER, TYPE_INT_COMBOBOX, TYPE_SINGLECHECKBOX,
                                  TYPE_NODELISTBOX};
    EXPECT_EQ(ui.kind, kinds[e.kind]);
    if (e.kind == Spin || e.kind == ISpin) {
      EXPECT_EQ(ui.editType, e.kind == ISpin ? EDITTYPE_INT : EDITTYPE_FLOAT);
    }
    // All three slots are compared, so a stray id in an unused slot also fails.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ui.ctrlIds[k], e.ids[k]) << "control " << k;
    EXPECT_EQ(ui.label, e.label);
    EXPECT_EQ(ui.items, e.items);
  }
}

// There must be five rollouts, each at the map index equal to its position, with its dialog id,
// title and size as listed.
TEST_F(WildholdParamsTest, RolloutsAndDropDownItems) {
  const auto& rollouts = OstluneWildholdParams.Rollouts();
  ASSERT_EQ(rollouts.size(), 5u);
  const struct {
    int dialog;
    const wchar_t* title;
    int w, h;
  } expected[] = {{101, L"OstluneWildhold", 108, 240}, {401, L"Time", 108, 174}, {402, L"Nature", 108, 276},
                  {403, L"Wind", 108, 153}, {404, L"Display", 108, 114}};
  for (int m = 0; m < 5; ++m) {
    EXPECT_EQ(rollouts[static_cast<std::size_t>(m)].map, m);
    EXPECT_EQ(rollouts[static_cast<std::size_t>(m)].dialogId, expected[m].dialog);
    EXPECT_EQ(rollouts[static_cast<std::size_t>(m)].title, expected[m].title);
    EXPECT_EQ(rollouts[static_cast<std::size_t>(m)].width, expected[m].w);
    EXPECT_EQ(rollouts[static_cast<std::size_t>(m)].height, expected[m].h);
  }
  // The test looks the preset up by id and checks the result for null before reading its items.
  const ParamDef* preset = OstluneWildholdParams.FindParam(pb_preset);
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(preset->ui.items, (std::vector<std::wstring>{L"Custom", L"I Am Legend", L"The Last of Us",
                                                          L"Overgrown jungle", L"Dry wasteland", L"Autumn decay",
                                                          L"Lived-in (few years)", L"Neglected"}));
  EXPECT_EQ(OstluneWildholdParams.FindParam(pb_plantDisplay)->ui.items.size(), 4u);
  EXPECT_EQ(OstluneWildholdParams.FindParam(pb_show)->ui.items.back(), L"Aging preview");
  EXPECT_EQ(OstluneWildholdParams.FindParam(pb_units)->ui.items[1], L"1 unit = 1 m");
  EXPECT_EQ(OstluneWildholdParams.FindParam(pb_timeMode)->ui.items[1], L"Frozen at a year");
}

// Before each case, clear zeroes every flag and sets grownYear to 5. Float parameters are then
// written as 2.0 and the others as 1. The logoSize row expects nothing marked and grownYear still
// 5, since that parameter has no accessor.
TEST_F(WildholdParamsTest, AccessorMarksTheStagesAChangeMakesStale) {
  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  IParamBlock2* pb = obj->pblock2;
  auto clear = [&] {
    obj->measureDirty = obj->planDirty = obj->presetPending = obj->displayDirty = 0;
    obj->grownYear = 5.0f;
  };
  struct Case {
    ParamID id;
    int measure, plan, preset, display;
    float grown;
  };
  const Case cases[] = {{pb_maxPoints, 1, 1, 0, 1, -1}, {pb_trees, 0, 1, 0, 1, -1}, {pb_preset, 0, 1, 1, 1, -1},
                        {pb_seed, 0, 1, 0, 1, -1},      {pb_timeMode, 0, 0, 0, 1, -1}, {pb_windSpeed, 0, 0, 0, 1, -1},
                        {pb_logoSize, 0, 0, 0, 0, 5}};
  for (const Case& c : cases) {
    clear();
    if (pb->GetParameterType(c.id) == TYPE_FLOAT) pb->SetValue(c.id, 0, 2.0f);
    else pb->SetValue(c.id, 0, 1);
    EXPECT_EQ(obj->measureDirty, c.measure) << c.id;
    EXPECT_EQ(obj->planDirty, c.plan) << c.id;
    EXPECT_EQ(obj->presetPending, c.preset) << c.id;
    EXPECT_EQ(obj->displayDirty, c.display) << c.id;
    EXPECT_EQ(obj->grownYear, c.grown) << c.id;
  }
  obj->DeleteThis();
}

// Appending the object's own node leaves a null entry in slot 0, while the node with no object is
// stored in slot 1. Deleting the null slot moves that node to index 0.
TEST_F(WildholdParamsTest, TheObjectsOwnNodeIsRefusedAsATargetWithoutTakingASlot) {
  Interface* ip = GetCOREInterface();
  auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
  INode* own = ip->CreateObjectNode(obj);
  INode* city = ip->CreateObjectNode(nullptr, L"City");
  IParamBlock2* pb = obj->pblock2;
  pb->Append(pb_targets, 1, &own);  // would close a reference loop
  pb->Append(pb_targets, 1, &city);
  ASSERT_EQ(pb->Count(pb_targets), 2);
  EXPECT_EQ(pb->GetINode(pb_targets, 0, 0), nullptr);
  EXPECT_EQ(pb->GetINode(pb_targets, 0, 1), city);
  pb->Delete(pb_targets, 0, 1);
  EXPECT_EQ(pb->GetINode(pb_targets, 0, 0), city);
}
