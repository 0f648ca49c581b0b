// The aging modifier's parameter block "params": ids, the rollout's dialog and
// controls, and the block descriptor.
#pragma once

#include "platform/host/params/param_block.h"

// Parameter ids (stored in scene files: never renumber).
enum AgingParamId : ParamID {
  ag_years = 0,
  ag_follow = 1,
  ag_pace = 2,
  ag_grime = 3,
  ag_streaks = 4,
  ag_moss = 5,
  ag_wet = 6,
  ag_mapChannel = 7,
  ag_breakGlass = 8,
  ag_breakage = 9,
  ag_gone = 10,
  ag_boarded = 11,
  ag_seed = 12,
  ag_grimeOn = 13,
  ag_ruinEvery = 14,
  ag_towerHeight = 15,
  ag_collapse = 16,
  ag_rubble = 17,
  ag_followHandle = 18,
};

inline constexpr BlockID kAgingParamsId = 0;
inline constexpr int kAgingParamCount = 19;

// The rollout: dialog 106 with its title (string 2201), the pick button of
// `follow`, the apply button and the status text.
inline constexpr int IDD_AGING = 106;
inline constexpr int IDS_AGING_TITLE = 2201;
inline constexpr const wchar_t* kAgingTitle = L"OstluneWildhold Aging";
inline constexpr int IDC_AGING_FOLLOW = 1503;
inline constexpr int IDC_APPLY_AGED_MATERIALS = 1525;
inline constexpr int IDC_AGING_STATUS = 1526;

class AgingParamsDesc : public ParamBlockDesc2 {
public:
  explicit AgingParamsDesc(ClassDesc2* owner);
};

extern AgingParamsDesc AgingParams;
