// Host-side per-thread cache of the coverage factor at cumulus cell centres. Each
// density sample looks up nine cells, mostly the same ones as its neighbours, and
// the coverage map costs two fBm evaluations. The cache is exact: a hit returns the
// value the map would compute, so device code (which has no cache) agrees.
#pragma once

#include <stdint.h>

namespace olcloud {

struct CloudParams;

// Key of the fields that move the coverage map; never 0.
uint32_t CoverageCacheKey(const CloudParams& p);

// Coverage factor at the centre of cell (cx, cy) of step max(cellSize, 1), through
// the calling thread's cache. `key` must be CoverageCacheKey(p).
float CoverageMapCached(int32_t cx, int32_t cy, const CloudParams& p, uint32_t key);

}  // namespace olcloud
