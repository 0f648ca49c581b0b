// Device reads of the baked textures, for kernel sources only: the density model's
// lookup policy that reads a layer's shape field and density map through their
// texture objects, the density of a baked grid at a layer-space point, its raw
// texels, and the values of the lighting grids.
//
// nvcc's host pass never runs these (kernels call them on the device), but it still
// compiles them, and texture fetches exist only on the device there; g++ builds them
// against the CPU backend, whose fetches run on the host.
#pragma once

#include "common/host_device.h"
#include "engines/cloud/cloud_density.h"
#include "engines/gpu/grid_dev.h"
#include "platform/cuda/runtime.h"

#if defined(__CUDACC__) && !defined(__CUDA_ARCH__)
#define WH_TEXTURE_FETCHES 0
#else
#define WH_TEXTURE_FETCHES 1
#endif

namespace owgpu {

struct TextureLookup {
    WH_HD static bool ShapeInside(const olcloud::CloudParams& p, const float u[3], float* inside) {
        if (p.shapeTexture == 0) return false;
#if WH_TEXTURE_FETCHES
        // Unnormalised coordinates with texel centres at + 0.5, clamped edges.
        *inside = tex3D<float>(static_cast<cudaTextureObject_t>(p.shapeTexture), u[0] + 0.5f, u[1] + 0.5f,
                               u[2] + 0.5f);
#else
        (void)u;
        *inside = 0.0f;
#endif
        return true;
    }

    WH_HD static float DensityMap(const olcloud::CloudParams& p, float a, float b) {
        if (p.mapTexture == 0) return 1.0f;
#if WH_TEXTURE_FETCHES
        return tex2D<float>(static_cast<cudaTextureObject_t>(p.mapTexture), a, b);  // normalised coordinates
#else
        (void)a;
        (void)b;
        return 1.0f;
#endif
    }
};

// Density of a baked grid at a layer-space point; 0 outside its bounds.
WH_HD inline float GridDensity(const GridDev& g, float x, float y, float z) {
    if (!(x >= g.boundsMin.x && x <= g.boundsMax.x && y >= g.boundsMin.y && y <= g.boundsMax.y &&
          z >= g.boundsMin.z && z <= g.boundsMax.z))
        return 0.0f;
#if WH_TEXTURE_FETCHES
    return tex3D<float>(static_cast<cudaTextureObject_t>(g.texture), (x - g.origin.x) * g.invVoxel.x,
                        (y - g.origin.y) * g.invVoxel.y, (z - g.origin.z) * g.invVoxel.z) *
           g.densityScale;
#else
    return 0.0f;
#endif
}

// The raw texel of a baked grid (0..1, before densityScale) at texel coordinate
// (u, v, w); texel centres sit at + 0.5 and the border reads 0.
WH_HD inline float GridTexel(const GridDev& g, float u, float v, float w) {
#if WH_TEXTURE_FETCHES
    return tex3D<float>(static_cast<cudaTextureObject_t>(g.texture), u, v, w);
#else
    (void)g;
    (void)u;
    (void)v;
    (void)w;
    return 0.0f;
#endif
}

// The two values of a GI or cloud-light grid at a layer-space point; the edges clamp.
WH_HD inline float2 LightGridValue(const GridRef& g, float x, float y, float z) {
#if WH_TEXTURE_FETCHES
    return tex3D<float2>(static_cast<cudaTextureObject_t>(g.texture), (x - g.origin.x) * g.invCell.x,
                         (y - g.origin.y) * g.invCell.y, (z - g.origin.z) * g.invCell.z);
#else
    (void)g;
    (void)x;
    (void)y;
    (void)z;
    return make_float2(0.0f, 0.0f);
#endif
}

}  // namespace owgpu

#undef WH_TEXTURE_FETCHES
