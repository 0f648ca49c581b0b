// Everything one GpuRenderer owns, in host memory: its device buffers with their
// capacities, the records of the current frame and its statistics. Written only under
// GpuMutex; the sample count and the statistics are the two things other threads read.
#pragma once

#include "engines/gpu/gpu_renderer.h"
#include "engines/gpu/layer_dev.h"
#include "engines/gpu/mesh/mesh_dev.h"
#include "engines/gpu/view_dev.h"
#include "engines/records/finish_const.h"
#include "engines/records/lightning_records.h"
#include "growth/bvh/bnode.h"
#include "growth/bvh/bvh_build_workspace.h"
#include "platform/cuda/runtime.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace owgpu {

inline constexpr int32_t kMaxLayers = 16;
inline constexpr int32_t kMaxImageSide = 16384;

// The six denoise images, in order.
enum DenoiseBuffer : int {
    kNormalGuide,
    kAlbedoGuide,
    kColourA,
    kColourB,
    kMeanNormal,
    kMeanAlbedo,
    kDenoiseBuffers
};

// The device buffers of the uploaded mesh scene (mesh_upload.h); the context's mesh
// record points into them. The geometry half is the first seven buffers, the material
// half the rest.
struct MeshBuffers {
    whbvh::BNode* nodes = nullptr;
    float4* triangles = nullptr;
    float4* normals = nullptr;
    float* uvs = nullptr;
    int32_t* materialIds = nullptr;
    uint32_t* cornerBase = nullptr;  // null without corner colours
    uint32_t* cornerEmission = nullptr;
    int32_t depth = 0;  // levels of the uploaded tree, the root being 1

    MeshMaterial* materials = nullptr;
    uint64_t* textureObjectBuffer = nullptr;  // the device copy of textureObjects
    MeshLight* lights = nullptr;
    std::vector<cudaArray_t> textureArrays;  // one per scene texture, null where its upload failed
    std::vector<uint64_t> textureObjects;    // one per scene texture, 0 where its upload failed
};

struct GpuRenderContext {
    float4* accumulation = nullptr;  // premultiplied RGBA sum per pixel
    float* elements = nullptr;       // 17 floats per pixel when the frame asks for elements
    uchar4* window = nullptr;        // display image of the finish kernel
    int64_t pixelCapacity = 0;       // of accumulation and window
    int64_t elementCapacity = 0;     // floats
    LayerDev* layers = nullptr;
    int32_t layerCount = 0;
    ViewDev view{};
    owfinish::FinishConst finish{};  // its environment block holds device pointers
    std::atomic<int32_t> samples{0};
    int32_t width = 0, height = 0;
    int32_t elementsOn = 0;
    float4* boltBuffer = nullptr;   // kMaxBoltSegments x 2 float4, allocated once
    float4* flashBuffer = nullptr;  // kMaxFlashLights float4, allocated once
    int64_t geometryStamp = 0;      // geometryVersion of the uploaded geometry; 0 when none
    uint64_t contentStamp = 0;      // contentHash of the uploaded materials, textures and lights; 0 when none
    MeshBuffers meshBuffers;
    MeshDev mesh{};                 // triangleCount 0 without an uploaded mesh
    // The mesh upload's BVH build buffers, kept for the next geometry; freed with the
    // context and by ReleaseBvhWorkspaces.
    whbvh::BvhBuildWorkspace bvhWorkspace;
    float4* denoise[kDenoiseBuffers] = {};
    int64_t denoiseCapacity = 0;
    int32_t denoiseOn = 0;
    float* envLevels[3] = {};
    int64_t envCapacity[3] = {};  // floats
    uint64_t envGeneration = 0;   // of the EnvImage last uploaded; 0 when none

    // The device generation the buffers above were made under (gpu_device.h): after a
    // device reset they are gone, and the context forgets them at its next Begin.
    int64_t deviceGeneration = 0;

    // Set last by a successful Begin and cleared first by every Begin and by EndFrame:
    // a frame whose Begin failed may hold records of grids that were evicted since.
    std::atomic<bool> ready{false};
    int64_t frameCounter = 0;  // RenderCounter of the ready frame (a live frame)

    GpuStats stats;
    mutable std::mutex statsMutex;  // stats are copied out by other threads
};

// Sets the initial cameras (right x, up y, forward z, fov 0.9, ortho width 1000).
void InitGpuRenderContext(GpuRenderContext* context);

// Frees every device buffer the context owns, or only forgets them when a device
// reset destroyed them already. Caller holds GpuMutex.
void FreeGpuRenderContext(GpuRenderContext* context);

// Forgets every device buffer without freeing it (null pointers, no capacities, no
// uploaded mesh, environment or layers) and takes the current device generation: a
// device reset destroyed them. Caller holds GpuMutex.
void ForgetDeviceBuffers(GpuRenderContext* context);

}  // namespace owgpu
