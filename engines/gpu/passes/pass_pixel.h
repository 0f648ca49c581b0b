// One camera sample of one pixel, as the pass kernel takes it: the nearest surface or
// visible light, the cloud layers the ray crosses in order of entry, each marched with
// growing steps through empty space, lightning glow composited at its depth, haze,
// and the surface behind the clouds shaded through ShadePath.
#pragma once

#include "common/host_device.h"
#include "engines/gpu/device_math.h"
#include "engines/gpu/layer_dev.h"
#include "engines/gpu/mesh/mesh_dev.h"
#include "engines/gpu/mesh/mesh_trace.h"
#include "engines/gpu/mesh/shade_path.h"
#include "engines/gpu/mesh/surface_eval.h"
#include "engines/gpu/passes/bolt_glow.h"
#include "engines/gpu/passes/march_density.h"
#include "engines/gpu/passes/march_light.h"
#include "engines/gpu/passes/pass_camera.h"
#include "engines/gpu/passes/pass_random.h"
#include "engines/gpu/view_dev.h"
#include "engines/records/render_result.h"

#include <math.h>
#include <stdint.h>

namespace owgpu {

inline constexpr int kMaxPassLayers = 16;
inline constexpr float kNoSurface = 3.4e38f;
// The march of a layer stops below this transmittance, the layer loop at or below it.
inline constexpr float kOpaqueTransmittance = 0.004f;
// Below this density a sample counts as empty space.
inline constexpr float kEmptyDensity = 0.003f;
// Surfaces and lights behind less transmittance than this are not shaded.
inline constexpr float kHiddenTransmittance = 0.002f;

// A layer the ray crosses: its index and the world distances where it enters and
// leaves (the exit clipped at the nearest surface).
struct LayerSpan {
    float t0, t1;
    int32_t layer;
};

// The layers (the first 16) whose bounds the ray enters before tMax, sorted by entry.
// Layer-space distances along the untransformed direction stay world distances.
WH_HD inline int32_t CollectLayerSpans(const ViewDev& v, const LayerDev* layers, const Ray& ray, float tMax,
                                       LayerSpan spans[kMaxPassLayers]) {
    const int32_t count = v.layerCount < kMaxPassLayers ? v.layerCount : kMaxPassLayers;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const LayerDev& l = layers[i];
        const float3 o = ToLayerPoint(l.toLayer, ray.origin);
        const float3 d = ToLayerVector(l.toLayer, ray.direction);
        const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
        const float lo[3] = {l.boundsMin.x, l.boundsMin.y, l.boundsMin.z};
        const float hi[3] = {l.boundsMax.x, l.boundsMax.y, l.boundsMax.z};
        float tmin = -kNoSurface, tmax = kNoSurface;
        bool missed = false;
        for (int a = 0; a < 3; ++a) {
            if (fabsf(ds[a]) < 1e-12f) {
                if (os[a] < lo[a] || os[a] > hi[a]) missed = true;
                continue;
            }
            const float ta = (lo[a] - os[a]) / ds[a], tb = (hi[a] - os[a]) / ds[a];
            tmin = MaxF(tmin, MinF(ta, tb));
            tmax = MinF(tmax, MaxF(ta, tb));
        }
        const float t0 = MaxF(tmin, 0.0f);
        if (missed || !(tmin <= tmax) || !(t0 < tMax) || !(tmax > t0)) continue;
        LayerSpan s;
        s.t0 = t0;
        s.t1 = MinF(tmax, tMax);
        s.layer = i;
        int32_t k = kept++;
        for (; k > 0 && spans[k - 1].t0 > s.t0; --k) spans[k] = spans[k - 1];
        spans[k] = s;
    }
    return kept;
}

// What one camera sample adds to its pixel.
struct PixelSample {
    float4 colour;  // premultiplied radiance and alpha
    float elements[kElementValues];
    int32_t surface;     // a surface was shaded: the guides below hold
    float guideWeight;   // transmittance in front of the surface
    float4 normalGuide;  // normal facing the camera, distance
    float3 albedoGuide;
};

// The running sums of a pixel's march.
struct MarchSums {
    float3 colour;
    float T;          // transmittance so far
    float boltAlpha;  // coverage of the composited bolt glow
    float e[kElementValues];
    float3 position;  // sum of weight x world position
    float3 wind;      // sum of weight x world wind
};

// Adds the bolt entries at or before distance t that are not added yet.
WH_HD inline void CompositeBolts(const ViewDev& v, float t, BoltGlow* g, MarchSums* s) {
    for (int32_t k = 0; k < g->count; ++k) {
        const uint32_t bit = 1u << k;
        if ((g->composited & bit) != 0 || !(g->entries[k].depth <= t)) continue;
        s->colour += v.flashColour * (s->T * g->entries[k].intensity);
        s->boltAlpha += s->T * g->entries[k].coverage;
        g->composited |= bit;
    }
}

