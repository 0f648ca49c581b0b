// The surface at a mesh hit: oriented normals with bump and normal maps, textured and
// corner-coloured albedo and emission, the ray offset, and the weather on top (snow
// patches with their shelter ray and sparkle, wetness and puddles). Shading and the
// denoise guides both start here.
#pragma once

#include "common/host_device.h"
#include "engines/cloud/noise.h"
#include "engines/gpu/device_math.h"
#include "engines/gpu/mesh/mesh_dev.h"
#include "engines/gpu/mesh/mesh_texture.h"
#include "engines/gpu/mesh/mesh_trace.h"
#include "engines/gpu/view_dev.h"
#include "platform/cuda/runtime.h"

#include <math.h>

namespace owgpu {

// Seeds of the weather noise.
inline constexpr uint32_t kSnowPatchSeed = 911;
inline constexpr uint32_t kSnowSparkleSeed = 4243;
inline constexpr uint32_t kPuddleSeed = 6131;

struct SurfaceAttr {
    float3 p;        // hit point
    float3 pOff;     // p moved off the surface along ng by eps, on the ray's side
    float eps;       // ray offset of this scene
    float3 gRaw;     // unit face normal as the triangle winds
    float3 ng;       // gRaw turned to face the ray
    float3 n;        // shading normal, on ng's side, after the bump or normal map
    float NdotV;     // at least 0.001
    float2 uv;
    const MeshMaterial* material;
    float3 albedo;
    float3 emission;
    float roughness;
    float metal;
    float snow;  // coverage 0..1
};

// Whether the weather may cast the snow shelter ray and roll the sparkle: shading does,
// the albedo guide and the ambient bounce do not.
enum class Weather : int { kFull, kNoShelterNoSparkle };

// Snow, then wetness and puddles, on the working albedo, emission, roughness and metal.
WH_HD inline void ApplyWeather(const ViewDev& view, const MeshDev& m, Weather weather, SurfaceAttr* s) {
    if (s->material->water != 0) return;
    const float3 q = s->pOff;
    float cov = 0.0f;
    if (view.snowOn != 0 && view.snowAmount > 0.0f) {
        float slope =
            Clamp01((s->ng.z - view.snowCosSteep) / MaxF(view.snowCosFlat - view.snowCosSteep, 1e-4f));
        if (view.snowLineInvFade > 0.0f) slope *= Clamp01((q.z - view.snowLine) * view.snowLineInvFade);
        if (slope > 0.0f) {
            const float k = view.snowInvSize;
            const float noise = olcloud::FbmNorm(q.x * k, q.y * k, q.z * k, 3, kSnowPatchSeed);
            const float amount =
                slope * (view.snowAmount + view.snowPatch * (noise - 0.5f) * 2.4f) - (1.0f - slope) * 0.3f;
            cov = Clamp01((amount - 0.12f) / 0.22f) * (view.snowAmount * 0.45f + 0.55f);
            if (cov > 0.01f && view.snowShelter != 0 && weather == Weather::kFull &&
                TraceMeshOccluded(m, q, V3(0.0f, 0.0f, 1.0f), view.snowShelterDist)) {
                cov = 0.0f;
            }
            if (cov > 0.0f) {
                s->albedo = Lerp(s->albedo, view.snowColour, cov);
                s->emission *= 1.0f - cov;
                s->roughness += cov * (view.snowRough - s->roughness);
                s->metal *= 1.0f - cov;
                if (view.snowSparkle > 0.0f && weather == Weather::kFull) {
                    const float g = olcloud::FbmNorm(q.x * 40.0f, q.y * 40.0f, q.z * 40.0f, 1, kSnowSparkleSeed);
                    if (g > 1.0f - 0.04f * view.snowSparkle) s->roughness += cov * (0.06f - s->roughness);
                }
            }
        }
    }
    s->snow = cov;

    if (view.wetOn == 0 || !(view.wetAmount > 0.0f)) return;
    const float wet = (1.0f - cov) * view.wetAmount;
    if (!(wet > 0.0f)) return;
    s->albedo *= 1.0f - 0.45f * wet * (1.0f - s->metal);
    s->roughness += (0.14f - s->roughness) * wet * 0.8f;
    const float flat = Clamp01((s->ng.z - 0.88f) / 0.08f);
    if (flat > 0.0f && view.puddles > 0.0f) {
        const float h = olcloud::FbmNorm(q.x * view.puddleInvSize, q.y * view.puddleInvSize, 0.5f, 3, kPuddleSeed);
        const float pd = Clamp01((h - (1.0f - 0.7f * view.puddles)) / 0.06f);
        const float pw = flat * pd * wet;
        s->albedo *= 1.0f - 0.6f * pw;
        s->roughness += (0.02f - s->roughness) * pw;
    }
}

// Bends n by the material's bump or normal map; n is kept when the map would turn it
// away from the face.
WH_HD inline void ApplyBump(const MeshDev& m, const MeshMaterial& mat, int32_t triangle, float3 e1, float3 e2,
                            SurfaceAttr* s) {
    if (!TextureUsable(m, mat.bumpTexture) || mat.bumpAmount == 0.0f) return;
    const float* c = m.uvs + 6 * static_cast<size_t>(triangle);
    const float du1 = c[2] - c[0], dv1 = c[3] - c[1];
    const float du2 = c[4] - c[0], dv2 = c[5] - c[1];
    const float det = du1 * dv2 - dv1 * du2;
    if (!(fabsf(det) > 1e-12f)) return;
    const float3 n = s->n;
    float3 t = (e1 * dv2 - e2 * dv1) / det;
    float3 b = (e2 * du1 - e1 * du2) / det;
    t = Normalise(t - n * Dot(t, n));
    b = Normalise(b - n * Dot(b, n));
    const float amount = mat.bumpAmount;
    const float2 st = TextureCoords(mat.bumpUv, s->uv);
    float3 bent;
    if (mat.bumpIsNormalMap != 0) {
        const float4 texel = TextureTexel(m, mat.bumpTexture, st.x, st.y);
        bent = t * ((2.0f * texel.x - 1.0f) * amount) + b * ((2.0f * texel.y - 1.0f) * amount) +
               n * MaxF(2.0f * texel.z - 1.0f, 0.05f);
    } else {
        const float step = 1.0f / 1024.0f;
        const float4 t0 = TextureTexel(m, mat.bumpTexture, st.x, st.y);
        const float4 t1 = TextureTexel(m, mat.bumpTexture, st.x + step, st.y);
        const float4 t2 = TextureTexel(m, mat.bumpTexture, st.x, st.y - step);
        const float h0 = t0.x + t0.y + t0.z, h1 = t1.x + t1.y + t1.z, h2 = t2.x + t2.y + t2.z;
        const float k = amount * 2.5f;
        bent = n - t * ((h1 - h0) * k) - b * ((h2 - h0) * k);
    }
    bent = Normalise(bent);
    if (Dot(bent, s->ng) > 0.05f) s->n = bent;
}

// The surface at `hit` of the ray o + t d (d unit length).
WH_HD inline void EvalSurface(const ViewDev& view, const MeshDev& m, float3 o, float3 d, const MeshHit& hit,
                              Weather weather, SurfaceAttr* s) {
    const int32_t tri = hit.triangle;
    const float u = hit.u, v = hit.v, w = 1.0f - hit.u - hit.v;
    const float3 e1 = Xyz(m.triangles[3 * tri + 1]);
    const float3 e2 = Xyz(m.triangles[3 * tri + 2]);
    s->p = o + d * hit.t;
    s->gRaw = Normalise(Cross(e1, e2));
    s->ng = Dot(s->gRaw, d) > 0.0f ? -s->gRaw : s->gRaw;

    const float3 n0 = Xyz(m.normals[3 * tri]);
    const float3 n1 = Xyz(m.normals[3 * tri + 1]);
    const float3 n2 = Xyz(m.normals[3 * tri + 2]);
    const float3 blended = n0 * w + n1 * u + n2 * v;
    float3 n = LengthSq(blended) < 1e-12f ? s->ng : Normalise(blended);
    if (Dot(n, s->ng) < 0.0f) n = -n;
    s->n = n;

    s->uv = HitUv(m, tri, u, v);
    const MeshMaterial& mat = TriangleMaterial(m, tri);
    s->material = &mat;
    ApplyBump(m, mat, tri, e1, e2, s);

    float3 albedo = Load3(mat.baseColor);
    if (TextureUsable(m, mat.baseTexture)) {
        const float4 texel = MaterialTexel(m, mat.baseTexture, mat.baseUv, s->uv);
        albedo *= SrgbToLinear(V3(texel.x, texel.y, texel.z));
    }
    float3 corner;
    if (mat.baseFromCorners != 0 && m.cornerBase != nullptr && CornerColour(m.cornerBase, tri, u, v, &corner)) {
        albedo *= corner;
    }
    float3 emission = Load3(mat.emission) * view.emitMul;
    if (TextureUsable(m, mat.emissionTexture)) {
        const float4 texel = MaterialTexel(m, mat.emissionTexture, mat.emissionUv, s->uv);
        emission *= SrgbToLinear(V3(texel.x, texel.y, texel.z));
    }
    if (mat.emissionFromCorners != 0 && m.cornerEmission != nullptr &&
        CornerColour(m.cornerEmission, tri, u, v, &corner)) {
        emission *= corner;
    }
    s->albedo = albedo;
    s->emission = emission;

    s->eps = m.sceneSize * 2e-5f + 1e-4f;
    s->pOff = s->p + s->ng * s->eps;
    s->NdotV = MaxF(Dot(s->n, -d), 0.001f);
    s->roughness = mat.roughness;
    s->metal = mat.metalness;
    s->snow = 0.0f;
    ApplyWeather(view, m, weather, s);
}

// The two denoise guide values of a camera ray's surface: the shading normal turned to
// face the ray with the hit distance, and the weathered albedo (without the shelter
// ray and the sparkle), white for glass and metal.
WH_HD inline void DenoiseGuides(const ViewDev& view, const MeshDev& m, float3 o, float3 d, const MeshHit& hit,
                                float4* normalGuide, float3* albedoGuide) {
    SurfaceAttr s;
    EvalSurface(view, m, o, d, hit, Weather::kNoShelterNoSparkle, &s);
    const float3 n = Dot(s.n, d) > 0.0f ? -s.n : s.n;
    *normalGuide = make_float4(n.x, n.y, n.z, hit.t);
    const MeshMaterial& mat = *s.material;
    *albedoGuide = mat.transmission > 0.5f || mat.metalness > 0.5f ? V3(1.0f) : s.albedo;
}

}  // namespace owgpu
