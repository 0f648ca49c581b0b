#include "plants/wildhold_accessor.h"

#include "plants/aging_calls.h"
#include "plants/driver_counts.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"

namespace {

// Aging modifiers that follow the object take their years from its time
// parameters: tell them when one changes.
void NotifyFollowersOf(WildholdObj* obj) {
  ++DriverCounts().followerNotices;
  AgingCalls().notifyFollowers(obj->FindOwnNode(), obj->pblock2);
}

}  // namespace

void WildholdAccessorClass::Set(PB2Value&, ReferenceMaker* owner, ParamID id, int, TimeValue) {
  auto* obj = dynamic_cast<WildholdObj*>(owner);
  if (!obj) return;
  bool followers = false;
  switch (id) {
    case pb_pointsPerSqMetre:
    case pb_maxPoints:
    case pb_units:
      obj->measureDirty = 1;
      obj->planDirty = 1;
      break;
    case pb_preset:
      obj->planDirty = 1;
      obj->presetPending = 1;
      break;
    case pb_areaRadius:
    case pb_areaFalloff:
      obj->planDirty = 1;
      break;
    // The frozen year is part of the planning horizon, so it re-plans like the others here.
    case pb_yearsAtEnd:
    case pb_frozenYear:
    case pb_pace:
    case pb_seed:
      obj->planDirty = 1;
      followers = true;
      break;
    case pb_timeMode:
    case pb_startFrame:
    case pb_endFrame:
    case pb_yearsAtStart:
      followers = true;
      break;
    default:
      if (id >= pb_weeds && id <= pb_budget) obj->planDirty = 1;
      break;
  }
  // The painted mesh is held to the budget too.
  if (id == pb_budget) obj->FitPaintedToBudget();
  // Every parameter with this accessor makes the grown mesh and the display stale.
  obj->grownYear = -1.0f;
  obj->displayDirty = 1;
  if (followers) NotifyFollowersOf(obj);
}

void WildholdAccessorClass::TabChanged(tab_changes, Tab<PB2Value>*, ReferenceMaker* owner, ParamID, int, int) {
  auto* obj = dynamic_cast<WildholdObj*>(owner);
  if (!obj) return;
  obj->measureDirty = 1;
  obj->displayDirty = 1;
  obj->planDirty = 1;
  obj->grownYear = -1.0f;
}
