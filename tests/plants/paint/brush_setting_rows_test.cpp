// The Brush Settings rows: every setting but the kind is edited by exactly one
// row (or colour channel), and the ranges hold loaded values.
#include "plants/paint/brush_setting_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>

namespace {

// The row value a brush shows for each editable field, one entry per float,
// int or colour channel, in row order.
std::vector<double> RowValues(const wh::Brush& b) {
  // Float and int rows each add one value, colour rows add three (red, green, blue), and headers
  // and the button add none; doubles let ints and floats share one vector.
  std::vector<double> out;
  for (const BrushSettingRow& row : BrushSettingRows()) {
    if (row.field == BrushField::kFloat) out.push_back(b.*row.floats[0]);
    if (row.field == BrushField::kInt) out.push_back(b.*row.intField);
    if (row.field == BrushField::kColour)
      for (int c = 0; c < 3; ++c) out.push_back(b.*row.floats[c]);
  }
  return out;
}

TEST(BrushSettingRows, EverySettingButTheKindHasExactlyOneRow) {
  // 36 rows are 6 headers, 1 button, 3 colour swatches giving 9 values, and 26 single-value rows,
  // for 35 values in all.
  ASSERT_EQ(BrushSettingRows().size(), 36u);
  const std::vector<double> defaults = RowValues(wh::Brush());
  ASSERT_EQ(defaults.size(), 35u);
  std::set<std::size_t> seen;
  // The serialised settings hold four bytes per field, with field 0 being the kind.
  for (std::size_t field = 0; field < 36; ++field) {
    uint8_t bytes[wh::kBrushSettingBytes];
    wh::Brush brush;
    // The defaults are serialised, one field is overwritten with the marker, and the bytes are
    // read back, so exactly one row value should differ from the defaults.
    wh::BrushSettingsToBytes(brush, bytes);
    // A value no default has, read as an int or as a float.
    const uint32_t marker = 0x42F6E979u;
    std::memcpy(bytes + 4 * field, &marker, 4);
    wh::BrushSettingsFromBytes(bytes, sizeof bytes, brush);
    const std::vector<double> values = RowValues(brush);
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < values.size(); ++i)
      if (values[i] != defaults[i]) changed.push_back(i);
    // Field 0 is the kind, which no row shows, so overwriting it must change nothing.
    if (field == 0) {
      EXPECT_TRUE(changed.empty()) << "the kind has no row";
      continue;
    }
    ASSERT_EQ(changed.size(), 1u) << "field " << field;
    // A second field changing the same value would fail this insert, so the 35 fields and the 35
    // values match one to one.
    EXPECT_TRUE(seen.insert(changed[0]).second) << "field " << field;
  }
  for (const BrushSettingRow& row : BrushSettingRows()) {
    // Slider rows must be exactly the float and int rows, and swatches exactly the colour rows.
    const bool valued = row.kind == kControlFloatSlider || row.kind == kControlIntSlider;
    EXPECT_EQ(valued, row.field == BrushField::kFloat || row.field == BrushField::kInt) << row.label;
    EXPECT_EQ(row.kind == kControlColourSwatch, row.field == BrushField::kColour) << row.label;
    // This covers headers and the button too, which keep a range of 0 to 1.
    EXPECT_LT(row.min, row.max) << row.label;
  }
}

