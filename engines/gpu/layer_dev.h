// The device record of one cloud layer, read by the pass kernel. Begin writes it from
// the layer, its grids and the frame (see gpu_begin_layers.cpp).
#pragma once

#include "engines/gpu/grid_dev.h"
#include "engines/records/cloud_params.h"

#include <stddef.h>
#include <stdint.h>

namespace owgpu {

struct LayerDev {
    olcloud::CloudParams params;  // texture slots filled, phaseG raised by the material
    float toLayer[12];            // world to layer: three axis rows and a translation row (p x M)
    float toWorld[12];            // layer to world
    GridDev nearGrid;             // all zero when the layer has one grid
    GridDev mainGrid;             // the far grid, or the only grid
    GridRef giGrid;               // not valid when gi is off
    GridRef lightGrid;            // not valid when its build failed
    float3 boundsMin;             // the main grid's bounds, layer space
    float3 boundsMax;
    float3 windOffset;            // shift of the lookups when grids are baked every few frames
    float3 sunDirLayer;           // unit
    float3 windWorld;
    float deckZMin;
    float deckZMax;
    float lightDistance;          // base length of the sun-light march
    float extinction;             // per unit density and length
    int32_t lightStepCount;       // 3..12
    float detailSize;             // finest noise size, at least 1
    int32_t external;             // 1: density from an external grid
    olcloud::VolumeMaterial material;
};
static_assert(sizeof(LayerDev) == 920 && alignof(LayerDev) == 8);
static_assert(offsetof(LayerDev, toLayer) == 392);
static_assert(offsetof(LayerDev, toWorld) == 440);
static_assert(offsetof(LayerDev, nearGrid) == 488);
static_assert(offsetof(LayerDev, mainGrid) == 560);
static_assert(offsetof(LayerDev, giGrid) == 632);
static_assert(offsetof(LayerDev, lightGrid) == 672);
static_assert(offsetof(LayerDev, boundsMin) == 712);
static_assert(offsetof(LayerDev, windOffset) == 736);
static_assert(offsetof(LayerDev, sunDirLayer) == 748);
static_assert(offsetof(LayerDev, windWorld) == 760);
static_assert(offsetof(LayerDev, deckZMin) == 772);
static_assert(offsetof(LayerDev, lightDistance) == 780);
static_assert(offsetof(LayerDev, lightStepCount) == 788);
static_assert(offsetof(LayerDev, detailSize) == 792);
static_assert(offsetof(LayerDev, external) == 796);
static_assert(offsetof(LayerDev, material) == 800);

}  // namespace owgpu
