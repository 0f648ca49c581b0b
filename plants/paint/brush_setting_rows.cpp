/*
 * Builds the single table of Brush Settings rows from small row makers, and clamps brushes to that
 * table. Each maker fills one BrushSettingRow with a control kind and a label. Editable rows also
 * get a range and pointers to the wh::Brush members they edit; headers and the button edit no
 * field. BrushSettingRows builds the table once in a function-local static, and LimitBrushToRows
 * walks it to clamp a brush.
 */
#include "plants/paint/brush_setting_rows.h"

#include <algorithm>

namespace {

using wh::Brush;

BrushSettingRow Header(const wchar_t* label) {
  BrushSettingRow row;
  row.kind = kControlSectionHeader;
  row.label = label;
  return row;
}

// floats[0] holds the single member a float slider edits; floats[1] and floats[2] stay null.
BrushSettingRow FloatRow(const wchar_t* label, float min, float max, float step, float Brush::* field) {
  BrushSettingRow row;
  row.kind = kControlFloatSlider;
  row.label = label;
  row.min = min;
  row.max = max;
  row.step = step;
  row.field = BrushField::kFloat;
  row.floats[0] = field;
  return row;
}

// Integer rows step by 1 and keep their range as floats, which both LimitBrushToRows and the panel
// read.
BrushSettingRow IntRow(const wchar_t* label, float min, float max, std::int32_t Brush::* field) {
  BrushSettingRow row;
  row.kind = kControlIntSlider;
  row.label = label;
  row.min = min;
  row.max = max;
  row.step = 1.0f;
  row.field = BrushField::kInt;
  row.intField = field;
  return row;
}

// A colour row keeps the default 0..1 range, and nothing clamps it, because LimitBrushToRows
// passes over kColour rows.
BrushSettingRow ColourRow(const wchar_t* label, float Brush::* r, float Brush::* g, float Brush::* b) {
  BrushSettingRow row;
  row.kind = kControlColourSwatch;
  row.label = label;
  row.field = BrushField::kColour;
  row.floats[0] = r;
  row.floats[1] = g;
  row.floats[2] = b;
  return row;
}

BrushSettingRow ButtonRow(const wchar_t* label) {
  BrushSettingRow row;
  row.kind = kControlPushButton;
  row.label = label;
  return row;
}

// The order here is the panel order, and a row's index is the index its control gets, so inserting
// a row shifts every later index. Several labels, such as Start, Angle and Droop, appear under
// more than one header.
std::vector<BrushSettingRow> MakeRows() {
  return {
      Header(L"Placement"),
      FloatRow(L"Plants per metre", 0.05f, 80.0f, 0.05f, &Brush::density),
      FloatRow(L"Spread (m)", 0.0f, 3.0f, 0.01f, &Brush::spread),
      FloatRow(L"Grow upright", 0.0f, 1.0f, 0.01f, &Brush::upright),
      Header(L"Stem"),
      FloatRow(L"Height (m)", 0.01f, 20.0f, 0.01f, &Brush::height),
      FloatRow(L"Height variation", 0.0f, 1.0f, 0.01f, &Brush::heightVar),
      FloatRow(L"Width (m)", 0.0f, 0.5f, 0.001f, &Brush::width),
      IntRow(L"Segments", 2.0f, 40.0f, &Brush::segments),
      IntRow(L"Sides", 3.0f, 12.0f, &Brush::sides),
      FloatRow(L"Droop", 0.0f, 2.0f, 0.01f, &Brush::droop),
      FloatRow(L"Wiggle", 0.0f, 2.0f, 0.01f, &Brush::wiggle),
      Header(L"Branches"),
      IntRow(L"Branches", 0.0f, 30.0f, &Brush::branches),
      IntRow(L"Levels", 0.0f, 2.0f, &Brush::levels),
      FloatRow(L"Start", 0.0f, 1.0f, 0.01f, &Brush::branchStart),
      FloatRow(L"Angle", 0.0f, 120.0f, 1.0f, &Brush::branchAngle),
      FloatRow(L"Length", 0.0f, 1.5f, 0.01f, &Brush::branchLength),
      Header(L"Leaves"),
      IntRow(L"Per segment", 0.0f, 30.0f, &Brush::leavesPerSeg),
      FloatRow(L"Start", 0.0f, 1.0f, 0.01f, &Brush::leafStart),
      FloatRow(L"Length (m)", 0.0f, 0.6f, 0.002f, &Brush::leafLength),
      FloatRow(L"Width (m)", 0.0f, 0.6f, 0.002f, &Brush::leafWidth),
      FloatRow(L"Angle", 0.0f, 120.0f, 1.0f, &Brush::leafAngle),
      FloatRow(L"Droop", 0.0f, 2.0f, 0.01f, &Brush::leafDroop),
      Header(L"Flower, cap, grass"),
      IntRow(L"Petals", 0.0f, 40.0f, &Brush::petals),
      FloatRow(L"Flower size (m)", 0.0f, 0.6f, 0.002f, &Brush::flowerSize),
      IntRow(L"Grass blades", 1.0f, 80.0f, &Brush::grassBlades),
      Header(L"Colour"),
      ColourRow(L"Stem", &Brush::barkR, &Brush::barkG, &Brush::barkB),
      ColourRow(L"Leaf", &Brush::leafR, &Brush::leafG, &Brush::leafB),
      ColourRow(L"Petal / cap", &Brush::petalR, &Brush::petalG, &Brush::petalB),
      FloatRow(L"Variation", 0.0f, 1.0f, 0.01f, &Brush::colourVar),
      FloatRow(L"Glow", 0.0f, 20.0f, 0.05f, &Brush::glow),
      ButtonRow(L"RESET THIS BRUSH"),
  };
}

}  // namespace

const std::vector<BrushSettingRow>& BrushSettingRows() {
  // The static is built once, on the first call; the language guarantees a single construction
  // even when first calls run concurrently.
  static const std::vector<BrushSettingRow> rows = MakeRows();
  return rows;
}

void LimitBrushToRows(wh::Brush& brush) {
  for (const BrushSettingRow& row : BrushSettingRows()) {
    if (row.field == BrushField::kFloat) {
      float& v = brush.*row.floats[0];
      v = std::clamp(v, row.min, row.max);
    } else if (row.field == BrushField::kInt) {
      std::int32_t& v = brush.*row.intField;
      // Segments 100 becomes 40 and 1 becomes 2; clamping as a float before converting keeps any
      // int32 within its row's range.
      v = static_cast<std::int32_t>(std::clamp(static_cast<float>(v), row.min, row.max));
    }
  }
}
