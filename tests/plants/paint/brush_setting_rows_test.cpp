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
  ASSERT_EQ(BrushSettingRows().size(), 36u);
  const std::vector<double> defaults = RowValues(wh::Brush());
  ASSERT_EQ(defaults.size(), 35u);
  std::set<std::size_t> seen;
  for (std::size_t field = 0; field < 36; ++field) {
    uint8_t bytes[wh::kBrushSettingBytes];
    wh::Brush brush;
    wh::BrushSettingsToBytes(brush, bytes);
    // A value no default has, read as an int or as a float.
    const uint32_t marker = 0x42F6E979u;
    std::memcpy(bytes + 4 * field, &marker, 4);
    wh::BrushSettingsFromBytes(bytes, sizeof bytes, brush);
    const std::vector<double> values = RowValues(brush);
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < values.size(); ++i)
      if (values[i] != defaults[i]) changed.push_back(i);
    if (field == 0) {
      EXPECT_TRUE(changed.empty()) << "the kind has no row";
      continue;
    }
    ASSERT_EQ(changed.size(), 1u) << "field " << field;
    EXPECT_TRUE(seen.insert(changed[0]).second) << "field " << field;
  }
  for (const BrushSettingRow& row : BrushSettingRows()) {
    const bool valued = row.kind == kControlFloatSlider || row.kind == kControlIntSlider;
    EXPECT_EQ(valued, row.field == BrushField::kFloat || row.field == BrushField::kInt) << row.label;
    EXPECT_EQ(row.kind == kControlColourSwatch, row.field == BrushField::kColour) << row.label;
    EXPECT_LT(row.min, row.max) << row.label;
  }
}

TEST(BrushSettingRows, BuiltInBrushesLieWithinTheRanges) {
  for (const wh::Brush& builtIn : wh::BuiltInBrushes()) {
    wh::Brush limited = builtIn;
    LimitBrushToRows(limited);
    EXPECT_EQ(RowValues(limited), RowValues(builtIn)) << builtIn.name;
  }
}

}  // namespace
