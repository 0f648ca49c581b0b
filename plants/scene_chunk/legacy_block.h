// Reserved values of the plant object's scene-file chunk. A new object writes
// these; a loaded object writes back what it read. Nothing else reads them,
// and a clone starts again from these values.
#pragma once

#include <cstddef>
#include <cstdint>

struct LegacyBlock {
  std::int32_t int0 = 3;
  float float4 = 20.0f;
  float floats8[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  float float40 = 15.0f;
  std::int32_t int44 = 7;
};
static_assert(sizeof(LegacyBlock) == 48);
static_assert(offsetof(LegacyBlock, float4) == 4 && offsetof(LegacyBlock, floats8) == 8 &&
              offsetof(LegacyBlock, float40) == 40 && offsetof(LegacyBlock, int44) == 44);
