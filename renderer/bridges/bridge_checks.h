// Checks on what the products hand over, and the copy of their density grids. The
// products run in the host process and are trusted by module name, but their data
// is outside input: a claim that would fail a frame or overrun a buffer is refused.
#pragma once

#include "engines/records/cloud_layer.h"
#include "engines/records/vdb_grid.h"
#include "platform/host/maths/matrix3.h"
#include "renderer/bridges/bridge_records.h"

#include <cstdint>
#include <memory>

// The most voxels of one bridge grid: the GPU bake's budget.
inline constexpr int64_t kMaxBridgeGridVoxels = 400000000;

// A grid is used only with every count above 0, a finite voxel size above 0 and
// at most kMaxBridgeGridVoxels voxels.
bool GridClaimUsable(const int32_t dims[3], float voxelSize);

// A copy of the product's densities (dims x * y * z floats from data, in its order)
// as a grid named "density"; null when the claim is refused, data is null or the
// memory cannot be had.
std::shared_ptr<const olcloud::VdbGrid> CopyBridgeGrid(const int32_t dims[3], const int32_t minIndex[3],
                                                       float voxelSize, float aux, const float* data);

// The deck of box record i, or false when its box, centre or resolution factor is
// not finite or its box is inverted: the engines would refuse the whole frame.
bool DeckFromBox(const CloudBoxRecord& box, CloudDeck* deck);

// A layer record as the product left it, with the words that only this process can
// fill put back to their defaults: the host pointers, texture handles and the shape
// and density-map switches that guard them (the engines would read through them),
// and the alignment words (the record is hashed byte for byte).
void KeepOwnWords(olcloud::CloudParams* params);

// The inverse of a transform; false when a value is not finite or the axes cannot
// be inverted.
bool InvertTransform(const Matrix3& m, Matrix3* inverse);

// The four rows (axes, then translation) as a matrix and its inverse, as
// InvertTransform accepts them.
bool TransformFromRows(const float rows[12], Matrix3* toWorld, Matrix3* toLocal);
