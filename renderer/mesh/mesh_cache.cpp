/*
 * Keeps the per-slot mesh caches and the reference makers that mark them stale. A GeoWatcher holds
 * one reference per watched node and sets dirty on a watched change or a deletion. Watch and Clear
 * suspend undo recording around every reference change.
 */
#include "renderer/mesh/mesh_cache.h"

#include "platform/host/scene/inode.h"
#include "platform/host/undo/hold.h"

namespace owmesh {

void ResetMeshSceneCache(MeshSceneCache& cache) { cache = MeshSceneCache{}; }

GeoWatcher::~GeoWatcher() { DropAll(); }

void GeoWatcher::DropAll() {
  // Newest first, so each unlink finds its entry at the end of the link list.
  for (int i = NumRefs() - 1; i >= 0; --i)
    if (refs_[static_cast<std::size_t>(i)]) ReplaceReference(i, nullptr, FALSE);
  refs_.clear();
}

void GeoWatcher::Watch(const std::vector<INode*>& nodes) {
  theHold.Suspend();
  DropAll();
  // Sized before linking, because SetReference ignores any index at or past NumRefs.
  refs_.assign(nodes.size(), nullptr);
  for (std::size_t i = 0; i < nodes.size(); ++i) ReplaceReference(static_cast<int>(i), nodes[i], FALSE);
  theHold.Resume();
}

void GeoWatcher::Clear() {
  theHold.Suspend();
  DropAll();
  theHold.Resume();
  // A cleared watcher reports dirty, so the next extraction rebuilds.
  dirty = true;
}

RefTargetHandle GeoWatcher::GetReference(int i) {
  return i >= 0 && i < NumRefs() ? refs_[static_cast<std::size_t>(i)] : nullptr;
}

void GeoWatcher::SetReference(int i, RefTargetHandle target) {
  if (i >= 0 && i < NumRefs()) refs_[static_cast<std::size_t>(i)] = target;
}

RefResult GeoWatcher::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                                       BOOL) {
  if (message == REFMSG_CHANGE && (partID & kWatchedParts) != 0) {
    dirty = true;
  } else if (message == REFMSG_TARGET_DELETED) {
    dirty = true;
    // Every matching slot is set to null, so DropAll and GetReference never return the deleted
    // node.
    for (RefTargetHandle& r : refs_)
      if (r == hTarget) r = nullptr;
  }
  return REF_SUCCEED;
}

void ClearMeshSceneCaches() {
  for (MeshSceneCache& cache : MeshCaches) ResetMeshSceneCache(cache);
  for (std::unique_ptr<GeoWatcher>& watcher : GeoWatchers)
    if (watcher) watcher->Clear();
}

}  // namespace owmesh
