// The light a mesh surface gets from around it: the sky or environment along a
// direction, the ambient light for a normal, and the shadow the cloud layers cast.
#pragma once

#include "common/host_device.h"
#include "engines/finish/finish.h"
#include "engines/gpu/device_math.h"
#include "engines/gpu/grid_dev.h"
#include "engines/gpu/layer_dev.h"
#include "engines/gpu/sh_irradiance.h"
#include "engines/gpu/texture_lookup.h"
#include "engines/gpu/view_dev.h"
#include "platform/cuda/runtime.h"

#include <math.h>

namespace owgpu {

inline constexpr int kMaxShadowLayers = 16;
inline constexpr int kCloudShadowSamples = 16;

WH_HD inline bool EnvPresent(const ViewDev& view) { return view.finish.env.present != 0; }

// Linear radiance along v: the environment level (turned by its rotation, times its
// multiplier) when there is one, else the procedural sky with its sun glow and disc.
WH_HD inline float3 SkyRadiance(const ViewDev& view, float3 v, int level) {
    const owfinish::Float3 dir{v.x, v.y, v.z};
    const owfinish::Float3 c =
        EnvPresent(view) ? owfinish::SampleLatLong(view.finish.env, level, owfinish::RotateToEnv(view.finish.env, dir))
                         : owfinish::ProceduralSkyColour(view.finish, dir);
    return V3(c.x, c.y, c.z);
}

// Ambient light arriving at a surface with normal v: the environment's harmonics, or
// the mesh ambient above blended into the ground ambient below.
WH_HD inline float3 AmbientLight(const ViewDev& view, float3 v) {
    if (EnvPresent(view)) return EvalShIrradiance(view.finish.env, v);
    const float hz = v.z * 0.5f + 0.5f;
    return view.meshAmbient * hz + view.groundAmbient * (1.0f - hz);
}

// The ambient light from straight above, which rough reflections and the simple
// shading fall back on.
WH_HD inline float3 AmbientFromAbove(const ViewDev& view) {
    return EnvPresent(view) ? EvalShIrradiance(view.finish.env, V3(0.0f, 0.0f, 1.0f)) : view.meshAmbient;
}

// Density of a layer at a layer-space point for the shadow march: the near grid inside
// its box (blended into the main grid over its fade band), else the main grid.
WH_HD inline float ShadowDensity(const LayerDev& layer, float3 q) {
    const GridDev& near = layer.nearGrid;
    const GridDev& main = layer.mainGrid;
    const bool inNear = near.valid != 0 && q.x >= near.boundsMin.x && q.x < near.boundsMax.x &&
                        q.y >= near.boundsMin.y && q.y < near.boundsMax.y && q.z >= near.boundsMin.z &&
                        q.z < near.boundsMax.z;
    const bool inMain = main.valid != 0 && q.x >= main.boundsMin.x && q.x < main.boundsMax.x &&
                        q.y >= main.boundsMin.y && q.y < main.boundsMax.y && q.z >= main.boundsMin.z &&
                        q.z < main.boundsMax.z;
    if (inNear) {
        const float nearValue = GridDensity(near, q.x, q.y, q.z);
        if (!(near.fadeWidth > 0.0f) || main.valid == 0) return nearValue;
        const float e = MinF(MinF(q.x - near.boundsMin.x, near.boundsMax.x - q.x),
                             MinF(q.y - near.boundsMin.y, near.boundsMax.y - q.y));
        if (!(e < near.fadeWidth)) return nearValue;
        const float wNear = olcloud::Smooth(e / near.fadeWidth);
        const float mainValue = inMain ? GridDensity(main, q.x, q.y, q.z) : 0.0f;
        return mainValue + (nearValue - mainValue) * wNear;
    }
    return inMain ? GridDensity(main, q.x, q.y, q.z) : 0.0f;
}

// The share of sunlight that reaches world point `point` through the cloud layers
// (the first 16): 16 midpoint samples of each layer's grids along its sun direction;
// 0 once it falls below 0.001.
WH_HD inline float CloudShadowFactor(const ViewDev& view, const LayerDev* layers, float3 point) {
    float f = 1.0f;
    const int count = view.layerCount < kMaxShadowLayers ? view.layerCount : kMaxShadowLayers;
    for (int i = 0; i < count; ++i) {
        const LayerDev& layer = layers[i];
        const float3 q = ToLayerPoint(layer.toLayer, point) - layer.windOffset;
        const float3 dir = layer.sunDirLayer;
        const float o[3] = {q.x, q.y, q.z};
        const float dv[3] = {dir.x, dir.y, dir.z};
        const float lo[3] = {layer.boundsMin.x, layer.boundsMin.y, layer.boundsMin.z};
        const float hi[3] = {layer.boundsMax.x, layer.boundsMax.y, layer.boundsMax.z};
        float t0 = -1e30f, t1 = 1e30f;
        bool missed = false;
        for (int a = 0; a < 3; ++a) {
            if (fabsf(dv[a]) < 1e-12f) {
                if (o[a] < lo[a] || o[a] > hi[a]) missed = true;
                continue;
            }
            const float ta = (lo[a] - o[a]) / dv[a];
            const float tb = (hi[a] - o[a]) / dv[a];
            t0 = MaxF(t0, MinF(ta, tb));
            t1 = MinF(t1, MaxF(ta, tb));
        }
        if (missed || !(t0 <= t1) || !(t1 > 0.0f)) continue;
        const float start = MaxF(t0, 0.0f);
        const float step = (t1 - start) / static_cast<float>(kCloudShadowSamples);
        float sum = 0.0f;
        for (int k = 0; k < kCloudShadowSamples; ++k) {
            const float t = start + (static_cast<float>(k) + 0.5f) * step;
            sum += ShadowDensity(layer, q + dir * t);
        }
        const float depth =
            sum * step * view.densityMul * layer.extinction * view.shadowDensity * layer.material.densityScale;
        f *= expf(-depth);
        if (f < 0.001f) return 0.0f;
    }
    return f;
}

}  // namespace owgpu
