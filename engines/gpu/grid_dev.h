// How kernels see a baked grid: a density grid as a 16-bit texture with its placement
// and scale, and a lighting grid as a float2 texture with its placement. Shared by the
// host code and the kernels, so the layouts are asserted under both compilers.
#pragma once

#include "platform/cuda/runtime.h"

#include <stddef.h>
#include <stdint.h>

namespace owgpu {

// 72 bytes. Texel coordinate of a layer-space point p: (p - origin) x invVoxel.
struct GridDev {
    uint64_t texture;    // 16-bit density, read normalised (0..1)
    float3 origin;       // lower corner
    float3 invVoxel;     // 1 / voxel size per axis
    float3 boundsMin;    // equal to origin
    float3 boundsMax;    // origin + dims x voxel size
    float minVoxel;      // smallest voxel edge
    float densityScale;  // texture value x densityScale = density
    float fadeWidth;     // blend band at a near grid's border; 0 for other grids
    int32_t valid;       // 0 for an empty slot
};
static_assert(sizeof(GridDev) == 72 && alignof(GridDev) == 8);
static_assert(offsetof(GridDev, origin) == 8);
static_assert(offsetof(GridDev, invVoxel) == 20);
static_assert(offsetof(GridDev, boundsMin) == 32);
static_assert(offsetof(GridDev, boundsMax) == 44);
static_assert(offsetof(GridDev, minVoxel) == 56);
static_assert(offsetof(GridDev, densityScale) == 60);
static_assert(offsetof(GridDev, fadeWidth) == 64);
static_assert(offsetof(GridDev, valid) == 68);

// A GI or cloud-light grid: float2 cells, cell coordinate (p - origin) x invCell.
struct GridRef {
    uint64_t texture;
    float3 origin;
    float3 invCell;
    int32_t valid;
};
static_assert(sizeof(GridRef) == 40 && alignof(GridRef) == 8);
static_assert(offsetof(GridRef, origin) == 8);
static_assert(offsetof(GridRef, invCell) == 20);
static_assert(offsetof(GridRef, valid) == 32);

}  // namespace owgpu
