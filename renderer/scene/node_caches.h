// The scene walk's per-node caches: bridge grids by stamp and shape fields by mesh
// hash, so that an unchanged node costs no copy and no rebuild. Process-wide, read
// and written only by walks on the host thread.
#pragma once

#include "engines/cloud/shape_sdf.h"
#include "engines/records/vdb_grid.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

struct GridCacheEntry {
  uint64_t stamp = 0;
  std::shared_ptr<const olcloud::VdbGrid> grid;
};

struct ShapeCacheEntry {
  bool built = false;  // a build was tried for the hash
  uint64_t hash = 0;
  std::shared_ptr<const olshape::ShapeSDF> field;  // null once built: the build failed
};

// Keyed by node handle.
std::unordered_map<uint32_t, GridCacheEntry>& CloudGridCache();
std::unordered_map<uint32_t, ShapeCacheEntry>& ShapeFieldCache();
// Keyed by node handle times 16 plus the grid index; never emptied.
std::unordered_map<uint64_t, GridCacheEntry>& TornadoGridCache();

// Counts a shape-field build for the test controls.
void NoteShapeFieldBuild();

// Registers ClearNodeCaches for a reset, a new scene and a file open, once per process.
void RegisterNodeCacheClearing();

// The entry's grid, copied anew from the product's data when the entry has none or
// another stamp; null (and the entry emptied) when the product's claim is refused.
std::shared_ptr<const olcloud::VdbGrid> CachedBridgeGrid(GridCacheEntry& entry, uint64_t stamp,
                                                         const int32_t dims[3], const int32_t minIndex[3],
                                                         float voxelSize, float aux, const float* data);
