// The mesh scene on the device: upload (geometry and materials re-sent only when
// their stamps change) and the two free routines that Begin and the context's
// destructor call. No mesh is uploaded yet: the record keeps 0 triangles.
#pragma once

#include "engines/gpu/gpu_context.h"
#include "engines/records/mesh_scene.h"

#include <string>

namespace owgpu {

// Sends the scene's geometry and materials; *ms gets the time it took. False with a
// reason in `error` when the upload fails.
bool UploadMeshScene(GpuRenderContext& context, const MeshScene& scene, std::string* error, double* ms);

// Frees the geometry buffers and clears the mesh record's triangles and nodes.
void FreeMeshBuffers(GpuRenderContext& context);

// Frees the material, texture and light buffers and their texture objects.
void FreeMaterialBuffers(GpuRenderContext& context);

}  // namespace owgpu
