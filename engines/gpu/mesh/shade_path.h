// The radiance leaving a mesh surface towards the camera: glass and water followed as
// interfaces (a traced mirror reflection and a refracted or straight continuation each,
// six at most), every other surface and the seventh along a path shaded as opaque.
#pragma once

#include "common/host_device.h"
#include "engines/gpu/device_math.h"
#include "engines/gpu/layer_dev.h"
#include "engines/gpu/mesh/mesh_dev.h"
#include "engines/gpu/mesh/mesh_trace.h"
#include "engines/gpu/mesh/shade_opaque.h"
#include "engines/gpu/mesh/sky_light.h"
#include "engines/gpu/mesh/surface_eval.h"
#include "engines/gpu/view_dev.h"
#include "platform/cuda/runtime.h"

#include <math.h>

namespace owgpu {

inline constexpr int kMaxInterfaces = 6;

// Shades the surface `hit` of the ray origin + t direction (unit) and writes linear RGB
// to out[0..2]; r1 and r2 are the pass's random pair in 0..1.
WH_HD inline void ShadePath(const ViewDev& view, const LayerDev* layers, const MeshDev& m, const float origin[3],
                            const float direction[3], MeshHit hit, float r1, float r2, float* out) {
    const ShadeSample rs = MakeShadeSample(r1, r2);
    float3 o = Load3(origin);
    float3 d = Load3(direction);
    float3 sum = V3(0.0f);
    float3 throughput = V3(1.0f);
    for (int k = 0;; ++k) {
        SurfaceAttr s;
        EvalSurface(view, m, o, d, hit, Weather::kFull, &s);
        const MeshMaterial& mat = *s.material;
        const float transmission = mat.transmission;
        if (!(transmission > 0.01f) || k == kMaxInterfaces) {
            sum += throughput * ShadeOpaque(view, layers, m, d, s, rs);
            break;
        }

        // The interface: Fresnel reflection and the bent (or, for a thin wall, straight)
        // continuation; normals turned to face the ray.
        float3 g = s.gRaw;
        float3 normal = Dot(s.n, g) < 0.0f ? -s.n : s.n;
        const bool leaving = Dot(d, g) >= 0.0f;
        if (leaving) {
            g = -g;
            normal = -normal;
        }
        const float cosI = Clamp01(-Dot(d, normal));
        const bool thin = mat.thinWalled != 0;
        const float ior = mat.ior;
        const float eta = thin ? 1.0f : (leaving ? ior : 1.0f / ior);
        const float r0 = ((1.0f - ior) / (1.0f + ior)) * ((1.0f - ior) / (1.0f + ior));
        const float k2 = 1.0f - eta * eta * (1.0f - cosI * cosI);
        const float F = k2 < 0.0f ? 1.0f : r0 + (1.0f - r0) * Pow5(1.0f - cosI);

        if (transmission < 0.99f) sum += throughput * ShadeOpaque(view, layers, m, d, s, rs) * (1.0f - transmission);

        const float3 reflected = Normalise(d + normal * (2.0f * cosI));
        MeshHit mirror;
        const float3 mirrored = TraceMeshClosest(m, s.pOff, reflected, kTraceFar, &mirror)
                                    ? ShadeSimple(view, m, mirror)
                                    : SkyRadiance(view, reflected, 0);
        sum += throughput * mirrored * (transmission * F);
        if (F >= 0.999f) break;

        if (!thin) d = Normalise(d * eta + normal * (eta * cosI - sqrtf(MaxF(k2, 0.0f))));
        const float3 tint = thin || leaving ? Load3(mat.transmissionColor) : V3(1.0f);
        throughput *= tint * ((1.0f - F) * transmission);
        if (Sum3(throughput) < 0.003f) break;

        o = s.p - s.ng * s.eps;  // the far side of the surface
        if (!TraceMeshClosest(m, o, d, kTraceFar, &hit)) {
            sum += throughput * SkyRadiance(view, d, 0);
            break;
        }
    }
    out[0] = sum.x;
    out[1] = sum.y;
    out[2] = sum.z;
}

}  // namespace owgpu
