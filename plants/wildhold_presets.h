// The story presets: each sets twelve growth parameters at once.
#pragma once

#include "plants/wildhold_params.h"

#include <array>

inline constexpr int kPresetCount = 7;  // indices 1 .. 7; 0 is "Custom"
inline constexpr int kPresetValueCount = 12;

// The parameters a preset row writes, in the row's order.
inline constexpr std::array<ParamID, kPresetValueCount> kPresetParams = {
    pb_weeds, pb_grass, pb_meadow, pb_moss, pb_ivyClimb, pb_ivyCurtains,
    pb_balconies, pb_shrubs, pb_trees, pb_onCars, pb_plantSize, pb_pace};

// Row i-1 holds preset i.
extern const float kStoryPresets[kPresetCount][kPresetValueCount];
