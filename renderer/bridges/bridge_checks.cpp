/*
 * Turns what a product hands over into this renderer's values, or refuses it. GridClaimUsable
 * bounds a grid's size, and CopyBridgeGrid copies densities only after that check passes.
 * DeckFromBox and TransformFromRows check everything before they write anything, so a refusal
 * leaves their output arguments as they were.
 */
#include "renderer/bridges/bridge_checks.h"

#include <cmath>
#include <new>

bool GridClaimUsable(const int32_t dims[3], float voxelSize) {
  if (!(std::isfinite(voxelSize) && voxelSize > 0.0f)) return false;
  int64_t voxels = 1;
  for (int a = 0; a < 3; ++a) {
    if (dims[a] <= 0) return false;
    voxels *= dims[a];  // at most 400M times 2^31 before the check below: no overflow
    // The limit is checked after each factor, so a refusal comes as soon as the running product
    // exceeds it: dims {1000, 1000, 401} reach 401,000,000 at the third factor and are refused,
    // while {1000, 1000, 400} pass at exactly the limit.
    if (voxels > kMaxBridgeGridVoxels) return false;
  }
  return true;
}

std::shared_ptr<const olcloud::VdbGrid> CopyBridgeGrid(const int32_t dims[3], const int32_t minIndex[3],
                                                       float voxelSize, float aux, const float* data) {
  if (!data || !GridClaimUsable(dims, voxelSize)) return nullptr;
  try {
    std::shared_ptr<olcloud::VdbGrid> grid = olcloud::MakeVdbGrid();
    for (int a = 0; a < 3; ++a) {
      grid->dims[a] = dims[a];
      grid->minIndex[a] = minIndex[a];
    }
    grid->voxelSize = voxelSize;
    grid->aux = aux;
    grid->name = "density";
    // This cannot overflow because the claim check held the product to at most
    // kMaxBridgeGridVoxels: dims {100, 200, 50} copy 1,000,000 floats.
    const size_t count = static_cast<size_t>(dims[0]) * static_cast<size_t>(dims[1]) * static_cast<size_t>(dims[2]);
    // In the product's order (ExternalGridIndex reads it), unchanged.
    grid->data.assign(data, data + count);
    return grid;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool DeckFromBox(const CloudBoxRecord& box, CloudDeck* deck) {
  const float values[] = {box.minX, box.maxX, box.minY,    box.maxY,    box.minZ,
                          box.maxZ, box.resolutionFactor, box.centreX, box.centreY, box.centreZ};
  for (float v : values)
    if (!std::isfinite(v)) return false;
  // Equal bounds pass, so a box that is flat on one axis is accepted; index is copied without any
  // check.
  if (box.minX > box.maxX || box.minY > box.maxY || box.minZ > box.maxZ) return false;
  deck->boxMin = {box.minX, box.minY, box.minZ};
  deck->boxMax = {box.maxX, box.maxY, box.maxZ};
  deck->resolutionFactor = box.resolutionFactor;
  deck->boxCentre = {box.centreX, box.centreY, box.centreZ};
  deck->index = box.index;
  return true;
}

void KeepOwnWords(olcloud::CloudParams* params) {
  params->useShape = 0;
  params->shapeData = nullptr;
  params->shapeTexture = 0;
  params->useDensityMap = 0;
  params->mapData = nullptr;
  params->mapTexture = 0;
  params->alignWord0 = 0;
  params->alignWord1 = 0;
}

bool InvertTransform(const Matrix3& m, Matrix3* inverse) {
  for (int r = 0; r < 4; ++r)
    for (int a = 0; a < 3; ++a)
      if (!std::isfinite(m[r][a])) return false;
  const Matrix3 result = Inverse(m);
  // Inverse answers the identity for a matrix it cannot invert.
  if (result.IsIdentity() && !m.IsIdentity()) return false;
  *inverse = result;
  return true;
}

bool TransformFromRows(const float rows[12], Matrix3* toWorld, Matrix3* toLocal) {
  const Matrix3 m(Point3(rows), Point3(rows + 3), Point3(rows + 6), Point3(rows + 9));
  // toLocal is written only when the inverse is accepted, and toWorld only after that, so a
  // refused transform leaves both untouched.
  if (!InvertTransform(m, toLocal)) return false;
  *toWorld = m;
  return true;
}
