/*
 * Upload always succeeds, ignores the scene and error, and zeroes the triangle count; both free
 * routines only zero counts in the context's mesh record.
 */
#include "engines/gpu/mesh_upload.h"

namespace owgpu {

bool UploadMeshScene(GpuRenderContext& context, const MeshScene& /*scene*/, std::string* /*error*/, double* ms) {
    context.mesh.triangleCount = 0;
    // The elapsed time is optional: a null ms is left unwritten.
    if (ms != nullptr) *ms = 0.0;
    return true;
}

void FreeMeshBuffers(GpuRenderContext& context) {
    context.mesh.triangleCount = 0;
    context.mesh.nodeCount = 0;
}

void FreeMaterialBuffers(GpuRenderContext& context) {
    context.mesh.materialCount = 0;
    context.mesh.textureCount = 0;
    context.mesh.lightCount = 0;
}

}  // namespace owgpu
