// The mesh scene on the device: the BVH and the per-triangle arrays in its leaf order,
// the corner colours, the materials with their RGBA8 textures, and the lights. The
// geometry is re-sent only when geometryVersion changes, the rest only when contentHash
// does; a failed half is freed with its stamp 0 and sent again by the next upload.
#pragma once

#include "engines/gpu/gpu_context.h"
#include "engines/records/mesh_scene.h"
#include "engines/records/stage_error.h"
#include "platform/cuda/runtime.h"

#include <memory>
#include <string>
#include <vector>

namespace owgpu {

// Sends what changed of the scene; *ms gets the time it took. A scene without faces,
// positions or normals, or short of a normal or a material id for a face, has no mesh
// (success, both halves freed). False with "mesh upload: ..." or "material upload:
// ..." in `error` when a device call fails or memory runs out, its stage the mesh
// upload and out of memory when the device or the host ran out. The builder keeps the
// tree within what the traversal stack serves; a deeper one would be reported on
// standard error and in MeshBuffers::depth.
bool UploadMeshScene(GpuRenderContext& context, const MeshScene& scene, StageError* error, double* ms);

// Frees the seven geometry buffers, clears the mesh record's geometry and sets
// geometryStamp to 0.
void FreeMeshBuffers(GpuRenderContext& context);

// Destroys the texture objects, frees their arrays and the material, texture-object and
// light buffers, clears their counts and sets contentStamp to 0.
void FreeMaterialBuffers(GpuRenderContext& context);

enum class CornerSlot { kBase, kEmission };

// One corner-colour array in BVH order into a new device buffer of `slot`; nothing
// (null buffer) when the scene has none or fewer than three entries per face.
cudaError_t UploadCornerColours(GpuRenderContext& context, const std::shared_ptr<const std::vector<uint32_t>>& corners,
                                const std::vector<int32_t>& order, CornerSlot slot);

// The material of a scene without materials: every field 0 but a 0.7 grey base colour,
// roughness 0.5, no textures and a base-texture scale of 1.
MeshMaterial DefaultMeshMaterial();

}  // namespace owgpu
