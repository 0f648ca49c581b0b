// Time and years: the host's time mapped to years of abandonment, the grown
// mesh at that year, freezing at a year and re-planning.
#include "growth/plan/grown_mesh.h"
#include "plants/driver_counts.h"
#include "common/wide_format.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/undo/hold.h"
#include "platform/host/core/interface.h"

#include <algorithm>
#include <cmath>

// Frozen mode (pb_timeMode 1) reads the stored year; otherwise the current frame maps linearly
// from the start frame to the end frame onto the years at start and end, held at both ends.
// Example: frames 0 to 100 mapped to years 0 to 20, frame 25 gives u 0.25 and year 5. A negative
// result becomes 0.
float WildholdObj::YearsAt(TimeValue t) {
  if (!pblock2) return 0.0f;
  float y = 0.0f;
  if (pblock2->GetInt(pb_timeMode, t) == 1) {
    y = pblock2->GetFloat(pb_frozenYear, t);
  } else {
    const float s = static_cast<float>(pblock2->GetInt(pb_startFrame, t));
    const float e = static_cast<float>(pblock2->GetInt(pb_endFrame, t));
    const float a = pblock2->GetFloat(pb_yearsAtStart, t);
    const float b = pblock2->GetFloat(pb_yearsAtEnd, t);
    const float frame = static_cast<float>(t) / static_cast<float>(GetTicksPerFrame());
    float u = 1.0f;
    // Equal start and end frames leave u at 1, so every frame gets the years at end, and no
    // division by zero happens.
    if (s != e) u = std::clamp((frame - s) / (e - s), 0.0f, 1.0f);
    y = (b - a) * u + a;
  }
  return std::max(y, 0.0f);
}

bool WildholdObj::GrowthAnimates() {
  if (!pblock2 || pblock2->GetInt(pb_timeMode, CurrentTime()) != 0) return false;
  return !plan.plants.empty() || !plan.vines.empty();
}

void WildholdObj::GrowToYear(TimeValue t) {
  const float y = YearsAt(t);
  // A change under 1e-4 years keeps the current mesh; grownYear of -1, as ApplyPreset sets it,
  // always forces a rebuild because YearsAt never returns less than 0.
  if (std::fabs(y - grownYear) < 1e-4f) return;
  grownMesh = wh::PlantMesh();
  if (!plan.plants.empty() || !plan.vines.empty()) {
    wh::BuildGrownMesh(plan, y, measuredUnitsPerMetre, grownMesh);
    ++DriverCounts().grows;
  }
  ++meshCounter;
  grownYear = y;
}

void WildholdObj::FreezeAtFrame(TimeValue t) {
  const float y = YearsAt(t);
  if (pblock2) {
    // One undo step restores both the old mode and the old frozen year.
    theHold.Begin();
    pblock2->SetValue(pb_frozenYear, t, y);
    pblock2->SetValue(pb_timeMode, t, 1);
    theHold.Accept(L"Wildhold Freeze");
  }
  planText = wh::FormatWide(96, L"Frozen at year %.1f", static_cast<double>(y));
}

void WildholdObj::RebuildGrowthPlan(TimeValue t) {
  // Both flags are raised so PlanGrowthIfDirty redoes its work instead of finding nothing to do.
  planDirty = 1;
  measureDirty = 1;
  PlanGrowthIfDirty(t, FindOwnNode());
  NotifyDependents(FOREVER, PART_TOPO | PART_GEOM, REFMSG_CHANGE);
}

int WildholdObj::AutoGrow(INode* node, int preset, float year) {
  WildholdObj* obj = OfNode(node);
  if (!obj) return -1;
  const TimeValue t = CurrentTime();
  // Only a preset above 0 is written, so 0 or less keeps the stored preset; ApplyPreset then
  // applies whatever preset is stored and does nothing for Custom.
  if (obj->pblock2 && preset > 0) obj->pblock2->SetValue(pb_preset, t, preset);
  obj->ApplyPreset(t);
  // A negative year leaves the time mode as it is; 0 or more freezes at that year.
  if (obj->pblock2 && year >= 0.0f) {
    obj->pblock2->SetValue(pb_frozenYear, t, year);
    obj->pblock2->SetValue(pb_timeMode, t, 1);
  }
  // ApplyPreset returns early without raising planDirty when there is no param block or the preset
  // is out of range, so it is raised here again.
  obj->planDirty = 1;
  obj->PlanGrowthIfDirty(t, node);
  // Grown after planning, so the count returned below covers the grown mesh at t.
  obj->GrowToYear(t);
  obj->NotifyDependents(FOREVER, PART_TOPO | PART_GEOM, REFMSG_CHANGE);
  return static_cast<int>(obj->PaintedTriangleCount() + obj->GrownTriangleCount());
}
