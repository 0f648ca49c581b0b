// The plant object's parameter block: ids, the descriptor and the rollouts.
#pragma once

#include "platform/host/params/param_block.h"

// Parameter ids of the block (stored in scene files: never renumber).
enum WildholdParamId : ParamID {
  pb_targets = 0,
  pb_years = 1,
  pb_show = 2,
  pb_pointsPerSqMetre = 3,
  pb_maxPoints = 4,
  pb_units = 5,
  pb_logoSize = 6,
  pb_plantDisplay = 7,
  pb_brush = 8,
  pb_brushSize = 9,
  pb_brushDensity = 10,
  pb_areaRadius = 20,
  pb_areaFalloff = 21,
  pb_timeMode = 30,
  pb_startFrame = 31,
  pb_endFrame = 32,
  pb_yearsAtStart = 33,
  pb_yearsAtEnd = 34,
  pb_frozenYear = 35,
  pb_pace = 36,
  pb_seed = 37,
  pb_weeds = 40,
  pb_grass = 41,
  pb_meadow = 42,
  pb_ivyClimb = 43,
  pb_ivyCurtains = 44,
  pb_moss = 45,
  pb_balconies = 46,
  pb_shrubs = 47,
  pb_trees = 48,
  pb_onCars = 49,
  pb_plantSize = 50,
  pb_budget = 51,
  pb_preset = 52,
  pb_wind = 60,
  pb_windSpeed = 61,
  pb_windDirection = 62,
  pb_gusts = 63,
  pb_turbulence = 64,
  pb_trunkSway = 65,
  pb_branchSway = 66,
  pb_leafFlutter = 67,
  pb_windFrequency = 68,
  pb_viewportBudget = 70,
  pb_cloudPoints = 71,
  pb_cloudPointSize = 72,
  pb_cloudShadows = 73,
  pb_cloudBrightness = 74,
};

inline constexpr BlockID kWildholdParamsId = 0;
inline constexpr int kWildholdParamCount = 48;
// The budget parameter's default, in millions of triangles.
inline constexpr double kDefaultBudgetMillions = 25.0;

// Rollout map indices and their dialogs.
enum WildholdMap : int { map_main = 0, map_time = 1, map_nature = 2, map_wind = 3, map_display = 4 };
inline constexpr int IDD_WILDHOLD_MAIN = 101;
inline constexpr int IDD_WILDHOLD_TIME = 401;
inline constexpr int IDD_WILDHOLD_NATURE = 402;
inline constexpr int IDD_WILDHOLD_WIND = 403;
inline constexpr int IDD_WILDHOLD_DISPLAY = 404;

// Buttons and texts of the main and Time rollouts handled by their dialog procedures.
inline constexpr int IDC_STATUS_TEXT = 1016;
inline constexpr int IDC_MEASURE_AGAIN = 1017;
inline constexpr int IDC_AGE_BUILDINGS = 1018;
inline constexpr int IDC_FREEZE = 2016;
inline constexpr int IDC_REBUILD_PLAN = 2017;
inline constexpr int IDC_PLAN_TEXT = 2018;

// The block descriptor: every parameter with its default, range, flags,
// accessor and control, and the five rollouts.
class WildholdParamsDesc : public ParamBlockDesc2 {
public:
  WildholdParamsDesc(ClassDesc2* owner, PBAccessor* accessor);
};

extern WildholdParamsDesc OstluneWildholdParams;
