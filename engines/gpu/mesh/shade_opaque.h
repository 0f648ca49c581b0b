// Shading of an opaque mesh surface: diffuse and GGX specular under the sun (through
// glass, under the clouds), back light through thin sheets, ambient light with one
// bounce of occlusion, lightning flashes, up to 32 scene lights and glossy reflection.
// Also the cheap shading of surfaces seen in reflections and the wrapped lighting of
// the cloud product's own material.
#pragma once

#include "common/host_device.h"
#include "engines/finish/finish.h"
#include "engines/gpu/device_math.h"
#include "engines/gpu/layer_dev.h"
#include "engines/gpu/mesh/mesh_dev.h"
#include "engines/gpu/mesh/mesh_texture.h"
#include "engines/gpu/mesh/mesh_trace.h"
#include "engines/gpu/mesh/sky_light.h"
#include "engines/gpu/mesh/surface_eval.h"
#include "engines/gpu/view_dev.h"
#include "platform/cuda/runtime.h"

#include <math.h>

namespace owgpu {

inline constexpr int kMaxGlassSegments = 6;
inline constexpr float kSpecularCap = 50.0f;

// Transmittance towards the sun (or any direction) through glass: each transmissive
// surface passes transmission x 0.92 x its colour (its square root for solid glass),
// an opaque one blocks; six transmissive surfaces at most.
WH_HD inline float3 ShadowThroughGlass(const MeshDev& m, float3 o, float3 d) {
    float3 tr = V3(1.0f);
    const float eps = m.sceneSize * 2e-5f + 1e-4f;
    for (int k = 0; k < kMaxGlassSegments; ++k) {
        MeshHit hit;
        if (!TraceMeshClosest(m, o, d, kTraceFar, &hit)) return tr;
        const MeshMaterial& mat = TriangleMaterial(m, hit.triangle);
        if (!(mat.transmission > 0.01f)) return V3(0.0f);
        const bool thin = mat.thinWalled != 0;
        const float3 tc = Load3(mat.transmissionColor);
        const float3 tint = thin ? tc : V3(sqrtf(MaxF(tc.x, 0.0f)), sqrtf(MaxF(tc.y, 0.0f)), sqrtf(MaxF(tc.z, 0.0f)));
        tr *= tint * (mat.transmission * 0.92f);
        if (Sum3(tr) < 0.003f) return V3(0.0f);
        o = o + d * (hit.t + eps);
    }
    return tr;
}

// A surface seen in a reflection: its plain base colour under a fixed share of the sun
// and the ambient from above, plus its emission.
WH_HD inline float3 ShadeSimple(const ViewDev& view, const MeshDev& m, const MeshHit& hit) {
    const MeshMaterial& mat = TriangleMaterial(m, hit.triangle);
    return Load3(mat.baseColor) * (view.sunColour * 0.3f + AmbientFromAbove(view)) + Load3(mat.emission) * view.emitMul;
}

// The per-sample numbers of one shading, all from the pass's random pair.
struct ShadeSample {
    float r1, r2;
    float phi;     // azimuth of the occlusion ray
    float oa, ob;  // offsets of the light sample points
    float j1, j2;  // reflection jitter
};

WH_HD inline ShadeSample MakeShadeSample(float r1, float r2) {
    ShadeSample s;
    s.r1 = r1;
    s.r2 = r2;
    s.phi = 2.0f * kPi * r2;
    s.oa = 13.13f * r1;
    s.ob = 7.77f * r2;
    s.j1 = Frac(7.0f * r1 + 3.0f * r2 + 0.31f);
    s.j2 = Frac(11.0f * r1 + 5.0f * r2 + 0.73f);
    return s;
}

// GGX specular of one light direction l (unit, n . l above 0) seen along d.
struct Ggx {
    float3 n, v;  // normal, direction to the viewer
    float NdotV;
    float r;      // roughness, 0.04..1
    float3 f0;

