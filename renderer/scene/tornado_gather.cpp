// Tornado objects of the tornado product: one volume per density grid, and the
// product's lightning. Tornado volumes and bolts are in world metres already.
#include "platform/host/scene/inode.h"
#include "renderer/bridges/bridge_checks.h"
#include "renderer/bridges/bridges.h"
#include "renderer/scene/node_caches.h"
#include "renderer/scene/scene_walk.h"

#include <algorithm>

namespace {

// The volume's shading: the defaults, then the words the record carries.
void TornadoMaterial(const TornadoGridRecord& g, olcloud::VolumeMaterial* m) {
  // Defaults come first, so every field the record does not carry keeps its initial value.
  olcloud::InitVolumeMaterial(m);
  for (int c = 0; c < 3; ++c) {
    m->albedo[c] = g.albedo[c];
    m->baseTint[c] = g.baseTint[c];
    m->emission[c] = g.emission[c];
  }
  m->baseTintAmount = g.baseTintAmount;
  m->baseTintHeight = g.baseTintHeight;
  m->emissionStrength = g.emissionStrength;
}

// The deck over the grid's voxels; false when that box is no usable box.
bool TornadoDeck(const TornadoGridRecord& g, CloudDeck* deck) {
  const float v = g.voxelSize;
  CloudBoxRecord box{};
  // The box spans the grid's voxels in world metres: minIndex (-10, 0, 5), dims (20, 20, 40) and
  // voxel 0.5 give x -5 to 5, y 0 to 10, z 2.5 to 22.5.
  box.minX = static_cast<float>(g.minIndex[0]) * v;
  box.minY = static_cast<float>(g.minIndex[1]) * v;
  box.minZ = static_cast<float>(g.minIndex[2]) * v;
  box.maxX = (static_cast<float>(g.minIndex[0]) + static_cast<float>(g.dims[0])) * v;
  box.maxY = (static_cast<float>(g.minIndex[1]) + static_cast<float>(g.dims[1])) * v;
  box.maxZ = (static_cast<float>(g.minIndex[2]) + static_cast<float>(g.dims[2])) * v;
  box.resolutionFactor = 8.0f;
  box.centreX = 0.5f * (box.minX + box.maxX);
  box.centreY = 0.5f * (box.minY + box.maxY);
  box.centreZ = 0.5f * (box.minZ + box.maxZ);
  box.index = 1;
  // DeckFromBox decides whether the box is usable; the deck's altitude and thickness then follow
  // the box's z range.
  if (!DeckFromBox(box, deck)) return false;
  deck->params.extinction = g.extinction;
  deck->params.baseAltitude = box.minZ;
  deck->params.thickness = box.maxZ - box.minZ;
  return true;
}

// Appends up to the frame's cap in all.
template <class Record>
void AppendCapped(std::vector<Record>& to, const Record* from, int32_t count, size_t cap) {
  // A null source, a non-positive count or a full target adds nothing; otherwise only the room
  // left is taken: 900 held, cap 1000 and count 300 append 100.
  if (!from || count <= 0 || to.size() >= cap) return;
  const size_t n = std::min(static_cast<size_t>(count), cap - to.size());
  to.insert(to.end(), from, from + n);
}

}  // namespace

void GatherTornadoNode(INode* node, TimeValue t, GatheredScene* scene) {
  TornadoBridgeTable* table = GetTornadoBridge();
  if (!node || !table || !table->getTornado) return;
  TornadoOutRecord out{};
  const bool ok = table->getTornado(node, t, &out) != 0;
  if (ok) {
    const uint32_t handle = static_cast<uint32_t>(node->GetHandle());
    // Clamping to the record's array size keeps a negative or oversized gridCount from indexing
    // past out.grids.
    const int count = std::clamp(out.gridCount, 0, kTornadoGridRecords);
    for (int i = 0; i < count; ++i) {
      const TornadoGridRecord& g = out.grids[i];
      if (!g.data || !GridClaimUsable(g.dims, g.voxelSize)) continue;
      CloudDeck deck;
      if (!TornadoDeck(g, &deck)) continue;
      // Each grid of a node gets its own entry and stamp: handle 5, grid 2 gives key 82.
      GridCacheEntry& entry = TornadoGridCache()[static_cast<uint64_t>(handle) * 16 + static_cast<uint64_t>(i)];
      std::shared_ptr<const olcloud::VdbGrid> grid =
          CachedBridgeGrid(entry, g.stamp, g.dims, g.minIndex, g.voxelSize, 0.0f, g.data);
      if (!grid) continue;
      CloudVolume volume;
      // The grid number goes into the top bits so that grids of one node get distinct handles:
      // handle 5, grid 0 gives 5 ^ 0x10000000.
      volume.handle = handle ^ (static_cast<uint32_t>(i + 1) << 28);
      volume.grid = std::move(grid);
      volume.gridStamp = g.stamp;
      TornadoMaterial(g, &volume.material);
      volume.decks.push_back(deck);
      scene->volumes.push_back(std::move(volume));
    }
    // A failed call's record is not read.
    AppendCapped(scene->boltSegments, out.boltSegments, out.boltSegmentCount,
                 static_cast<size_t>(owgpu::kMaxBoltSegments));
    AppendCapped(scene->flashLights, out.flashLights, out.flashLightCount,
                 static_cast<size_t>(owgpu::kMaxFlashLights));
  }
  // Release runs after a success, and also after a failure that still set a release handle; grids
  // already passed through CachedBridgeGrid were copied from the product's data.
  if (table->releaseTornado && (ok || out.releaseHandle != 0)) table->releaseTornado(out.releaseHandle);
}
