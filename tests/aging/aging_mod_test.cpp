// The aging modifier as a host class: descriptor, block and rollout, clone, the
// validity of its output, which node it follows, and the rollout's button.
#include "aging_scene.h"

#include "platform/host/params/param_map.h"
#include "platform/win/win_dialog_template.h"

#include <cmath>

using namespace aging_test;

namespace {

class AgingModTest : public AgingScene {};

// Create(TRUE) must hand back a modifier whose identity, single reference, sub-anim and block all
// line up, and whose cached state starts empty: hash 0, one unit per metre and the placeholder
// status.
TEST_F(AgingModTest, DescriptorBuildsAModifierWithItsBlock) {
  ClassDesc* cd = GetAgingDesc();
  ASSERT_EQ(cd, &AgingDesc);
  auto* mod = static_cast<WildholdAgingMod*>(cd->Create(TRUE));
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(mod->ClassID(), Class_ID(0x5E2C1B02, 0x2B8E04D6));
  EXPECT_EQ(mod->SuperClassID(), OSM_CLASS_ID);
  MSTR name;
  mod->GetClassName(name);
  EXPECT_EQ(name, L"OstluneWildhold Aging");
  EXPECT_STREQ(mod->GetObjectName(), L"OstluneWildhold Aging");
  EXPECT_EQ(mod->SubAnimName(0), L"Parameters");
  EXPECT_EQ(mod->ChannelsUsed(), 0x87u);
  EXPECT_EQ(mod->ChannelsChanged(), 0x87u);
  EXPECT_EQ(mod->InputType(), triObjectClassID);
  ASSERT_NE(mod->pblock, nullptr);
  EXPECT_EQ(mod->GetReference(0), mod->pblock);
  EXPECT_EQ(mod->SubAnim(0), mod->pblock);
  EXPECT_EQ(mod->GetParamBlockByID(0), mod->pblock);
  // Only one block exists, so any other block ID yields null rather than a fallback.
  EXPECT_EQ(mod->GetParamBlockByID(1), nullptr);
  EXPECT_EQ(mod->status, L"Put this on a OstluneCity (or any mesh).");
  EXPECT_EQ(mod->meshHash, 0u);
  EXPECT_EQ(mod->unitsPerMetre, 1.0f);
  mod->DeleteThis();
}

// Name, type, animatable, default, range (lo > hi: none) and first control.
struct ParamRow {
  ParamID id;
  const wchar_t* name;
  ParamType2 type;
  bool animatable;
  // A row with lo greater than hi has no range, and the loop below then skips the clamp checks;
  // every float row keeps lo at or below hi, so each float is clamp-tested.
  float def, lo, hi;
  // followHandle has no control, so its first control ID is expected to be 0.
  int control;
};

// Row i is matched against the block's i-th ID, so the table order must follow the block's
// declaration order; reordering either side fails the test.
TEST_F(AgingModTest, TheNineteenParameters) {
  const ParamRow rows[] = {
      {ag_years, L"years", TYPE_FLOAT, true, 20.0f, 0, 200, 1501},
      {ag_follow, L"follow", TYPE_INODE, false, 0, 1, 0, 1503},
      {ag_pace, L"pace", TYPE_FLOAT, true, 1.0f, 0.1f, 5, 1504},
      {ag_grime, L"grime", TYPE_FLOAT, true, 1.0f, 0, 3, 1506},
      {ag_streaks, L"streaks", TYPE_FLOAT, true, 1.0f, 0, 3, 1508},
      {ag_moss, L"moss", TYPE_FLOAT, true, 1.0f, 0, 3, 1510},
      {ag_wet, L"wet", TYPE_FLOAT, true, 1.0f, 0, 3, 1512},
      {ag_mapChannel, L"mapChannel", TYPE_INT, false, 0, 0, 99, 1514},
      {ag_breakGlass, L"breakGlass", TYPE_BOOL, false, 1, 1, 0, 1516},
      {ag_breakage, L"breakage", TYPE_FLOAT, true, 1.0f, 0, 3, 1517},
      {ag_gone, L"gone", TYPE_FLOAT, false, 0.4f, 0, 1, 1519},
      {ag_boarded, L"boarded", TYPE_FLOAT, false, 0.25f, 0, 1, 1521},
      {ag_seed, L"seed", TYPE_INT, false, 11, 0, 99999, 1523},
      {ag_grimeOn, L"grimeOn", TYPE_BOOL, false, 1, 1, 0, 1527},
      {ag_ruinEvery, L"ruinEvery", TYPE_INT, false, 3, 0, 50, 1528},
      {ag_towerHeight, L"towerHeight", TYPE_FLOAT, false, 40.0f, 5, 1000, 1530},
      {ag_collapse, L"collapse", TYPE_FLOAT, true, 1.0f, 0, 2, 1532},
      {ag_rubble, L"rubble", TYPE_FLOAT, false, 1.0f, 0, 3, 1534},
      {ag_followHandle, L"followHandle", TYPE_INT, false, 0, 1, 0, 0},
  };
  WildholdAgingMod* mod = NewModifier();
  IParamBlock2* pb = mod->pblock;
  ASSERT_EQ(pb->NumParams(), 19);
  for (int i = 0; i < 19; ++i) {
    const ParamRow& r = rows[i];
    SCOPED_TRACE(testing::Message() << "parameter " << r.id);
    EXPECT_EQ(pb->IndextoID(i), r.id);
    const ParamDef& d = pb->GetParamDef(r.id);
    EXPECT_EQ(d.int_name, r.name);
    EXPECT_EQ(d.type, r.type);
    EXPECT_EQ((d.flags & P_ANIMATABLE) != 0, r.animatable);
    EXPECT_EQ(d.ui.ctrlIds[0], r.control);
    // The node parameter has no numeric default or range: the test checks only its pick-button UI
    // and prompt, and that it starts empty.
    if (r.type == TYPE_INODE) {
      EXPECT_EQ(d.ui.kind, TYPE_PICKNODEBUTTON);
      EXPECT_EQ(d.ui.prompt, L"Pick the OstluneWildhold object whose years these buildings follow");
      EXPECT_EQ(pb->GetINode(r.id), nullptr);
      continue;
    }
    if (r.type == TYPE_FLOAT) {
      EXPECT_FLOAT_EQ(pb->GetFloat(r.id), r.def);
      // Out-of-range writes clamp to the row's bounds; for years, 1e6 reads back 200 and -1e6
      // reads back 0.
      pb->SetValue(r.id, 0, 1e6f);
      EXPECT_FLOAT_EQ(pb->GetFloat(r.id), r.hi);
      pb->SetValue(r.id, 0, -1e6f);
      EXPECT_FLOAT_EQ(pb->GetFloat(r.id), r.lo);
    } else {
      // Int and bool defaults come from the float column truncated, e.g. seed 11.0 becomes 11.
      EXPECT_EQ(pb->GetInt(r.id), static_cast<int>(r.def));
      // Bools carry lo greater than hi, so only real int ranges are clamp-tested: mapChannel set
      // to 1000000 reads 99, and -5 reads 0.
      if (r.lo <= r.hi) {
        pb->SetValue(r.id, 0, 1000000);
        EXPECT_EQ(pb->GetInt(r.id), static_cast<int>(r.hi));
        pb->SetValue(r.id, 0, -5);
        EXPECT_EQ(pb->GetInt(r.id), static_cast<int>(r.lo));
      }
    }
  }
  mod->DeleteThis();
}

TEST_F(AgingModTest, RolloutShowsTheStatusAndEditsTheBlock) {
  INode* house = AddHouse();
  WildholdAgingMod* mod = AddModifier(house);
  mod->BeginEditParams(ip(), 0, nullptr);
  // The param map lives on the descriptor only between BeginEditParams and EndEditParams, and the
  // dialog proc is bound to the edited modifier in that span.
  IParamMap2* map = AgingDesc.GetParamMap(kAgingParamsId, 0);
  ASSERT_NE(map, nullptr);
  HWND hwnd = map->GetHWnd();
  EXPECT_EQ(simwin::DialogResourceId(hwnd), IDD_AGING);
  EXPECT_EQ(simwin::testcontrol::ItemText(hwnd, IDC_AGING_STATUS), L"Put this on a OstluneCity (or any mesh).");
  EXPECT_EQ(simwin::testcontrol::ItemText(hwnd, IDC_APPLY_AGED_MATERIALS), L"APPLY AGED MATERIALS");
  EXPECT_EQ(AgingDlgProc.mod, mod);
  // Control 1501 is years' control per the table, so typing writes the block at once; 1516 is
  // breakGlass, whose click flips its default 1 to 0.
  simwin::testcontrol::TypeText(hwnd, 1501, L"55");
  EXPECT_FLOAT_EQ(mod->pblock->GetFloat(ag_years), 55.0f);
  simwin::testcontrol::ClickButton(hwnd, 1516);
  EXPECT_EQ(mod->pblock->GetInt(ag_breakGlass), 0);
  // An evaluation while the rollout is open shows its status at once.
  Eval(house);
  EXPECT_EQ(simwin::testcontrol::ItemText(hwnd, IDC_AGING_STATUS), mod->status);
  EXPECT_NE(mod->status.find(L"Year 55.0."), std::wstring::npos);
  mod->EndEditParams(ip(), 0, nullptr);
  // Ending the edit must both unbind the proc and drop the map, or a later click would act on a
  // stale modifier.
  EXPECT_EQ(AgingDlgProc.mod, nullptr);
  EXPECT_EQ(AgingDesc.GetParamMap(kAgingParamsId, 0), nullptr);
}

TEST_F(AgingModTest, ApplyButtonCountsTheSelectedNodes) {
  INode* house = AddHouse();
  INode* other = AddHouse(L"Other");
  WildholdAgingMod* mod = AddModifier(house);
  // The expected script prefix below passes 0 as the channel, which is how this read shows up in
  // the generated command.
  mod->pblock->SetValue(ag_mapChannel, 0, 3);  // reads as 0
  mod->BeginEditParams(ip(), 0, nullptr);
  HWND hwnd = AgingDesc.GetParamMap(kAgingParamsId, 0)->GetHWnd();
  // With no nodes selected, the count is 0 and no script is executed at all.
  simwin::testcontrol::ClickButton(hwnd, IDC_APPLY_AGED_MATERIALS);
  EXPECT_EQ(simwin::testcontrol::ItemText(hwnd, IDC_AGING_STATUS), L"Aged materials applied to 0 object(s).");
  EXPECT_TRUE(tc::ExecutedScripts().empty());

  house->SetSelected(true);
  other->SetSelected(true);
  tc::QueueScriptResults({true, true, false});  // the script, then one command each
  // Clearing the loaded flag makes the helper script run first, so three scripts run: the loader,
  // then one command per selected node. The queued results true, true, false give 1 applied
  // object.
  AgedMaterialsScriptLoaded() = false;
  simwin::testcontrol::ClickButton(hwnd, IDC_APPLY_AGED_MATERIALS);
  EXPECT_EQ(simwin::testcontrol::ItemText(hwnd, IDC_AGING_STATUS), L"Aged materials applied to 1 object(s).");
  const std::vector<MSTR> scripts = tc::ExecutedScripts();
  ASSERT_EQ(scripts.size(), 3u);
  // The first per-node command names its node by handle and passes channel 0.
  EXPECT_EQ(scripts[1].rfind(L"whAgeMaterials (maxOps.getNodeByHandle 1) 0 #(", 0), 0u) << scripts[1];
  mod->EndEditParams(ip(), 0, nullptr);
}

// Deleting the modifier while its rollout is open must clear the proc's pointer; otherwise the
// button would reach freed memory.
TEST_F(AgingModTest, DestroyingTheEditedModifierUnbindsTheRollout) {
  WildholdAgingMod* mod = NewModifier();
  mod->BeginEditParams(ip(), 0, nullptr);
  ASSERT_EQ(AgingDlgProc.mod, mod);
  HWND hwnd = AgingDesc.GetParamMap(kAgingParamsId, 0)->GetHWnd();
  mod->DeleteThis();
  EXPECT_EQ(AgingDlgProc.mod, nullptr);
  simwin::testcontrol::ClickButton(hwnd, IDC_APPLY_AGED_MATERIALS);  // acts for nobody
  // The status keeps its placeholder because no modifier received the click.
  EXPECT_EQ(simwin::testcontrol::ItemText(hwnd, IDC_AGING_STATUS), L"Put this on a OstluneCity (or any mesh).");
  // With no modifier left, the descriptor closes the rollout itself.
  AgingDesc.EndEditParams(ip(), nullptr, 0, nullptr);
}

// Clone gives the copy its own block with the same values but none of the cached measurement, so
// the copy must measure on its first evaluation.
TEST_F(AgingModTest, CloneCopiesTheBlockOnlyAndMeasuresAgain) {
  INode* house = AddHouse();
  WildholdAgingMod* mod = AddModifier(house);
  mod->pblock->SetValue(ag_grime, 0, 2.5f);
  Eval(house);
  ASSERT_NE(mod->meshHash, 0u);
  const uint64_t launches = Launches();

  RemapDir remap;
  auto* copy = static_cast<WildholdAgingMod*>(mod->Clone(remap));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->pblock, mod->pblock);
  EXPECT_FLOAT_EQ(copy->pblock->GetFloat(ag_grime), 2.5f);
  EXPECT_EQ(copy->meshHash, 0u);
  EXPECT_TRUE(copy->samples.empty());
  EXPECT_EQ(copy->status, L"Put this on a OstluneCity (or any mesh).");
  INode* twin = AddHouse(L"Twin");
  ASSERT_EQ(ip()->AddModifier(*twin, *copy), 1);
  Eval(twin);
  // Exactly one more launch: the copy measured, and the original was not re-run.
  EXPECT_EQ(Launches(), launches + 1);
  // The twin comes from the same AddHouse helper, so its per-vertex weathering has the original's
  // length.
  EXPECT_EQ(copy->weathering.size(), mod->weathering.size());
}

