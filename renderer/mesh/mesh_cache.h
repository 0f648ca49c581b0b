// The geometry kept between mesh extractions: one cache per caller slot (0 the
// playback window, 1 final renders) and one watcher per slot that learns of
// edits, moves and deletions of the nodes the cache was built from. Both are
// static objects of the deliverable, used only on the host's thread.
#pragma once

#include "platform/host/scene/reference.h"

#include <cstdint>
#include <memory>
#include <vector>

class INode;

namespace owmesh {

inline constexpr int kMeshCacheSlots = 2;

// One face of the cache: its node (an index into nodeHandles) and its 0-based
// host material id.
struct CacheFace {
  int32_t node = 0;
  int32_t materialId = 0;
};

struct MeshSceneCache {
  std::vector<uint32_t> handles;  // every collected mesh node of the last rebuild
  std::vector<Interval> validity;  // one per entry of handles
  // Shared with the scenes handed out; a rebuild makes new ones.
  std::shared_ptr<std::vector<float>> positions;
  std::shared_ptr<std::vector<float>> normals;
  std::shared_ptr<std::vector<float>> uvs;
  std::vector<CacheFace> faces;
  std::vector<uint32_t> nodeHandles;  // the nodes that converted to a triangle mesh
  std::shared_ptr<std::vector<uint32_t>> cornerBase;  // null unless some face needs it
  std::shared_ptr<std::vector<uint32_t>> cornerEmission;
  int64_t version = 0;  // 0: never built
  float unitScale = 1.0f;
};

// Empty, with unitScale 1 and no arrays.
void ResetMeshSceneCache(MeshSceneCache& cache);

// The change parts that make a slot's geometry stale: topology, geometry,
// texture maps, materials, the host's display-approximation and extension
// parts, and node moves.
inline constexpr PartID kWatchedParts = PART_TOPO | PART_GEOM | PART_TEXMAP | PART_MTL | PART_DISP_APPROX |
                                        PART_EXTENSION | PART_TM;

// Holds a reference to every mesh node of its slot's last rebuild. Dropping a
// reference never deletes the node.
class GeoWatcher : public ReferenceMaker {
public:
  ~GeoWatcher() override;

  // Set by a watched change or a deleted node; cleared by the rebuild.
  bool dirty = true;

  // Points the references at nodes, in order, with undo recording suspended.
  void Watch(const std::vector<INode*>& nodes);
  // Drops every reference (undo suspended) and sets dirty.
  void Clear();

  int NumRefs() override { return static_cast<int>(refs_.size()); }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle target) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;

private:
  void DropAll();
  std::vector<RefTargetHandle> refs_;
};

// The slots and their watchers (made on a slot's first extraction).
extern MeshSceneCache MeshCaches[kMeshCacheSlots];
extern std::unique_ptr<GeoWatcher> GeoWatchers[kMeshCacheSlots];

// Empties both slots and every existing watcher.
void ClearMeshSceneCaches();

}  // namespace owmesh
