// The density a pass marches through at a layer-space point: the baked grids decide
// where the cloud is (a tricubic B-spline from eight filtered fetches where a pixel is
// finer than a voxel, the near grid blended into the far one over its fade band), and
// only there the full procedural model is evaluated, then shaped by the layer's
// volume material.
#pragma once

#include "common/host_device.h"
#include "engines/cloud/cloud_density.h"
#include "engines/cloud/noise.h"
#include "engines/gpu/device_math.h"
#include "engines/gpu/grid_dev.h"
#include "engines/gpu/layer_dev.h"
#include "engines/gpu/texture_lookup.h"
#include "engines/gpu/view_dev.h"

#include <math.h>
#include <stdint.h>

namespace owgpu {

// Bits of ViewDev::exactMask.
inline constexpr int32_t kExactTricubic = 1;
inline constexpr int32_t kExactSunSamples = 2;
inline constexpr int32_t kExactRemarch = 4;

// Below this grid density (times densityMul) the model is not evaluated.
inline constexpr float kDensityGate = 1e-4f;

// Cubic B-spline weights of the four texels around fraction f (texels floor - 1 ..
// floor + 2).
WH_HD inline void CubicBSplineWeights(float f, float w[4]) {
    const float f2 = f * f, f3 = f2 * f;
    const float g = 1.0f - f;
    w[0] = g * g * g / 6.0f;
    w[1] = (3.0f * f3 - 6.0f * f2 + 4.0f) / 6.0f;
    w[2] = (-3.0f * f3 + 3.0f * f2 + 3.0f * f + 1.0f) / 6.0f;
    w[3] = f3 / 6.0f;
}

// One axis of the tricubic filter as two linear fetches: their coordinates (texel
// centres at + 0.5) and weights.
struct BSplineTaps {
    float at0, at1;
    float weight0, weight1;
};

WH_HD inline BSplineTaps BSplineAxis(float u) {
    const float x = u - 0.5f;
    const float i = floorf(x);
    float w[4];
    CubicBSplineWeights(x - i, w);
    BSplineTaps t;
    t.weight0 = w[0] + w[1];
    t.weight1 = w[2] + w[3];
    t.at0 = i - 0.5f + w[1] / t.weight0;
    t.at1 = i + 1.5f + w[3] / t.weight1;
    return t;
}

// The grid's raw value at texel coordinate u, B-spline filtered.
WH_HD inline float TricubicTexel(const GridDev& g, float3 u) {
    const BSplineTaps x = BSplineAxis(u.x), y = BSplineAxis(u.y), z = BSplineAxis(u.z);
    return z.weight0 * (y.weight0 * (x.weight0 * GridTexel(g, x.at0, y.at0, z.at0) +
                                     x.weight1 * GridTexel(g, x.at1, y.at0, z.at0)) +
                        y.weight1 * (x.weight0 * GridTexel(g, x.at0, y.at1, z.at0) +
                                     x.weight1 * GridTexel(g, x.at1, y.at1, z.at0))) +
           z.weight1 * (y.weight0 * (x.weight0 * GridTexel(g, x.at0, y.at0, z.at1) +
                                     x.weight1 * GridTexel(g, x.at1, y.at0, z.at1)) +
                        y.weight1 * (x.weight0 * GridTexel(g, x.at0, y.at1, z.at1) +
                                     x.weight1 * GridTexel(g, x.at1, y.at1, z.at1)));
}

WH_HD inline bool InsideGrid(const GridDev& g, float3 p) {
    return g.valid != 0 && p.x >= g.boundsMin.x && p.x <= g.boundsMax.x && p.y >= g.boundsMin.y &&
           p.y <= g.boundsMax.y && p.z >= g.boundsMin.z && p.z <= g.boundsMax.z;
}

// Density of one grid at layer-space p (0 outside it), trilinear or tricubic.
WH_HD inline float GridValue(const GridDev& g, float3 p, bool tricubic) {
    if (!InsideGrid(g, p)) return 0.0f;
    if (!tricubic) return GridDensity(g, p.x, p.y, p.z);
    const float3 u = V3((p.x - g.origin.x) * g.invVoxel.x, (p.y - g.origin.y) * g.invVoxel.y,
                        (p.z - g.origin.z) * g.invVoxel.z);
    return TricubicTexel(g, u) * g.densityScale;
}

// The grid density a layer shows at layer-space p: the near grid where it lies (with
// its x and y border band faded into the main grid), else the main grid. `footprint`
// is the pixel's size there in layer units; where it is finer than the grid's voxel
// and the mask asks for it, an internal grid is read tricubically. *minVoxel gets the
// voxel size of the grid read.
WH_HD inline float LayerGridDensity(const LayerDev& l, float3 p, float footprint, int32_t exactMask, float* minVoxel) {
    const GridDev& near = l.nearGrid;
    const bool inNear = InsideGrid(near, p);
    const GridDev& g = inNear ? near : l.mainGrid;
    if (minVoxel != nullptr) *minVoxel = g.minVoxel;
    const bool smooth = (exactMask & kExactTricubic) != 0 && l.external == 0;
    const float value = GridValue(g, p, smooth && footprint < g.minVoxel);
    if (!inNear || !(near.fadeWidth > 0.0f)) return value;
    const float edge = MinF(MinF(p.x - near.boundsMin.x, near.boundsMax.x - p.x),
                            MinF(p.y - near.boundsMin.y, near.boundsMax.y - p.y));
    if (!(edge < near.fadeWidth)) return value;
    const GridDev& main = l.mainGrid;
    const float mainValue = GridValue(main, p, smooth && footprint < main.minVoxel);
    return mainValue + (value - mainValue) * (edge / near.fadeWidth);
}

// The layer's density before its material, times densityMul: the procedural model at
// the point (grids are baked at a quantised time, so they are read at `p`, shifted by
// the layer's wind offset, and the model, which runs at the frame's own time, at the
// unshifted point), or the external grid's own value.
WH_HD inline float ModelDensity(const ViewDev& v, const LayerDev& l, float3 p, float footprint, float gridValue) {
    if (l.external != 0) return gridValue * v.densityMul;
    const float3 q = p + l.windOffset;
    return olcloud::SampleCloudDensity<TextureLookup>(q.x, q.y, q.z, l.params, footprint) * v.densityMul;
}

// The volume material on a density: scale, threshold, power and the eroded edges.
WH_HD inline float ApplyVolumeMaterial(const LayerDev& l, float d, float3 p) {
    const olcloud::VolumeMaterial& m = l.material;
    d *= m.densityScale;
    if (m.densityThreshold > 0.0f) d = MaxF(0.0f, (d - m.densityThreshold) / (1.0f - m.densityThreshold));
    if (m.densityPower != 1.0f) d = powf(d, m.densityPower);
    if (m.detailErosion > 0.0f && d > 0.0f && d < 1.0f) {
        const float s = MaxF(m.detailErosionScale, 1.0f);
        const uint32_t seed = static_cast<uint32_t>(l.params.seed) - 1640525396u;
        const float n = olcloud::FbmNormF(p.x / s, p.y / s, p.z / s, 3.0f, seed);
        const float e = MinF(0.9f, m.detailErosion * 0.6f * n);
        d = MinF(1.0f, MaxF(0.0f, (d - e) / (1.0f - e)));
    }
    return d;
}

// The march's density at shifted layer-space point p with the pixel's footprint there
// (layer units): the detail warp, the grid gate, the model and the material.
// *minVoxel gets the voxel size of the grid that decided.
WH_HD inline float MarchDensity(const ViewDev& v, const LayerDev& l, float3 p, float footprint, float* minVoxel) {
    const olcloud::CloudParams& params = l.params;
    if (params.marchWarp > 0.0f) {
        const float s = MaxF(params.marchWarpScale, 1.0f);
        const uint32_t seed = static_cast<uint32_t>(params.seed);
        const olcloud::Float3 a = olcloud::CurlWarp(p.x / s, p.y / s, p.z / s, seed + 7717u);
        const olcloud::Float3 b = olcloud::CurlWarp(3.1f * p.x / s, 3.1f * p.y / s, 3.1f * p.z / s, seed + 9931u);
        const float k = s * params.marchWarp * 0.5f;
        p = p + V3(a.x + 0.35f * b.x, a.y + 0.35f * b.y, a.z + 0.35f * b.z) * k;
    }
    const float grid = LayerGridDensity(l, p, footprint, v.exactMask, minVoxel);
    if (grid * v.densityMul < kDensityGate) return 0.0f;
    const float d = ModelDensity(v, l, p, footprint, grid);
    return ApplyVolumeMaterial(l, d, p + l.windOffset);
}

}  // namespace owgpu