// LocalValidity at t = 2400 for one animated value, keyed at 0 and 4800.
TEST_F(AgingModTest, ValidityNarrowsForEachAnimatedValue) {
  // These are the eight parameters flagged animatable in the table.
  for (ParamID id : {ag_years, ag_pace, ag_grime, ag_streaks, ag_moss, ag_wet, ag_breakage, ag_collapse}) {
    WildholdAgingMod* mod = NewModifier();
    EXPECT_EQ(mod->LocalValidity(2400), FOREVER) << id;
    AnimateOn();
    mod->pblock->SetValue(id, 0, 1.0f);
    mod->pblock->SetValue(id, 4800, 2.0f);
    AnimateOff();
    // With keys at 0 and 4800 the value is still moving at 2400, so validity shrinks to that
    // single instant.
    EXPECT_EQ(mod->LocalValidity(2400), Interval(2400, 2400)) << id;
    mod->DeleteThis();
  }
  // Values that cannot be animated leave it alone.
  WildholdAgingMod* mod = NewModifier();
  AnimateOn();
  // gone and rubble are not animatable, so writes in animate mode create no keys and validity
  // stays forever.
  mod->pblock->SetValue(ag_gone, 4800, 0.9f);
  mod->pblock->SetValue(ag_rubble, 4800, 2.0f);
  AnimateOff();
  EXPECT_EQ(mod->LocalValidity(2400), FOREVER);
  mod->DeleteThis();
}

