// Nothing to run: one external device function that calls every mesh routine, so the
// device compiler checks and generates them (the host compiler builds them for the
// tests) until a kernel of the renderer calls them itself.
#include "engines/gpu/mesh/shade_path.h"

namespace owgpu {

__device__ void CompileMeshRoutines(const ViewDev& view, const LayerDev* layers, const MeshDev& mesh,
                                    const float origin[3], const float direction[3], float* out) {
    const float3 o = Load3(origin);
    const float3 d = Load3(direction);
    MeshHit hit;
    if (TraceMeshClosest(mesh, o, d, kTraceFar, &hit)) {
        float4 normalGuide;
        float3 albedoGuide;
        DenoiseGuides(view, mesh, o, d, hit, &normalGuide, &albedoGuide);
        ShadePath(view, layers, mesh, origin, direction, hit, out[0], out[1], out);
    }
    LightHit light;
    if (HitVisibleLights(mesh, o, d, kTraceFar, &light)) out[0] += light.radiance.x;
    if (TraceMeshOccluded(mesh, o, d, kTraceFar)) out[1] += 1.0f;
}

}  // namespace owgpu
