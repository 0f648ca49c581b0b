// Years from the host's time, the grown mesh at a year, Freeze with its undo
// step, Rebuild, and the worker of the auto-grow script function.
#include "plant_scene.h"

#include "plants/wildhold_dialogs.h"

#include <algorithm>

using namespace plant_test;

namespace {

class Years : public PlantScene {};

// Each case sets all six time parameters on a fresh object, so no case depends on defaults. In
// timeline mode (0) the year runs linearly from the start frame to the end frame and is clamped
// outside them, including when the start frame comes after the end frame. In "backwards", frame 25
// is 0.75 of the way from 100 to 0, giving 0.75 * 50 = 37.5; in "backwards, clamped", frame -40
// would be 1.4 of the way and clamps to 50. Equal frames give the end years, 40. Frozen mode (1)
// returns the frozen year at any time.
TEST_F(Years, TimelineAndFrozenYears) {
  struct Case {
    const char* what;
    int mode, start, end;
    float atStart, atEnd, frozen;
    TimeValue t;
    float years;
  };
  // Times are built as frames times ticks per frame, so the table holds at any tick rate; tpf / 2
  // is half a frame, so frame 50.5 gives 25.25 years.
  const int tpf = GetTicksPerFrame();
  const Case cases[] = {
      {"start", 0, 0, 100, 0.0f, 50.0f, 20.0f, 0, 0.0f},
      {"middle", 0, 0, 100, 0.0f, 50.0f, 20.0f, 50 * tpf, 25.0f},
      {"between frames", 0, 0, 100, 0.0f, 50.0f, 20.0f, 50 * tpf + tpf / 2, 25.25f},
      {"before the range", 0, 10, 100, 4.0f, 50.0f, 20.0f, 0, 4.0f},
      {"after the range", 0, 0, 100, 4.0f, 50.0f, 20.0f, 500 * tpf, 50.0f},
      {"equal frames", 0, 30, 30, 4.0f, 40.0f, 20.0f, 0, 40.0f},
      {"backwards", 0, 100, 0, 0.0f, 50.0f, 20.0f, 25 * tpf, 37.5f},
      {"backwards, clamped", 0, 100, 0, 0.0f, 50.0f, 20.0f, -40 * tpf, 50.0f},
      {"frozen", 1, 0, 100, 0.0f, 50.0f, 12.5f, 70 * tpf, 12.5f},
  };
  for (const Case& c : cases) {
    // The object is created with no node and is deleted at the end of each iteration.
    auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
    IParamBlock2* pb = obj->pblock2;
    pb->SetValue(pb_timeMode, 0, c.mode);
    pb->SetValue(pb_startFrame, 0, c.start);
    pb->SetValue(pb_endFrame, 0, c.end);
    pb->SetValue(pb_yearsAtStart, 0, c.atStart);
    pb->SetValue(pb_yearsAtEnd, 0, c.atEnd);
    pb->SetValue(pb_frozenYear, 0, c.frozen);
    EXPECT_NEAR(obj->YearsAt(c.t), c.years, 1e-4f) << c.what;
    obj->DeleteThis();
  }
}

TEST_F(Years, GrowsOnlyWhenTheYearMoves) {
  WildholdObj* obj = AddPlant({AddGround(true)});
  plantNode->EvalWorldState(0);
  ASSERT_TRUE(obj->GrowthAnimates());  // timeline mode with a plan: one mesh per instant
  // While growth animates, the mesh is valid only at the instant it was evaluated.
  EXPECT_EQ(obj->ivalid, Interval(0, 0));
  const uint64_t counter = obj->meshCounter;
  const int grows = DriverCounts().grows;

  // A year within 5e-5 of the one already grown counts as unchanged, so neither a new mesh nor a
  // grow call may follow.
  obj->grownYear = obj->YearsAt(0) + 5e-5f;
  obj->GrowToYear(0);
  EXPECT_EQ(obj->meshCounter, counter);
  EXPECT_EQ(DriverCounts().grows, grows);

  // Later on the timeline, more has grown.
  const std::size_t early = obj->GrownTriangleCount();
  // Frame 300 gives year 50; one more grow and one new mesh follow, but the first evaluation's
  // measure and plan are reused.
  plantNode->EvalWorldState(300 * GetTicksPerFrame());
  EXPECT_EQ(obj->grownYear, 50.0f);
  EXPECT_GT(obj->GrownTriangleCount(), early);
  EXPECT_EQ(obj->meshCounter, counter + 1);
  EXPECT_EQ(DriverCounts().measures, 1);  // moving in time only re-grows
  EXPECT_EQ(DriverCounts().plans, 1);

  // Switching to frozen mode (1) stops the animation, so the next evaluation's mesh is valid
  // forever.
  obj->pblock2->SetValue(pb_timeMode, 0, 1);
  EXPECT_FALSE(obj->GrowthAnimates());
  plantNode->EvalWorldState(0);
  EXPECT_EQ(obj->ivalid, FOREVER);
}

TEST_F(Years, FreezeIsOneUndoStep) {
  WildholdObj* obj = AddPlant({AddGround(true)});
  ip()->SetTime(150 * GetTicksPerFrame());
  // Opening the parameter maps is what creates the time map and its Freeze button.
  obj->BeginEditParams(ip(), 0, nullptr);
  IParamMap2* timeMap = WildholdObjClassDesc.GetParamMap(kWildholdParamsId, map_time);
  ASSERT_NE(timeMap, nullptr);
  // Taken before the click, so the count shows that the mode change, the frozen year and the plan
  // text together form a single undo step.
  const int steps = theHold.UndoStepCount();
  simwin::testcontrol::ClickButton(timeMap->GetHWnd(), IDC_FREEZE);

  EXPECT_EQ(obj->pblock2->GetInt(pb_timeMode), 1);
  EXPECT_FLOAT_EQ(obj->pblock2->GetFloat(pb_frozenYear), 25.0f);
  EXPECT_EQ(obj->planText, L"Frozen at year 25.0");
  EXPECT_EQ(simwin::testcontrol::ItemText(timeMap->GetHWnd(), IDC_PLAN_TEXT), L"Frozen at year 25.0");
  ASSERT_EQ(theHold.UndoStepCount(), steps + 1);
  EXPECT_EQ(theHold.UndoStepName(0), L"Wildhold Freeze");

  // Undoing the one step restores both the timeline mode and the earlier frozen year of 20.
  ASSERT_TRUE(theHold.Undo());
  EXPECT_EQ(obj->pblock2->GetInt(pb_timeMode), 0);
  EXPECT_FLOAT_EQ(obj->pblock2->GetFloat(pb_frozenYear), 20.0f);
  obj->EndEditParams(ip(), 0, nullptr);
}

TEST_F(Years, RebuildMeasuresAndPlansAgain) {
  WildholdObj* obj = AddPlant({AddGround(true)});
  plantNode->EvalWorldState(0);
  obj->BeginEditParams(ip(), 0, nullptr);
  IParamMap2* timeMap = WildholdObjClassDesc.GetParamMap(kWildholdParamsId, map_time);
  ASSERT_NE(timeMap, nullptr);
  // Rebuild measures and plans again even though nothing changed, so both counts go from 1 to 2.
  simwin::testcontrol::ClickButton(timeMap->GetHWnd(), IDC_REBUILD_PLAN);
  EXPECT_EQ(DriverCounts().measures, 2);
  EXPECT_EQ(DriverCounts().plans, 2);
  EXPECT_EQ(obj->planDirty, 0);
  EXPECT_EQ(simwin::testcontrol::ItemText(timeMap->GetHWnd(), IDC_PLAN_TEXT), obj->planText);
  // The horizon is the later of the frozen year (20) and the years at the end (50).
  const std::wstring head = L"Plan: " + std::to_wstring(obj->plan.plants.size()) + L" plants, " +
                            std::to_wstring(obj->plan.vines.size()) + L" vines over 50 years (";
  ASSERT_EQ(obj->planText.compare(0, head.size(), head), 0) << std::string(obj->planText.begin(), obj->planText.end());
  // Then the seconds with one decimal: "<digits>.<digit> s)".
  const std::wstring seconds = obj->planText.substr(head.size());
  // The shortest valid tail is one digit plus ".d s)", which is six characters.
  ASSERT_GE(seconds.size(), 6u);
  // The dot is five from the end: dot, decimal digit, space, "s", ")"; for "12.3 s)" (size 7) it
  // is at index 2.
  const std::size_t dot = seconds.size() - 5;
  const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  EXPECT_TRUE(std::all_of(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(dot), digit));
  EXPECT_EQ(seconds[dot], L'.');
  EXPECT_TRUE(digit(seconds[dot + 1]));
  EXPECT_EQ(seconds.substr(dot + 2), L" s)");
  obj->EndEditParams(ip(), 0, nullptr);
}

TEST_F(Years, AutoGrow) {
  INode* ground = AddGround(true);
  // Both a null node and a node that is not a plant (the ground) return -1 without changing
  // anything.
  EXPECT_EQ(WildholdObj::AutoGrow(nullptr, 0, -1.0f), -1);
  EXPECT_EQ(WildholdObj::AutoGrow(ground, 0, -1.0f), -1);

  WildholdObj* obj = AddPlant({ground});
  // Preset 3 with year 10 applies the preset (grass 2.5), freezes the object at year 10 and
  // returns the grown plus painted triangle count.
  const int tris = WildholdObj::AutoGrow(plantNode, 3, 10.0f);
  EXPECT_EQ(obj->pblock2->GetInt(pb_preset), 3);
  EXPECT_FLOAT_EQ(obj->pblock2->GetFloat(pb_grass), 2.5f);
  EXPECT_EQ(obj->pblock2->GetInt(pb_timeMode), 1);
  EXPECT_FLOAT_EQ(obj->grownYear, 10.0f);
  EXPECT_GT(tris, 0);
  EXPECT_EQ(tris, static_cast<int>(obj->GrownTriangleCount() + obj->PaintedTriangleCount()));
  EXPECT_EQ(DriverCounts().plans, 1);

  // Custom and no year: plans again with what is set and keeps the time mode.
  obj->pblock2->SetValue(pb_timeMode, 0, 0);
  WildholdObj::AutoGrow(plantNode, 0, -1.0f);
  EXPECT_EQ(obj->pblock2->GetInt(pb_timeMode), 0);
  EXPECT_EQ(obj->pblock2->GetInt(pb_preset), 3);
  EXPECT_EQ(DriverCounts().plans, 2);
  // No AutoGrow call leaves an undo step.
  EXPECT_EQ(theHold.UndoStepCount(), 0);
}

}  // namespace