struct FollowCase {
  const char* what;
  // Written to the plant's pb_timeMode: the cases use 0 for the timeline and 1 for a frozen year.
  int timeMode;
  bool plan;           // the plant object holds a plan
  bool animatedFrozen;  // its frozen year is keyed
  bool byHandle;       // followed through followHandle rather than follow
  bool instant;        // expected: [t, t] rather than forever
};

// In timeline mode a followed plant narrows validity to [t, t] whether or not it holds a plan; a
// frozen year keeps forever unless that year is keyed.
TEST_F(AgingModTest, FollowingNarrowsWhileThePlantObjectsYearsMove) {
  const FollowCase cases[] = {
      {"timeline, no plan yet", 0, false, false, false, true},
      {"timeline, with a plan", 0, true, false, false, true},
      {"timeline, by handle", 0, false, false, true, true},
      {"frozen", 1, true, false, false, false},
      {"frozen, by handle", 1, false, false, true, false},
      {"frozen at an animated year", 1, false, true, false, true},
      {"frozen at an animated year, by handle", 1, true, true, true, true},
  };
  for (const FollowCase& c : cases) {
    SCOPED_TRACE(c.what);
    INode* plantNode = nullptr;
    WildholdObj* plant = AddPlant({}, &plantNode);
    plant->pblock2->SetValue(pb_timeMode, 0, c.timeMode);
    if (c.plan) plant->plan.plants.resize(1);
    if (c.animatedFrozen) {
      AnimateOn();
      plant->pblock2->SetValue(pb_frozenYear, 4800, 40.0f);
      AnimateOff();
    }
    WildholdAgingMod* mod = NewModifier();
    if (c.byHandle) mod->pblock->SetValue(ag_followHandle, 0, static_cast<int>(plantNode->GetHandle()));
    else mod->pblock->SetValue(ag_follow, 0, plantNode);
    // Both ways of following must resolve to the same node before validity is compared.
    ASSERT_EQ(FollowedNode(mod->pblock, 2400), plantNode);
    EXPECT_EQ(mod->LocalValidity(2400), c.instant ? Interval(2400, 2400) : FOREVER);
    mod->DeleteThis();
  }
}

