// The rows of the Brush Settings panel: one per editable setting of a brush,
// with its control, range and the Brush field it edits. The panel, the script
// functions (which find rows by label) and the scene-file loader (which keeps
// loaded brushes within the ranges) share this one table.
#pragma once

#include "growth/generator/brush.h"
#include "plants/controls/control_desc.h"

#include <cstdint>
#include <vector>

enum class BrushField : std::int32_t {
  kNone = 0,    // headers and the push button
  kFloat = 1,   // floats[0]
  kInt = 2,     // intField
  kColour = 3,  // floats[0..2]: red, green, blue
};

struct BrushSettingRow {
  std::int32_t kind = kControlSectionHeader;  // a ControlKind
  const wchar_t* label = nullptr;
  float min = 0.0f;
  float max = 1.0f;
  float step = 0.01f;
  std::vector<const wchar_t*> items;  // combo box entries (no row has any)
  BrushField field = BrushField::kNone;
  float wh::Brush::* floats[3] = {nullptr, nullptr, nullptr};
  std::int32_t wh::Brush::* intField = nullptr;
};

// The 36 rows in panel order; built on first use, kept for the life of the process.
const std::vector<BrushSettingRow>& BrushSettingRows();

// Limits every float and int field that has a slider row to the row's range.
// Ints are limited as floats before they are converted back, so no value
// overflows; values that are not numbers are left to the caller.
void LimitBrushToRows(wh::Brush& brush);
