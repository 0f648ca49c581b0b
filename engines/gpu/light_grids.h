// The two lighting grids built on a cached density grid: the GI grid (sky and ground
// visibility through the cloud) and the cloud-light grids (sun transmittance, blurred
// by 4 and by 16 diffusion steps), one per sun key. They live in their density grid's
// cache entry; the GI grid is rebuilt in place when its key changes, while a new sun
// key gets a grid of its own. Everything here runs under GpuMutex.
#pragma once

#include "engines/gpu/grid_cache.h"
#include "engines/gpu/light_kernels.h"
#include "engines/records/cloud_params.h"

#include <cstdint>
#include <string>

namespace owgpu {

enum class LightGridKind { Gi, CloudLight };

// Cells over the density grid's box for a GI quality (0 or below, 1, 2 or above): a
// cube root of the box volume over the cell budget, clamped per axis (x and y from 2
// for GI and from 4 for cloud light, z from 4, all to 256).
LightGridLayout SizeLightGrid(const CachedGrid& grid, LightGridKind kind, int32_t giQuality);

// FNV-1a 64 continued from the density grid's key over giQuality.
uint64_t GiGridKey(uint64_t densityKey, int32_t giQuality);
// Continued over round(512 x each sun component), giQuality and the extinction scale.
uint64_t CloudLightKey(uint64_t densityKey, float3 sunDirLayer, int32_t giQuality, float extinctionScale);

// Builds the GI grid of `grid` unless it already has one with the same key. A grid
// that a live frame still reads is kept as it is (the caller then finds its key
// unchanged and leaves the layer without GI).
bool BuildGiGridGpu(CachedGrid* grid, const olcloud::CloudParams& params, int32_t giQuality, std::string* error);

// Makes sure `grid` has a cloud-light grid under the key of this sun direction,
// quality and extinction scale (which multiplies the extinction; 1 when not above 0),
// and stamps it as used by the render in progress. Before a new one is built, the
// entry's cloud-light grids that no live frame or the render in progress reads are
// released; the others are never touched. On failure the entry has no grid under the
// key.
bool BuildCloudLightGrid(CachedGrid* grid, const olcloud::CloudParams& params, const float3& sunDirLayer,
                         float extinctionScale, int32_t giQuality, std::string* error);

// The entry's cloud-light grid under `key`, or null.
const CloudLightGrid* FindCloudLight(const CachedGrid& grid, uint64_t key);

}  // namespace owgpu