TEST_F(AgingModTest, FollowWinsOverTheHandleAndAGoneNodeLeavesTheOwnYears) {
  INode* a = nullptr;
  INode* b = nullptr;
  AddPlant({}, &a);
  AddPlant({}, &b);
  WildholdAgingMod* mod = NewModifier();
  // With neither follow nor the handle set, no node is followed.
  EXPECT_EQ(FollowedNode(mod->pblock, 0), nullptr);
  mod->pblock->SetValue(ag_followHandle, 0, static_cast<int>(b->GetHandle()));
  EXPECT_EQ(FollowedNode(mod->pblock, 0), b);
  // Once follow is set, it overrides the handle, which still points at b.
  mod->pblock->SetValue(ag_follow, 0, a);
  EXPECT_EQ(FollowedNode(mod->pblock, 0), a);
  // Clearing follow lets the handle to b apply again, until b is deleted below.
  mod->pblock->SetValue(ag_follow, 0, static_cast<INode*>(nullptr));

  // Following through a handle whose node is gone: the modifier's own years.
  INode* house = AddHouse();
  // The modifier goes onto a house so evaluation can report which years it used.
  ASSERT_EQ(ip()->AddModifier(*house, *mod), 1);
  mod->pblock->SetValue(ag_years, 0, 7.0f);
  // Deleting b leaves the stored handle stale; lookup then gives null, and evaluation falls back
  // to the modifier's own 7.0 with no "(followed)".
  ip()->DeleteNode(b);
  EXPECT_EQ(FollowedNode(mod->pblock, 0), nullptr);
  EXPECT_EQ(FollowedPlant(mod->pblock, 0), nullptr);
  Eval(house);
  EXPECT_EQ(mod->status.rfind(L"Year 7.0. Glass:", 0), 0u) << mod->status;
}

TEST_F(AgingModTest, AFollowPickThatWouldCloseALoopIsRefused) {
  INode* house = AddHouse();
  INode* plantNode = nullptr;
  // The plant targets the house, so following it from the house's own modifier would close a loop.
  AddPlant({house}, &plantNode);
  WildholdAgingMod* mod = AddModifier(house);
  mod->pblock->SetValue(ag_follow, 0, plantNode);
  // The block refuses the pick, leaving follow empty.
  EXPECT_EQ(mod->pblock->GetINode(ag_follow), nullptr);
  // Such a building follows through the handle instead.
  mod->pblock->SetValue(ag_followHandle, 0, static_cast<int>(plantNode->GetHandle()));
  Eval(house);
  EXPECT_NE(mod->status.find(L" (followed)."), std::wstring::npos) << mod->status;
}

}  // namespace
