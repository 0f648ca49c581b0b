// The density map of a cloud material: a texture map's luminance baked into a
// 512 x 512 grid, cached by map, fingerprint, power and validity.
#include "renderer/materials/shade_contexts.h"
#include "renderer/materials/texture_maps.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// Values per grid, row-major with kDensityMapSize values per row; a cached grid of any other
// length is never reused.
constexpr std::size_t kGridValues = static_cast<std::size_t>(kDensityMapSize) * kDensityMapSize;

struct DensityEntry {
  Texmap* map;
  Interval validity;
  float power;
  uint64_t fingerprint;
  DensityMapGrid grid;
};

// Oldest first.
std::deque<DensityEntry>& DensityCache() {
  // Entries are appended and the oldest is dropped; a hit does not move its entry, so eviction
  // follows insertion order, not use.
  static std::deque<DensityEntry> cache;
  return cache;
}

}  // namespace

DensityMapGrid BakeDensityMap(Texmap* map, TimeValue t, float power) {
  if (!map) return nullptr;
  PrepareTexmap(map, t);
  const uint64_t fingerprint = TexmapFingerprint(map, t);
  auto& cache = DensityCache();
  for (const DensityEntry& e : cache) {
    // A match must also have the same power and still be valid at t, so the same map at another
    // power or outside its span bakes again.
    if (e.map == map && e.fingerprint == fingerprint && e.power == power && e.grid &&
        e.grid->size() == kGridValues && e.validity.InInterval(t))
      return e.grid;
  }
  auto grid = std::make_shared<std::vector<float>>(kGridValues);
  owmesh::BakeSC sc(0.0f, 0.0f, t);
  constexpr float kInv = 1.0f / kDensityMapSize;
  for (int j = 0; j < kDensityMapSize; ++j) {
    // Samples sit at cell centres: row 0 reads v = 0.5/512, about 0.001, and the last column reads
    // u = 511.5/512.
    const float v = (static_cast<float>(j) + 0.5f) * kInv;
    for (int k = 0; k < kDensityMapSize; ++k) {
      sc.SetCoords((static_cast<float>(k) + 0.5f) * kInv, v);
      const AColor c = map->EvalColor(sc);
      float l = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
      // Non-finite luminance becomes 0, and the rest is clamped to 0..1 before the power, so 0.25
      // at power 2 stores 0.0625.
      l = std::isfinite(l) ? std::clamp(l, 0.0f, 1.0f) : 0.0f;
      if (power != 1.0f) l = std::pow(l, power);
      (*grid)[static_cast<std::size_t>(j) * kDensityMapSize + static_cast<std::size_t>(k)] = l;
    }
  }
  DensityMapGrid shared = std::move(grid);
  cache.push_back({map, TexmapCacheValidity(map, t), power, fingerprint, shared});
  if (cache.size() > kDensityMapCacheSize) cache.pop_front();
  return shared;
}

void ClearDensityMapCache() { DensityCache().clear(); }

std::size_t DensityMapCacheCount() { return DensityCache().size(); }
