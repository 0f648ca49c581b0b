// Host entry to the pass kernel: one launch adds one camera sample to every pixel of
// a band of rows of the render region.
#pragma once

#include "engines/gpu/layer_dev.h"
#include "engines/gpu/mesh/mesh_dev.h"
#include "engines/gpu/view_dev.h"
#include "platform/cuda/runtime.h"

#include <cstdint>

namespace owgpu {

// Threads per block of the pass kernel: 16 columns by 8 rows.
inline constexpr int kPassBlockX = 16;
inline constexpr int kPassBlockY = 8;

// The images a pass adds to; elements and the guides may be null.
struct PassImages {
    float4* accumulation;
    float* elements;     // 17 floats per pixel
    float4* normalGuide;
    float4* albedoGuide;
};

// Launches PassKernel over the region's columns and rows [firstRow, endRow) for pass n
// (the number of passes accumulated before it). Launch errors are left for
// cudaGetLastError.
void LaunchPassKernel(const ViewDev& view, const LayerDev* layers, const PassImages& images, int32_t firstRow,
                      int32_t endRow, int32_t n, const MeshDev& mesh);

}  // namespace owgpu
