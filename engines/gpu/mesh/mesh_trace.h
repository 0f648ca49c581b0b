// Ray queries against the uploaded mesh scene, run by every thread of the pass kernel
// (and by tests on the host): the nearest hit, occlusion, and the emitters that camera
// rays see.
#pragma once

#include "common/host_device.h"
#include "engines/gpu/device_math.h"
#include "engines/gpu/mesh/mesh_dev.h"
#include "engines/gpu/mesh/mesh_texture.h"
#include "growth/bvh/bnode.h"
#include "platform/cuda/runtime.h"

#include <math.h>
#include <stdint.h>

namespace owgpu {

// Farther than any scene: the "unlimited" distance of shadow and reflection rays.
inline constexpr float kTraceFar = 3.4e38f;

// Whether a candidate hit survives its material's cut-out map: opacity is the texel's
// alpha when it is below 0.999, else the mean of its colour; below 0.5 the surface is
// not there.
WH_HD inline bool CutoutKeeps(const MeshDev& m, int32_t triangle, float u, float v) {
    if (m.materialCount < 1) return true;
    const MeshMaterial& mat = TriangleMaterial(m, triangle);
    if (!TextureUsable(m, mat.cutoutTexture)) return true;
    const float4 texel = MaterialTexel(m, mat.cutoutTexture, mat.cutoutUv, HitUv(m, triangle, u, v));
    const float opacity = texel.w < 0.999f ? texel.w : (texel.x + texel.y + texel.z) / 3.0f;
    return !(opacity < 0.5f);
}

// The traversal of both queries: the nearer child first, a fixed stack, and the cut-out
// applied to every candidate. kAny stops at the first surviving hit.
template <bool kAny>
WH_HD inline bool TraceMesh(const MeshDev& m, float3 o, float3 d, float tMax, MeshHit* hit) {
    if (m.triangleCount < 1) return false;
    const float3 inv = V3(fabsf(d.x) <= 1e-20f ? 1e20f : 1.0f / d.x, fabsf(d.y) <= 1e-20f ? 1e20f : 1.0f / d.y,
                          fabsf(d.z) <= 1e-20f ? 1e20f : 1.0f / d.z);
    float best = tMax;
    bool found = false;
    float entry;
    if (!whbvh::BvhRayBox(m.nodes[0], o, inv, 0.0f, best, entry)) return false;
    int32_t stack[kTraceStackSize];
    int sp = 0;
    stack[sp++] = 0;
    while (sp > 0) {
        const whbvh::BNode node = m.nodes[stack[--sp]];
        if (node.count > 0) {
            for (int32_t k = node.left; k < node.left + node.count; ++k) {
                const float3 p0 = Xyz(m.triangles[3 * k]);
                const float3 e1 = Xyz(m.triangles[3 * k + 1]);
                const float3 e2 = Xyz(m.triangles[3 * k + 2]);
                float t, u, v;
                if (!whbvh::BvhRayTriangle(o, d, p0, e1, e2, 1e-12f, 0.0f, best, t, u, v)) continue;
                if (!CutoutKeeps(m, k, u, v)) continue;
                best = t;
                found = true;
                if (hit != nullptr) {
                    hit->t = t;
                    hit->triangle = k;
                    hit->u = u;
                    hit->v = v;
                }
                if (kAny) return true;
            }
            continue;
        }
        const int32_t left = node.left;
        float tl = 0.0f, tr = 0.0f;
        const bool hl = whbvh::BvhRayBox(m.nodes[left], o, inv, 0.0f, best, tl);
        const bool hr = whbvh::BvhRayBox(m.nodes[left + 1], o, inv, 0.0f, best, tr);
        if (sp > kTraceStackSize - 2) continue;  // no room: both children are dropped
        if (hl && hr) {
            const bool leftNearer = tl < tr;  // the nearer one goes on top
            stack[sp++] = leftNearer ? left + 1 : left;
            stack[sp++] = leftNearer ? left : left + 1;
        } else if (hl || hr) {
            stack[sp++] = hl ? left : left + 1;
        }
    }
    return found;
}

// The nearest hit of o + t d with 0 < t < tMax; false when there is none.
WH_HD inline bool TraceMeshClosest(const MeshDev& m, float3 o, float3 d, float tMax, MeshHit* hit) {
    return TraceMesh<false>(m, o, d, tMax, hit);
}

// Whether anything lies on o + t d with 0 < t < tMax.
WH_HD inline bool TraceMeshOccluded(const MeshDev& m, float3 o, float3 d, float tMax) {
    return TraceMesh<true>(m, o, d, tMax, nullptr);
}

// The emitters a camera ray sees.
inline constexpr int kMaxTracedLights = 32;

struct LightHit {
    float t;
    float3 radiance;  // 0 for an emitter seen from behind: it still hides what lies behind it
};

// The nearest of the first 32 lights that are visible to the camera and have an area
// (rectangle, disc or sphere) on the unit-direction ray o + t d with 0 < t < tBest.
WH_HD inline bool HitVisibleLights(const MeshDev& m, float3 o, float3 d, float tBest, LightHit* out) {
    const int count = m.lightCount < kMaxTracedLights ? m.lightCount : kMaxTracedLights;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        const MeshLight& light = m.lights[i];
        if (light.visibleToCamera == 0) continue;
        const float3 position = Load3(light.position);
        const float3 axisU = Load3(light.axisU);
        const float3 oc = position - o;
        float t = 0.0f;
        float3 radiance;
        if (light.shape == kLightSphere) {
            const float r2 = LengthSq(axisU);
            const float b = Dot(oc, d);
            const float disc = b * b - (LengthSq(oc) - r2);
            if (disc < 0.0f) continue;
            t = b - sqrtf(disc);
            radiance = Load3(light.color) / MaxF(kPi * r2, 1e-8f);
        } else if (light.shape == kLightRectangle || light.shape == kLightDisc) {
            const float3 normal = Load3(light.direction);
            const float dn = Dot(d, normal);
            if (fabsf(dn) < 1e-6f) continue;
            t = Dot(oc, normal) / dn;
            if (!(t > 0.0f && t < tBest)) continue;
            const float3 axisV = Load3(light.axisV);
            const float lu2 = LengthSq(axisU), lv2 = LengthSq(axisV);
            if (lu2 < 1e-12f || lv2 < 1e-12f) continue;
            const float3 q = o + d * t - position;
            const float a = Dot(q, axisU) / lu2;
            const float b = Dot(q, axisV) / lv2;
            const bool rectangle = light.shape == kLightRectangle;
            if (rectangle ? !(fabsf(a) <= 1.0f && fabsf(b) <= 1.0f) : !(a * a + b * b <= 1.0f)) continue;
            const float area = (rectangle ? 4.0f : kPi) * sqrtf(lu2) * sqrtf(lv2);
            radiance = dn < 0.0f ? Load3(light.color) / MaxF(area, 1e-8f) : V3(0.0f);
        } else {
            continue;  // points and lines have no area to see
        }
        if (!(t > 0.0f && t < tBest)) continue;
        tBest = t;
        out->t = t;
        out->radiance = radiance;
        found = true;
    }
    return found;
}

}  // namespace owgpu