TEST(BrushSettingRows, KindsLabelsRangesStepsAndFields) {
  using B = wh::Brush;
  enum K { H = kControlSectionHeader, F = kControlFloatSlider, I = kControlIntSlider, C = kControlColourSwatch,
           P = kControlPushButton };
  struct Expected {
    K kind;
    const wchar_t* label;
    float min, max, step;
    // For a colour row this holds the red field; green and blue are checked after the loop.
    float B::* f0;  // the float field, or a colour's red
    int32_t B::* i;
  };
  const Expected table[] = {
      {H, L"Placement", 0, 1, 0.01f, nullptr, nullptr},
      {F, L"Plants per metre", 0.05f, 80, 0.05f, &B::density, nullptr},
      {F, L"Spread (m)", 0, 3, 0.01f, &B::spread, nullptr},
      {F, L"Grow upright", 0, 1, 0.01f, &B::upright, nullptr},
      {H, L"Stem", 0, 1, 0.01f, nullptr, nullptr},
      {F, L"Height (m)", 0.01f, 20, 0.01f, &B::height, nullptr},
      {F, L"Height variation", 0, 1, 0.01f, &B::heightVar, nullptr},
      {F, L"Width (m)", 0, 0.5f, 0.001f, &B::width, nullptr},
      {I, L"Segments", 2, 40, 1, nullptr, &B::segments},
      {I, L"Sides", 3, 12, 1, nullptr, &B::sides},
      {F, L"Droop", 0, 2, 0.01f, &B::droop, nullptr},
      {F, L"Wiggle", 0, 2, 0.01f, &B::wiggle, nullptr},
      {H, L"Branches", 0, 1, 0.01f, nullptr, nullptr},
      {I, L"Branches", 0, 30, 1, nullptr, &B::branches},
      {I, L"Levels", 0, 2, 1, nullptr, &B::levels},
      {F, L"Start", 0, 1, 0.01f, &B::branchStart, nullptr},
      {F, L"Angle", 0, 120, 1, &B::branchAngle, nullptr},
      {F, L"Length", 0, 1.5f, 0.01f, &B::branchLength, nullptr},
      {H, L"Leaves", 0, 1, 0.01f, nullptr, nullptr},
      {I, L"Per segment", 0, 30, 1, nullptr, &B::leavesPerSeg},
      {F, L"Start", 0, 1, 0.01f, &B::leafStart, nullptr},
      {F, L"Length (m)", 0, 0.6f, 0.002f, &B::leafLength, nullptr},
      {F, L"Width (m)", 0, 0.6f, 0.002f, &B::leafWidth, nullptr},
      {F, L"Angle", 0, 120, 1, &B::leafAngle, nullptr},
      {F, L"Droop", 0, 2, 0.01f, &B::leafDroop, nullptr},
      {H, L"Flower, cap, grass", 0, 1, 0.01f, nullptr, nullptr},
      {I, L"Petals", 0, 40, 1, nullptr, &B::petals},
      {F, L"Flower size (m)", 0, 0.6f, 0.002f, &B::flowerSize, nullptr},
      {I, L"Grass blades", 1, 80, 1, nullptr, &B::grassBlades},
      {H, L"Colour", 0, 1, 0.01f, nullptr, nullptr},
      {C, L"Stem", 0, 1, 0.01f, &B::barkR, nullptr},
      {C, L"Leaf", 0, 1, 0.01f, &B::leafR, nullptr},
      {C, L"Petal / cap", 0, 1, 0.01f, &B::petalR, nullptr},
      {F, L"Variation", 0, 1, 0.01f, &B::colourVar, nullptr},
      {F, L"Glow", 0, 20, 0.05f, &B::glow, nullptr},
      {P, L"RESET THIS BRUSH", 0, 1, 0.01f, nullptr, nullptr},
  };
  const std::vector<BrushSettingRow>& rows = BrushSettingRows();
  ASSERT_EQ(rows.size(), std::size(table));
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const BrushSettingRow& r = rows[k];
    const Expected& e = table[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(r.kind, e.kind);
    EXPECT_STREQ(r.label, e.label);
    EXPECT_EQ(r.min, e.min);
    EXPECT_EQ(r.max, e.max);
    EXPECT_EQ(r.step, e.step);
    // No row carries a list of items.
    EXPECT_TRUE(r.items.empty());
    EXPECT_EQ(r.floats[0], e.f0);
    EXPECT_EQ(r.intField, e.i);
  }
  // Colours are three fields, red first.
  EXPECT_EQ(rows[30].floats[1], &B::barkG);
  EXPECT_EQ(rows[30].floats[2], &B::barkB);
  EXPECT_EQ(rows[31].floats[2], &B::leafB);
  EXPECT_EQ(rows[32].floats[1], &B::petalG);
}

// A built-in brush lies within the ranges when limiting it to the rows leaves every row value as
// it was.
TEST(BrushSettingRows, BuiltInBrushesLieWithinTheRanges) {
  for (const wh::Brush& builtIn : wh::BuiltInBrushes()) {
    wh::Brush limited = builtIn;
    LimitBrushToRows(limited);
    EXPECT_EQ(RowValues(limited), RowValues(builtIn)) << builtIn.name;
  }
}

}  // namespace
