/*
 * Holds the scene walk's three per-node caches as function-local statics, so each map is made on
 * first use and lasts for the process. CachedBridgeGrid reuses an entry's grid while its stamp
 * matches and copies the product's data otherwise. ClearNodeCaches is hooked to host notifications
 * once, by RegisterNodeCacheClearing, and empties the cloud-grid and shape-field maps but leaves
 * the tornado map. The test controls empty all three maps, clear the registration flag and the
 * build count, and report sizes.
 */
#include "renderer/scene/node_caches.h"

#include "renderer/bridges/bridge_checks.h"
#include "renderer/scene/scene_walk.h"
#include "renderer/scene/scene_walk_test_control.h"

namespace {

bool gClearingRegistered = false;
int gShapeFieldBuilds = 0;

}  // namespace

std::unordered_map<uint32_t, GridCacheEntry>& CloudGridCache() {
  static std::unordered_map<uint32_t, GridCacheEntry> cache;
  return cache;
}

std::unordered_map<uint32_t, ShapeCacheEntry>& ShapeFieldCache() {
  static std::unordered_map<uint32_t, ShapeCacheEntry> cache;
  return cache;
}

std::unordered_map<uint64_t, GridCacheEntry>& TornadoGridCache() {
  static std::unordered_map<uint64_t, GridCacheEntry> cache;
  return cache;
}

void NoteShapeFieldBuild() { ++gShapeFieldBuilds; }

void RegisterNodeCacheClearing() {
  // Every gather calls this, so the flag keeps the notifications registered once; ResetNodeCaches
  // clears it again.
  if (gClearingRegistered) return;
  gClearingRegistered = true;
  for (int code : {NOTIFY_SYSTEM_PRE_RESET, NOTIFY_SYSTEM_PRE_NEW, NOTIFY_FILE_PRE_OPEN})
    RegisterNotification(ClearNodeCaches, nullptr, code);
}

void ClearNodeCaches(void*, NotifyInfo*) {
  CloudGridCache().clear();
  ShapeFieldCache().clear();
}

std::shared_ptr<const olcloud::VdbGrid> CachedBridgeGrid(GridCacheEntry& entry, uint64_t stamp,
                                                         const int32_t dims[3], const int32_t minIndex[3],
                                                         float voxelSize, float aux, const float* data) {
  // An entry holding a grid at stamp 7 returns it for stamp 7, and for stamp 8 the data is copied
  // and the stamp becomes 8. A null copy leaves grid empty, so the next call copies again even
  // with the same stamp.
  if (entry.grid && entry.stamp == stamp) return entry.grid;
  entry.grid = CopyBridgeGrid(dims, minIndex, voxelSize, aux, data);
  entry.stamp = stamp;
  return entry.grid;
}

namespace owscene::testcontrol {

void ResetNodeCaches() {
  ClearNodeCaches();
  TornadoGridCache().clear();
  gClearingRegistered = false;
  gShapeFieldBuilds = 0;
}

size_t CloudGridEntries() { return CloudGridCache().size(); }
size_t ShapeFieldEntries() { return ShapeFieldCache().size(); }
size_t TornadoGridEntries() { return TornadoGridCache().size(); }
int ShapeFieldBuilds() { return gShapeFieldBuilds; }

}  // namespace owscene::testcontrol