    WH_HD float3 Specular(float3 l, float NdotL) const {
        const float3 h = Normalise(l + v);
        const float NdotH = MaxF(Dot(n, h), 0.0f);
        const float VdotH = MaxF(Dot(v, h), 0.0f);
        const float r2 = r * r;
        const float r4 = r2 * r2;
        const float q = NdotH * NdotH * (r4 - 1.0f) + 1.0f;
        const float D = r4 / (kPi * q * q);
        const float kg = (r + 1.0f) * (r + 1.0f) / 8.0f;
        const float G = (NdotL / (NdotL * (1.0f - kg) + kg)) * (NdotV / (NdotV * (1.0f - kg) + kg));
        const float fw = Pow5(1.0f - VdotH);
        const float3 F = f0 + (V3(1.0f) - f0) * fw;
        const float k = D * G / (4.0f * NdotV);
        return V3(MinF(k * F.x, kSpecularCap), MinF(k * F.y, kSpecularCap), MinF(k * F.z, kSpecularCap));
    }
};

// Cloud shadow at p when the view asks for it and there are layers; 1 otherwise.
WH_HD inline float CloudShadowIfOn(const ViewDev& view, const LayerDev* layers, float3 p) {
    return view.cloudShadows != 0 && view.layerCount >= 1 ? CloudShadowFactor(view, layers, p) : 1.0f;
}

// Colour of the ambient bounce off the surface an occlusion ray hit.
WH_HD inline float3 BounceRadiance(const ViewDev& view, const LayerDev* layers, const MeshDev& m, float3 o, float3 d,
                                   const MeshHit& hit) {
    SurfaceAttr b;
    EvalSurface(view, m, o, d, hit, Weather::kNoShelterNoSparkle, &b);
    const float3 L = view.sunDir;
    float sun = MaxF(Dot(b.ng, L), 0.0f) / kPi;
    if (sun > 0.0f && TraceMeshOccluded(m, b.pOff, L, kTraceFar)) sun = 0.0f;
    if (sun > 0.0f) sun *= CloudShadowIfOn(view, layers, b.pOff);
    return b.albedo * (view.sunColour * sun + AmbientLight(view, b.ng)) * (1.0f - b.metal) + b.emission;
}

// Light of one scene light i at the surface: adds to diffuse and specular.
WH_HD inline void AddSceneLight(const MeshDev& m, const MeshLight& light, int i, const ShadeSample& rs,
                                const SurfaceAttr& s, const Ggx& ggx, float3* diffuse, float3* specular) {
    const float u1 = Frac(0.618034f * static_cast<float>(i) + rs.oa);
    const float u2 = Frac(0.414214f * static_cast<float>(i) + rs.ob);
    const float3 position = Load3(light.position);
    const float3 axisU = Load3(light.axisU);
    const float3 axisV = Load3(light.axisV);
    const float angle = 2.0f * kPi * u2;
    float3 sample = position;
    if (light.shape == kLightRectangle) {
        sample = position + axisU * (2.0f * u1 - 1.0f) + axisV * (2.0f * u2 - 1.0f);
    } else if (light.shape == kLightDisc) {
        const float radius = sqrtf(u1);
        sample = position + axisU * (radius * cosf(angle)) + axisV * (radius * sinf(angle));
    } else if (light.shape == kLightSphere) {
        const float zc = 1.0f - 2.0f * u1;
        const float sr = sqrtf(MaxF(1.0f - zc * zc, 0.0f));
        float3 dir = V3(sr * cosf(angle), sr * sinf(angle), zc);
        if (Dot(dir, s.pOff - position) < 0.0f) dir = -dir;
        sample = position + dir * sqrtf(LengthSq(axisU));
    } else if (light.shape == kLightCylinder) {
        sample = position + axisU * (2.0f * u1 - 1.0f);
    }
    float3 l = sample - s.pOff;
    const float dist2 = MaxF(LengthSq(l), 1e-6f);
    const float dist = sqrtf(dist2);
    l = l / dist;
    const float NdotL = Dot(s.n, l);
    if (!(NdotL > 0.0f)) return;

    const float3 lightDir = Load3(light.direction);
    const float facing = -Dot(l, lightDir);  // cosine at the emitter
    float ef = 1.0f;
    if (light.oneSided != 0) {
        ef = facing;
        if (!(ef > 0.0f)) return;
    }
    if (light.cosSpread > -1.5f) {
        const float sp = Clamp01((ef - light.cosSpread) / MaxF((1.0f - light.cosSpread) * 0.15f, 0.001f));
        if (!(sp > 0.0f)) return;
        ef *= sp;
    }
    float sc = 1.0f;
    if (light.cosFalloff > -1.5f) {
        sc = Clamp01((facing - light.cosFalloff) / MaxF(light.cosHotspot - light.cosFalloff, 1e-4f));
        if (!(sc > 0.0f)) return;
    }
    if (light.range > 0.0f && dist > light.range) return;
    if (light.castShadows != 0 && TraceMeshOccluded(m, s.pOff, l, 0.999f * dist)) return;
    float at = 1.0f;
    if (light.decay == 2) {
        at = light.decayRadius * light.decayRadius / dist2;
    } else if (light.decay == 1) {
        at = light.decayRadius / MaxF(dist, 1e-6f);
    }
    const float3 colour = Load3(light.color);
    *diffuse += colour * (NdotL * sc * at * ef / kPi);
    if (light.specular != 0) *specular += colour * (ef * sc * at) * ggx.Specular(l, NdotL);
}

// The colour leaving an opaque surface s towards the ray d: reflected light plus
// emission (linear radiance).
WH_HD inline float3 ShadeOpaque(const ViewDev& view, const LayerDev* layers, const MeshDev& m, float3 d,
                                const SurfaceAttr& s, const ShadeSample& rs) {
    const MeshMaterial& mat = *s.material;
    const float3 n = s.n;
    const float3 L = view.sunDir;
    if (mat.wrapLit != 0) {
        // The cloud product's own material: wrapped sun and ambient, no shadows, no specular.
        const float wrap = 0.5f * Dot(n, L) + 0.5f;
        return s.albedo * (view.sunColour * wrap + AmbientFromAbove(view)) + s.emission;
    }

    const float metal = Clamp01(s.metal);
    Ggx ggx;
    ggx.n = n;
    ggx.v = -d;
    ggx.NdotV = s.NdotV;
    ggx.r = ClampF(s.roughness, 0.04f, 1.0f);
    ggx.f0 = V3(0.04f) + (s.albedo - V3(0.04f)) * metal;
    const float r = ggx.r;

    float3 diffuse = V3(0.0f);
    float3 specular = V3(0.0f);

    // Sun.
    const float NdotL = Dot(n, L);
    if (NdotL > 0.0f && Dot(s.ng, L) > -0.02f) {
        float3 tr = ShadowThroughGlass(m, s.pOff, L);
        float vis = Mean3(tr);
        if (vis > 0.0f && view.cloudShadows != 0 && view.layerCount >= 1) {
            const float c = CloudShadowFactor(view, layers, s.pOff);
            tr *= c;
            vis *= c;
        }
        if (vis > 0.0f) {
            diffuse += view.sunColour * tr * (NdotL / kPi);
            specular += view.sunColour * vis * ggx.Specular(L, NdotL);
        }
    }

    // Sun through a thin sheet seen from its shaded side.
    const float gL = Dot(s.ng, L);
    if (mat.thinWalled != 0 && mat.transmission < 0.05f && gL < 0.0f) {
        const float3 back = s.p - s.ng * s.eps;
        const float vb = Mean3(ShadowThroughGlass(m, back, L)) * CloudShadowFactor(view, layers, back);
        diffuse += view.sunColour * V3(0.95f, 1.1f, 0.8f) * (fabsf(gL) * vb * 0.55f / kPi);
    }

    // Ambient occlusion with one bounce.
    float occ = 0.0f;
    if (view.aoAmount > 0.0f && view.aoDist > 0.0f) {
        float3 t, b;
        FrameAbout(n, &t, &b);
        const float sr = sqrtf(rs.r1);
        const float3 dir = t * (sr * cosf(rs.phi)) + b * (sr * sinf(rs.phi)) + n * sqrtf(MaxF(1.0f - rs.r1, 0.0f));
        MeshHit hit;
        if (TraceMeshClosest(m, s.pOff, dir, 8.0f * view.aoDist, &hit)) {
            occ = Clamp01(view.aoAmount) * (hit.t < view.aoDist ? 1.0f : 0.5f);
            diffuse += BounceRadiance(view, layers, m, s.pOff, dir, hit) * occ;
        }
    }
    diffuse += AmbientLight(view, n) * (1.0f - occ);

    // Lightning flashes, gathered into one weighted centre for a single shadow ray.
    if (view.flashCount >= 1 && view.flashes != nullptr) {
        float total = 0.0f;
        float3 centre = V3(0.0f);
        const float g2 = view.glowRadius * view.glowRadius;
        for (int i = 0; i < view.flashCount; ++i) {
            const float4 f = view.flashes[i];
            const float3 to = V3(f.x, f.y, f.z) - s.pOff;
            const float q = LengthSq(to) + 1.0f;
            const float w = f.w * MaxF(Dot(n, to) / sqrtf(q), 0.0f) * g2 / q;
            total += w;
            centre += V3(f.x, f.y, f.z) * w;
        }
        if (total > 1e-6f) {
            const float3 to = centre / total - s.pOff;
            const float dist = sqrtf(MaxF(LengthSq(to), 1e-8f));
            if (TraceMeshOccluded(m, s.pOff, to / dist, MaxF(dist, 1e-4f))) total *= 0.08f;
            diffuse += view.flashColour * (total / (4.0f * kPi));
        }
    }

    // Scene lights, one sample each.
    if (view.meshLights != 0 && m.lightCount >= 1) {
        const int count = m.lightCount < kMaxTracedLights ? m.lightCount : kMaxTracedLights;
        for (int i = 0; i < count; ++i) AddSceneLight(m, m.lights[i], i, rs, s, ggx, &diffuse, &specular);
    }

    // Glossy reflection of the meshes, the environment or the sky.
    if (view.meshRefl != 0) {
        float3 R = Normalise(d - n * (2.0f * Dot(d, n)));
        if (r > 0.03f) {
            const float spread = MinF(1.6f * r * r, 1.2f);
            float3 t, b;
            FrameAbout(R, &t, &b);
            const float a = 2.0f * kPi * rs.j2;
            R = Normalise(R + (t * cosf(a) + b * sinf(a)) * (spread * sqrtf(rs.j1)));
            const float Rn = Dot(R, n);
            if (Rn < 0.0f) R = R - n * (2.0f * Rn);
        }
        MeshHit hit;
        float3 cr;
        const bool meshHit = TraceMeshClosest(m, s.pOff, R, kTraceFar, &hit);
        if (meshHit) {
            cr = ShadeSimple(view, m, hit);
        } else if (EnvPresent(view)) {
            const float lv = 2.0f * MinF(1.0f, 2.0f * r);
            const float base = MinF(floorf(lv), 1.0f);
            const float f = lv - base;
            cr = SkyRadiance(view, R, static_cast<int>(base));
            if (f > 0.001f) cr = Lerp(cr, SkyRadiance(view, R, static_cast<int>(base) + 1), f);
        } else {
            const owfinish::Float3 c = owfinish::ProceduralSkyColour(view.finish, owfinish::Float3{R.x, R.y, R.z});
            cr = V3(c.x, c.y, c.z);
        }
        const float sharp = (1.0f - r) * (1.0f - r);
        if (meshHit || !EnvPresent(view)) cr = cr * sharp + AmbientFromAbove(view) * ((1.0f - sharp) * 0.5f);
        const float fresnel = Pow5(1.0f - s.NdotV);
        const float3 f0 = ggx.f0;
        const float3 Fr = V3(MinF(1.0f, f0.x + sharp * (1.0f - f0.x) * fresnel),
                             MinF(1.0f, f0.y + sharp * (1.0f - f0.y) * fresnel),
                             MinF(1.0f, f0.z + sharp * (1.0f - f0.z) * fresnel));
        specular += Fr * cr * (1.0f - occ);
    }

    return s.albedo * diffuse * (1.0f - metal) + specular + s.emission;
}

}  // namespace owgpu
