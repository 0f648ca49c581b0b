// The fixed head of a painted item record, up to its point count; the points
// follow it as 24-byte records.
#pragma once

#include "plants/paint/painted_item.h"

#include <cstddef>
#include <cstdint>

namespace scene_chunk {

inline constexpr std::size_t kItemHeadBytes = 50;  // 49 without the flag byte (version 1)

// Calls f on every field of the head in stored order; the flag only when the
// record has one.
template <class Item, class Count, class F>
void ForEachItemHeadField(Item& item, bool hasFlag, Count& pointCount, F&& f) {
  f(item.snapshot), f(item.isStroke), f(item.scale), f(item.density), f(item.unitsPerMetre), f(item.seed);
  if (hasFlag) f(item.flag);
  f(item.position), f(item.normal), f(pointCount);
}

}  // namespace scene_chunk