// Adds one non-empty sample: its light, the layer's haze in front of it, and the
// elements.
WH_HD inline void AddCloudSample(const ViewDev& v, const LayerDev& l, float3 p, float3 world, float t, float d,
                                 float step, float mu, float dL, float footprint, float minVoxel, MarchSums* s) {
    const SampleLight light = LightAtSample(v, l, p, world, d, mu, dL, footprint, minVoxel);
    const float hz = v.hazeAmount * (1.0f - expf(-t * v.hazeInvDist));
    const float depth = d * l.extinction * dL * step;
    const float a = 1.0f - expf(-depth);
    const float w = s->T * a;
    s->colour += ((light.sun + light.sky + light.ground) * (1.0f - hz) + v.hazeColour * hz) * w;
    if (v.elementsOn != 0) {
        const float lit = (1.0f - hz) * w;
        const float3 parts[4] = {light.sun * lit, light.sky * lit, light.ground * lit, v.hazeColour * (hz * w)};
        for (int k = 0; k < 4; ++k) {
            s->e[3 * k] += parts[k].x;
            s->e[3 * k + 1] += parts[k].y;
            s->e[3 * k + 2] += parts[k].z;
        }
        s->e[kElemDepth] += t * w;
        s->e[kElemThickness] += depth;
        s->e[kElemSunShadow] += w * expf(-light.tauSun);
        s->position += world * w;
        s->wind += l.windWorld * w;
    }
    s->T *= 1.0f - a;
}

// Marches one layer span. Empty space is crossed with steps that grow (x1 twice, x2 up
// to the fifth, x4 after) when emptySkip is on; a cloud met after a grown run is
// approached again, by stepping back 0.75 of the last step or, with the re-march bit,
// by re-marching the run at the fine step from a new jittered start.
WH_HD inline void MarchLayer(const ViewDev& v, const LayerDev& l, const LayerSpan& span, const Ray& ray,
                             float jitter, BoltGlow* bolts, MarchSums* s) {
    const float3 o = ToLayerPoint(l.toLayer, ray.origin);
    const float3 dir = ToLayerVector(l.toLayer, ray.direction);
    const float dL = sqrtf(LengthSq(dir));
    if (!(dL > 1e-12f)) return;
    const float mu = Dot(dir * (1.0f / dL), l.sunDirLayer);
    const float q = v.stepQuality;

    const float3 start = o + dir * span.t0 - l.windOffset;
    const float startVoxel = InsideGrid(l.nearGrid, start) ? l.nearGrid.minVoxel : l.mainGrid.minVoxel;
    float t = span.t0 + jitter * MaxF(startVoxel * 0.8f / q, 0.001f) / dL;

    const int32_t cap = (v.exactMask != 0 ? 64 : 4) * v.maxSteps;
    const float spanStep = (span.t1 - span.t0) / static_cast<float>(v.maxSteps) * (v.exactMask != 0 ? 0.12f : 1.0f);
    const bool remarchBit = (v.exactMask & kExactRemarch) != 0;
    int32_t emptyRun = 0;
    float runStart = t, lastStep = 0.0f;
    bool settling = false;  // after a step back or a re-march start: no growth until the cloud
    for (int32_t i = 0; i < cap && t <= span.t1; ++i) {
        CompositeBolts(v, t, bolts, s);
        const float fp = PixelFootprint(v, t);
        const float footprint = dL * fp;
        const float3 p = o + dir * t - l.windOffset;
        float minVoxel = 0.0f;
        const float d = MarchDensity(v, l, p, footprint, &minVoxel);
        const float pixelStep = fp * v.pixelStep / q;
        const float fine = MaxF(MaxF(minVoxel * 0.8f / q / dL, pixelStep), spanStep);
        if (d < kEmptyDensity) {
            if (settling) {
                t += remarchBit ? fine : MaxF(l.detailSize * 0.6f / q / dL, pixelStep);
                continue;
            }
            if (emptyRun == 0) runStart = t;
            float step = MaxF(l.detailSize * 0.6f / q / dL, pixelStep);
            if (v.emptySkip != 0) step *= emptyRun < 2 ? 1.0f : (emptyRun < 5 ? 2.0f : 4.0f);
            ++emptyRun;
            lastStep = step;
            t += step;
            continue;
        }
        const int32_t grown = v.emptySkip != 0 && emptyRun > 2 ? emptyRun - 2 : 0;
        emptyRun = 0;
        if (grown > 2 && !settling) {
            settling = true;
            if (remarchBit) {
                jitter = Frac(jitter + kGolden);
                t = runStart + jitter * fine;
            } else {
                t -= 0.75f * lastStep;
            }
            continue;
        }
        settling = false;
        AddCloudSample(v, l, p, ray.origin + ray.direction * t, t, d, fine, mu, dL, footprint, minVoxel, s);
        if (s->T < kOpaqueTransmittance) break;
        t += fine;
    }
}

