// One brush of the chunk's brush list or snapshots.
#include "plants/paint/brush_setting_rows.h"
#include "plants/scene_chunk/chunk_bytes.h"
#include "plants/scene_chunk/object_chunk.h"

#include <cmath>
#include <limits>

using namespace scene_chunk;

namespace {

// Brush floats that are not finite after the overlay take the value they had
// before it. The rows name every float of a brush.
void KeepFiniteFrom(const wh::Brush& before, wh::Brush& after) {
  // A colour row points at three float members and a float row at one; rows of any other kind hold
  // no floats to check.
  for (const BrushSettingRow& row : BrushSettingRows()) {
    const int n = row.field == BrushField::kColour ? 3 : row.field == BrushField::kFloat ? 1 : 0;
    for (int c = 0; c < n; ++c) {
      float& v = after.*row.floats[c];
      if (!std::isfinite(v)) v = before.*row.floats[c];
    }
  }
}

// The first built-in whose name matches exactly wins; nullptr when none does.
const wh::Brush* BuiltInNamed(const std::string& name) {
  for (const wh::Brush& b : wh::BuiltInBrushes())
    if (b.name == name) return &b;
  return nullptr;
}

}  // namespace

bool SaveBrush(ISave* save, const wh::Brush& brush) {
  // The name length goes out as a signed 32-bit count, so a longer name fails the record before
  // any byte is written.
  if (brush.name.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  uint8_t settings[wh::kBrushSettingBytes];
  wh::BrushSettingsToBytes(brush, settings);
  return WriteI32(save, static_cast<std::int32_t>(brush.name.size())) &&
         WriteAll(save, brush.name.data(), brush.name.size()) &&
         WriteI32(save, static_cast<std::int32_t>(wh::kBrushSettingBytes)) &&
         WriteAll(save, settings, sizeof settings);
}

bool LoadBrush(ILoad* load, wh::Brush& brush) {
  std::int32_t nameLength = 0;
  if (!ReadI32(load, nameLength)) return false;
  // At most kMaxBrushNameBytes of the name are kept: a stored length of 10000 keeps 4096 and skips
  // the other 5904. A zero or negative length reads as an empty name with nothing to skip.
  const std::size_t kept = nameLength > 0 ? std::min<std::size_t>(static_cast<std::size_t>(nameLength),
                                                                  kMaxBrushNameBytes)
                                          : 0;
  std::string name(kept, ' ');
  if (!ReadAll(load, name.data(), kept)) return false;
  if (nameLength > 0 && !SkipBytes(load, static_cast<std::uint64_t>(nameLength) - kept)) return false;

  std::int32_t settingsLength = 0;
  if (!ReadI32(load, settingsLength)) return false;
  uint8_t settings[wh::kBrushSettingBytes];
  // Settings work the same way: a longer stored block has its tail skipped, and a shorter one
  // fills only the front of the buffer, so only `used` bytes are handed on.
  const std::size_t used = settingsLength > 0 ? std::min<std::size_t>(static_cast<std::size_t>(settingsLength),
                                                                      wh::kBrushSettingBytes)
                                              : 0;
  if (!ReadAll(load, settings, used)) return false;
  if (settingsLength > 0 && !SkipBytes(load, static_cast<std::uint64_t>(settingsLength) - used)) return false;

  // The record is whole: build the brush apart, then take it.
  wh::Brush loaded = brush;
  // A name that matches a built-in starts from that brush, so settings the stored bytes do not
  // cover take the built-in's values rather than the caller's.
  if (const wh::Brush* builtIn = BuiltInNamed(name)) loaded = *builtIn;
  loaded.name = std::move(name);
  // This copy, taken after the name but before the overlay, is what a non-finite stored float
  // falls back to.
  const wh::Brush before = loaded;
  wh::BrushSettingsFromBytes(settings, used, loaded);
  KeepFiniteFrom(before, loaded);
  LimitBrushToRows(loaded);
  brush = std::move(loaded);
  return true;
}
