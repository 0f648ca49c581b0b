// Cloud objects of the cloud product, and the density map of its material.
#include "platform/host/materials/mtl.h"
#include "platform/host/params/param_block.h"
#include "platform/host/scene/inode.h"
#include "renderer/bridges/bridge_checks.h"
#include "renderer/bridges/bridges.h"
#include "renderer/materials/cloud_material.h"
#include "renderer/materials/param_lookup.h"
#include "renderer/materials/texture_maps.h"
#include "renderer/scene/node_caches.h"
#include "renderer/scene/scene_walk.h"

#include <algorithm>
#include <array>

namespace {

// The first texture-map parameter of the material's block 0 named "densityMap" in
// any letter case, at t.
Texmap* DensityMapOf(Mtl* material, TimeValue t) {
  // Only parameter block 0 is searched; a material without it has no map.
  IParamBlock2* block = material->GetParamBlock(0);
  if (!block) return nullptr;
  for (int i = 0; i < block->NumParams(); ++i) {
    const ParamDef& def = block->GetParamDef(block->IndextoID(i));
    // Names are lowercased before comparing, so "DensityMap" matches; the first texture-map match
    // returns its map at t, null included.
    if (def.type == TYPE_TEXMAP && LowerAscii(def.int_name) == L"densitymap") return block->GetTexmap(def.ID, t);
  }
  return nullptr;
}

}  // namespace

// Asks the bridge for at most kCloudDeckCapacity deck boxes and parameter records, plus the node's
// transform rows. It returns false when the bridge or its call is missing, the answer is 0 or
// less, no deck is valid, or the rows give no transform.
bool GatherCloudNode(INode* node, TimeValue t, CloudVolume* volume) {
  RegisterNodeCacheClearing();
  CloudBridgeTable* table = GetCloudBridge();
  if (!node || !table || !table->getCloudDecks) return false;

  std::array<olcloud::CloudParams, kCloudDeckCapacity> records;
  for (olcloud::CloudParams& p : records) olcloud::InitCloudParams(&p);
  std::array<CloudBoxRecord, kCloudDeckCapacity> boxes{};
  // Starts as an identity with a zero origin, so any entries the bridge does not write keep those
  // values.
  float rows[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  CloudGridDescriptor descriptor{};
  const int32_t result = table->getCloudDecks(node, t, boxes.data(), records.data(),
                                              static_cast<int32_t>(sizeof(olcloud::CloudParams)), kCloudDeckCapacity,
                                              rows, &descriptor);

  // The product's grid is given back whatever else its answer holds.
  std::shared_ptr<const olcloud::VdbGrid> grid;
  if (descriptor.data) {
    // The grid is cached only on a positive answer, but data that came back is released either
    // way, after the caching.
    if (result > 0)
      grid = CachedBridgeGrid(CloudGridCache()[static_cast<uint32_t>(node->GetHandle())], descriptor.stamp,
                              descriptor.dims, descriptor.minIndex, descriptor.voxelSize, descriptor.aux,
                              descriptor.data);
    if (table->releaseGrid) table->releaseGrid(descriptor.releaseHandle);
  }
  if (result <= 0) return false;

  // An answer above the capacity is capped, so only the records the arrays hold are read.
  const int count = std::min<int32_t>(result, kCloudDeckCapacity);
  for (int i = 0; i < count; ++i) {
    CloudDeck deck;
    // Boxes that DeckFromBox rejects are skipped.
    if (!DeckFromBox(boxes[static_cast<size_t>(i)], &deck)) continue;
    deck.params = records[static_cast<size_t>(i)];
    KeepOwnWords(&deck.params);
    volume->decks.push_back(deck);
  }
  if (volume->decks.empty() || !TransformFromRows(rows, &volume->toWorld, &volume->toLocal)) return false;

  // A grid from the bridge wins; a density-map grid is built only when there is none.
  if (grid) {
    volume->grid = std::move(grid);
    volume->gridStamp = descriptor.stamp;
  }
  olcloud::InitVolumeMaterial(&volume->material);
  ReadCloudVolumeMaterial(node->GetMtl(), t, volume->material);
  if (!volume->grid) BuildDensityMapGrid(node, t, volume);
  return true;
}

void BuildDensityMapGrid(INode* node, TimeValue t, CloudVolume* volume) {
  Mtl* material = node ? node->GetMtl() : nullptr;
  // Only the cloud material's class is searched for a density map.
  if (!material || material->ClassID() != kCloudMaterialClassId) return;
  Texmap* map = DensityMapOf(material, t);
  const olcloud::VolumeMaterial& vm = volume->material;
  // An amount of 0 or less, or NaN, skips the bake. The power is floored at 0.1 below.
  if (!map || !(vm.densityMapAmount > 0.0f)) return;
  ApplyDensityMap(BakeDensityMap(map, t, std::max(vm.densityMapPower, 0.1f)), volume);
}

void ApplyDensityMap(std::shared_ptr<const std::vector<float>> map, CloudVolume* volume) {
  // A map smaller than kDensityMapSize squared floats is ignored, and the decks are left as they
  // were.
  if (!map || map->size() < static_cast<size_t>(kDensityMapSize) * kDensityMapSize) return;
  const olcloud::VolumeMaterial& vm = volume->material;
  const int axis = std::clamp(vm.densityMapAxis, 0, 2);
  // The plane's two coordinates: (x, y), (x, z) or (y, z).
  const int u = axis == 2 ? 1 : 0;
  const int v = axis == 0 ? 1 : 2;
  for (CloudDeck& deck : volume->decks) {
    olcloud::CloudParams& p = deck.params;
    p.useDensityMap = 1;
    p.mapAxis = axis;
    p.mapDims[0] = kDensityMapSize;
    p.mapDims[1] = kDensityMapSize;
    p.mapOrigin[0] = deck.boxMin[static_cast<size_t>(u)];
    p.mapOrigin[1] = deck.boxMin[static_cast<size_t>(v)];
    // Inverse extents, floored at 1e-6 so a flat box gives 1e6 rather than infinity; e.g. a box
    // 200 wide gives 0.005.
    p.mapInvSize[0] = 1.0f / std::max(deck.boxMax[static_cast<size_t>(u)] - deck.boxMin[static_cast<size_t>(u)], 1e-6f);
    p.mapInvSize[1] = 1.0f / std::max(deck.boxMax[static_cast<size_t>(v)] - deck.boxMin[static_cast<size_t>(v)], 1e-6f);
    // The amount is capped at 1.
    p.mapAmount = std::min(vm.densityMapAmount, 1.0f);
    // Each deck points into the shared vector's storage; moving the pointer into the volume below
    // keeps that storage alive for as long as the volume holds it.
    p.mapData = map->data();
    p.mapTexture = 0;
  }
  volume->densityMap = std::move(map);
}