// The sample of pixel (x, y) in pass n (the number of passes before it).
WH_HD inline void PassPixel(const ViewDev& v, const LayerDev* layers, const MeshDev& mesh, int32_t x, int32_t y,
                            int32_t n, PixelSample* out) {
    const PixelRandom r = MakePixelRandom(v.seed, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    const Ray ray = PassCameraRay(v, x, y, n, r);

    float tMax = kNoSurface;
    MeshHit hit;
    bool surface = false;
    if (v.meshOn != 0 && mesh.triangleCount > 0 && TraceMeshClosest(mesh, ray.origin, ray.direction, tMax, &hit)) {
        surface = true;
        tMax = hit.t;
    }
    LightHit light;
    bool lightSeen = false;
    if (v.meshLights != 0 && HitVisibleLights(mesh, ray.origin, ray.direction, tMax, &light)) {
        lightSeen = true;
        surface = false;
        tMax = light.t;
    }

    LayerSpan spans[kMaxPassLayers];
    const int32_t spanCount = CollectLayerSpans(v, layers, ray, tMax, spans);
    BoltGlow bolts;
    CollectBoltGlow(v, ray.origin, ray.direction, tMax, &bolts);

    MarchSums s;
    s.colour = V3(0.0f);
    s.T = 1.0f;
    s.boltAlpha = 0.0f;
    for (float& e : s.e) e = 0.0f;
    s.position = V3(0.0f);
    s.wind = V3(0.0f);
    const float jitter = MarchJitter(r, n);
    for (int32_t k = 0; k < spanCount && s.T > kOpaqueTransmittance; ++k)
        MarchLayer(v, layers[spans[k].layer], spans[k], ray, jitter, &bolts, &s);
    CompositeBolts(v, kNoSurface, &bolts, &s);

    out->surface = 0;
    if (lightSeen && s.T > kHiddenTransmittance) {
        s.colour += light.radiance * s.T;
        s.T = 0.0f;
    }
    if (surface && s.T > kHiddenTransmittance) {
        DenoiseGuides(v, mesh, ray.origin, ray.direction, hit, &out->normalGuide, &out->albedoGuide);
        out->surface = 1;
        out->guideWeight = s.T;
        const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
        const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
        float rgb[3];
        ShadePath(v, layers, mesh, o, d, hit, Sequence(3.17f * r.r1, kSequenceX, n),
                  Sequence(5.31f * r.r2, kSequenceY, n), rgb);
        const float hm = v.hazeAmount * (1.0f - expf(-hit.t * v.hazeInvDist));
        const float3 c = Load3(rgb) * (1.0f - hm) + v.hazeColour * hm;
        s.colour += c * s.T;
        const float3 haze = v.hazeColour * (s.T * hm);
        s.e[kElemHazeRgb] += haze.x;
        s.e[kElemHazeRgb + 1] += haze.y;
        s.e[kElemHazeRgb + 2] += haze.z;
        s.e[kElemDepth] += hit.t * s.T;
        // The surface moves with the camera only: its point joins the motion sums.
        s.position += (ray.origin + ray.direction * hit.t) * s.T;
    }
    const float alpha = surface ? 1.0f : MinF(1.0f, s.boltAlpha + 1.0f - s.T);
    out->colour = make_float4(s.colour.x, s.colour.y, s.colour.z, alpha);

    for (int k = 0; k < kElementValues; ++k) out->elements[k] = s.e[k];
    out->elements[kElemVelocity] = 0.0f;
    out->elements[kElemVelocity + 1] = 0.0f;
    if (v.elementsOn != 0 && alpha > 1e-4f) {
        const float3 now = s.position / alpha;
        const float3 before = now - s.wind / alpha * v.frameTime;
        float2 a, b;
        if (ProjectToPixel(v.camera, v.aspect, v.width, v.height, now, &a) &&
            ProjectToPixel(v.previousValid != 0 ? v.previousCamera : v.camera, v.aspect, v.width, v.height, before,
                           &b)) {
            out->elements[kElemVelocity] = alpha * (a.x - b.x);
            out->elements[kElemVelocity + 1] = alpha * (a.y - b.y);
        }
    }
}

}  // namespace owgpu
