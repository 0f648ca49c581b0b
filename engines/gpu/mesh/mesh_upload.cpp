#include "engines/gpu/mesh/mesh_upload.h"

#include "common/default_init_allocator.h"
#include "common/fork_join.h"
#include "engines/gpu/device_texture.h"
#include "engines/gpu/gpu_device.h"
#include "growth/bvh/triangle_bvh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace owgpu {
namespace {

constexpr const char* kMeshStage = "mesh upload";
constexpr const char* kMaterialStage = "material upload";

// A failed upload: the step's words for the code, out of memory when the device's
// memory or the host's ran out.
void UploadFailed(StageError* error, const char* step, cudaError_t code) {
    error->stage = RenderStage::MeshUpload;
    error->outOfMemory = code == cudaErrorMemoryAllocation;
    FormatCudaError(&error->text, step, code);
}
constexpr const char* kTooDeep = "mesh upload: hierarchy deeper than the traversal stack; some hits may be missed";
// The builder bounds every tree's depth, so no tree it makes passes the stack.
static_assert(kTraceStackSize >= whbvh::kMaxBvhDepth, "the traversal stack must hold the deepest tree");

// Material textures: wrapped, filtered, normalised coordinates and 0..1 reads.
constexpr TextureMode kMaterialTexture{cudaAddressModeWrap, cudaReadModeNormalizedFloat, true};

// Below this many faces a block is staged on the calling thread.
constexpr size_t kSerialStageBelow = 20000;
// Leaf slots staged at a time: the host holds one block of each array in leaf order,
// never a second copy of the whole geometry beside the scene's and the device's.
constexpr size_t kStageSlots = size_t{1} << 16;

// A new device buffer holding `count` elements of `host`; null and success for none.
// On a failed copy the buffer stays in *device for the caller's free routine.
template <class T>
cudaError_t UploadArray(T** device, const T* host, size_t count) {
    *device = nullptr;
    if (count == 0) return cudaSuccess;
    void* p = nullptr;
    const cudaError_t e = cudaMalloc(&p, count * sizeof(T));
    if (e != cudaSuccess) return e;
    *device = static_cast<T*>(p);
    return cudaMemcpy(p, host, count * sizeof(T), cudaMemcpyHostToDevice);
}

// A new device buffer of `perSlot` elements for each of `slots` leaf slots, filled a
// block at a time: fill(slot, out) writes the elements of one slot, on worker threads.
// Null and success for no slots; on a failed copy the buffer stays in *device for the
// caller's free routine.
template <class T, class Fill>
cudaError_t UploadInLeafOrder(T** device, size_t slots, size_t perSlot, const Fill& fill) {
    *device = nullptr;
    if (slots == 0) return cudaSuccess;
    void* p = nullptr;
    cudaError_t e = cudaMalloc(&p, slots * perSlot * sizeof(T));
    if (e != cudaSuccess) return e;
    *device = static_cast<T*>(p);
    std::vector<T, wh::DefaultInitAllocator<T>> block(std::min(slots, kStageSlots) * perSlot);
    for (size_t first = 0; first < slots && e == cudaSuccess; first += kStageSlots) {
        const size_t count = std::min(kStageSlots, slots - first);
        wh::ParallelRanges(count, 0, kSerialStageBelow, [&](size_t begin, size_t end, unsigned) {
            for (size_t i = begin; i < end; ++i) fill(first + i, block.data() + i * perSlot);
        });
        e = cudaMemcpy(*device + first * perSlot, block.data(), count * perSlot * sizeof(T), cudaMemcpyHostToDevice);
    }
    return e;
}

// Whether the scene carries geometry the upload can read: positions, and normals and
// material ids for every face (a scene short of either would be read out of bounds).
bool HasMesh(const MeshScene& scene, size_t faces) {
    if (scene.faceMaterials.empty() || !scene.positions || scene.positions->empty() || !scene.normals ||
        scene.normals->empty()) {
        return false;
    }
    return scene.normals->size() >= 9 * faces && scene.faceMaterials.size() >= faces;
}

// Levels of the tree, the root being level 1.
int32_t TreeDepth(const std::vector<whbvh::BNode>& nodes) {
    int32_t deepest = 0;
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 1}};
    const auto count = static_cast<int32_t>(nodes.size());
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        deepest = depth > deepest ? depth : deepest;
        const whbvh::BNode& node = nodes[static_cast<size_t>(index)];
        if (node.count != 0) continue;
        for (int32_t child = node.left; child <= node.left + 1; ++child) {
            if (child > index && child < count) stack.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

// The per-triangle arrays in leaf order, each staged block by block and copied into its
// buffer, in the order of the mesh record.
cudaError_t UploadLeafArrays(MeshBuffers& b, const MeshScene& scene, const std::vector<int32_t>& order) {
    const size_t n = order.size();
    const float* pos = scene.positions->data();
    const float* nrm = scene.normals->data();
    const std::vector<float>* uvs = scene.uvs.get();
    const auto face = [&order](size_t slot) { return static_cast<size_t>(order[slot]); };
    cudaError_t e = UploadInLeafOrder(&b.triangles, n, 3, [&](size_t slot, float4* out) {
        const float* p = pos + 9 * face(slot);
        out[0] = make_float4(p[0], p[1], p[2], 0.0f);
        out[1] = make_float4(p[3] - p[0], p[4] - p[1], p[5] - p[2], 0.0f);
        out[2] = make_float4(p[6] - p[0], p[7] - p[1], p[8] - p[2], 0.0f);
    });
    if (e != cudaSuccess) return e;
    e = UploadInLeafOrder(&b.normals, n, 3, [&](size_t slot, float4* out) {
        const float* q = nrm + 9 * face(slot);
        for (size_t c = 0; c < 3; ++c) out[c] = make_float4(q[3 * c], q[3 * c + 1], q[3 * c + 2], 0.0f);
    });
    if (e != cudaSuccess) return e;
    e = UploadInLeafOrder(&b.uvs, n, 6, [&](size_t slot, float* out) {
        const size_t f = face(slot);
        if (uvs != nullptr && uvs->size() >= 6 * (f + 1)) {
            for (size_t k = 0; k < 6; ++k) out[k] = (*uvs)[6 * f + k];
        } else {
            for (size_t k = 0; k < 6; ++k) out[k] = 0.0f;
        }
    });
    if (e != cudaSuccess) return e;
    return UploadInLeafOrder(&b.materialIds, n, 1,
                             [&](size_t slot, int32_t* out) { *out = scene.faceMaterials[face(slot)]; });
}

enum class GeometryResult { kUploaded, kNoTree, kFailed };

GeometryResult UploadGeometry(GpuRenderContext& c, const MeshScene& scene, StageError* error) {
    FreeMeshBuffers(c);
    MeshBuffers& b = c.meshBuffers;
    cudaError_t e = cudaSuccess;
    int32_t depth = 0;
    size_t triangles = 0, nodeCount = 0;
    float sceneSize = 0.0f;
    try {
        std::vector<int32_t> order;
        {
            // The host's copy of the nodes goes as soon as the device has them.
            std::vector<whbvh::BNode> nodes;
            if (!whbvh::BvhBuild(std::span<const float>(*scene.positions), nodes, order, 0, &c.bvhWorkspace)) {
                return GeometryResult::kNoTree;
            }
            triangles = order.size();
            nodeCount = nodes.size();
            depth = TreeDepth(nodes);
            const whbvh::BNode& root = nodes[0];
            const float dx = root.max[0] - root.min[0], dy = root.max[1] - root.min[1], dz = root.max[2] - root.min[2];
            sceneSize = std::sqrt(dx * dx + dy * dy + dz * dz);
            e = UploadArray(&b.nodes, nodes.data(), nodes.size());
        }
        if (e == cudaSuccess) e = UploadLeafArrays(b, scene, order);
        if (e == cudaSuccess) e = UploadCornerColours(c, scene.cornerBase, order, CornerSlot::kBase);
        if (e == cudaSuccess) e = UploadCornerColours(c, scene.cornerEmission, order, CornerSlot::kEmission);
    } catch (const std::bad_alloc&) {
        FreeMeshBuffers(c);
        UploadFailed(error, kMeshStage, cudaErrorMemoryAllocation);
        return GeometryResult::kFailed;
    }
    if (e != cudaSuccess) {
        UploadFailed(error, kMeshStage, e);
        FreeMeshBuffers(c);
        return GeometryResult::kFailed;
    }

    MeshDev& m = c.mesh;
    m.nodes = b.nodes;
    m.triangles = b.triangles;
    m.normals = b.normals;
    m.uvs = b.uvs;
    m.materialIds = b.materialIds;
    m.cornerBase = b.cornerBase;
    m.cornerEmission = b.cornerEmission;
    m.triangleCount = static_cast<int32_t>(triangles);
    m.nodeCount = static_cast<int32_t>(nodeCount);
    m.sceneSize = sceneSize;
    b.depth = depth;
    c.geometryStamp = scene.geometryVersion;
    if (depth > kTraceStackSize) std::fprintf(stderr, "%s\n", kTooDeep);
    return GeometryResult::kUploaded;
}

// One material texture as an RGBA8 array and its texture object; both stay 0 when the
// image is malformed or any step fails.
void UploadTexture(const MeshTexture& t, cudaArray_t* array, uint64_t* object) {
    if (t.width <= 0 || t.height <= 0 ||
        t.pixels.size() != static_cast<size_t>(t.width) * static_cast<size_t>(t.height)) {
        return;
    }
    const auto width = static_cast<size_t>(t.width);
    const auto height = static_cast<size_t>(t.height);
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc(8, 8, 8, 8, cudaChannelFormatKindUnsigned);
    cudaError_t e = cudaMallocArray(array, &desc, width, height);
    if (e == cudaSuccess) {
        // Each texel's bytes in memory are red, green, blue, alpha: a uchar4 row.
        e = cudaMemcpy2DToArray(*array, 0, 0, t.pixels.data(), width * 4, width * 4, height, cudaMemcpyHostToDevice);
    }
    if (e == cudaSuccess) e = CreateArrayTexture(*array, kMaterialTexture, object);
    if (e != cudaSuccess) {
        ReleaseArrayTexture(object, array);
        (void)cudaGetLastError();  // a lost texture is no error of the upload
    }
}

// A texture index the device may follow: one whose texture was uploaded; else -1.
int32_t UsableIndex(int32_t index, const std::vector<uint64_t>& objects) {
    return index >= 0 && static_cast<size_t>(index) < objects.size() && objects[static_cast<size_t>(index)] != 0
               ? index
               : -1;
}

bool UploadMaterials(GpuRenderContext& c, const MeshScene& scene, StageError* error) {
    FreeMaterialBuffers(c);
    MeshBuffers& b = c.meshBuffers;
    cudaError_t e = cudaSuccess;
    size_t materialCount = 0;
    try {
        const size_t textures = scene.textures.size();
        b.textureArrays.assign(textures, nullptr);
        b.textureObjects.assign(textures, 0);
        for (size_t i = 0; i < textures; ++i) UploadTexture(scene.textures[i], &b.textureArrays[i], &b.textureObjects[i]);

        std::vector<MeshMaterial> materials = scene.materials;
        if (materials.empty()) materials.push_back(DefaultMeshMaterial());
        for (MeshMaterial& m : materials) {
            m.baseTexture = UsableIndex(m.baseTexture, b.textureObjects);
            m.emissionTexture = UsableIndex(m.emissionTexture, b.textureObjects);
            m.bumpTexture = UsableIndex(m.bumpTexture, b.textureObjects);
            m.cutoutTexture = UsableIndex(m.cutoutTexture, b.textureObjects);
        }
        materialCount = materials.size();
        e = UploadArray(&b.materials, materials.data(), materials.size());
        if (e == cudaSuccess) e = UploadArray(&b.textureObjectBuffer, b.textureObjects.data(), textures);
        if (e == cudaSuccess) e = UploadArray(&b.lights, scene.lights.data(), scene.lights.size());
    } catch (const std::bad_alloc&) {
        FreeMaterialBuffers(c);
        UploadFailed(error, kMaterialStage, cudaErrorMemoryAllocation);
        return false;
    }
    if (e != cudaSuccess) {
        UploadFailed(error, kMaterialStage, e);
        FreeMaterialBuffers(c);
        return false;
    }
    MeshDev& m = c.mesh;
    m.materials = b.materials;
    m.textures = b.textureObjectBuffer;
    m.lights = b.lights;
    m.materialCount = static_cast<int32_t>(materialCount);
    m.textureCount = static_cast<int32_t>(b.textureObjects.size());
    m.lightCount = static_cast<int32_t>(scene.lights.size());
    c.contentStamp = scene.contentHash;
    return true;
}

}  // namespace

MeshMaterial DefaultMeshMaterial() {
    // Every field 0 but these: not the record's own defaults, which differ in fields no
    // shading reads for an untextured opaque surface.
    MeshMaterial m;
    m.baseColor[0] = m.baseColor[1] = m.baseColor[2] = 0.7f;
    m.roughness = 0.5f;
    m.metalness = 0.0f;
    m.baseTexture = m.emissionTexture = m.bumpTexture = m.cutoutTexture = -1;
    for (int k = 0; k < 4; ++k) m.baseUv[k] = m.emissionUv[k] = m.bumpUv[k] = m.cutoutUv[k] = 0.0f;
    m.baseUv[0] = m.baseUv[1] = 1.0f;
    m.ior = 0.0f;
    for (float& t : m.transmissionColor) t = 0.0f;
    m.bumpAmount = 0.0f;
    return m;
}

cudaError_t UploadCornerColours(GpuRenderContext& c, const std::shared_ptr<const std::vector<uint32_t>>& corners,
                                const std::vector<int32_t>& order, CornerSlot slot) {
    uint32_t*& buffer = slot == CornerSlot::kBase ? c.meshBuffers.cornerBase : c.meshBuffers.cornerEmission;
    FreeDevice(buffer);
    if (!corners || corners->size() < 3 * order.size()) return cudaSuccess;
    const uint32_t* from = corners->data();
    return UploadInLeafOrder(&buffer, order.size(), 3, [&](size_t leaf, uint32_t* out) {
        const uint32_t* face = from + 3 * static_cast<size_t>(order[leaf]);
        for (size_t k = 0; k < 3; ++k) out[k] = face[k];
    });
}

bool UploadMeshScene(GpuRenderContext& c, const MeshScene& scene, StageError* error, double* ms) {
    StageError ignored;
    if (error == nullptr) error = &ignored;
    const double start = NowMs();
    if (!HasMesh(scene, MeshFaceCount(scene))) {
        FreeMeshBuffers(c);
        FreeMaterialBuffers(c);
        return true;
    }
    if (scene.geometryVersion != c.geometryStamp || c.meshBuffers.nodes == nullptr) {
        const GeometryResult geometry = UploadGeometry(c, scene, error);
        if (geometry == GeometryResult::kFailed) return false;
        if (geometry == GeometryResult::kNoTree) {
            if (ms != nullptr) *ms = NowMs() - start;
            return true;
        }
    }
    if (scene.contentHash != c.contentStamp || c.meshBuffers.materials == nullptr) {
        if (!UploadMaterials(c, scene, error)) return false;
    }
    if (ms != nullptr) *ms = NowMs() - start;
    return true;
}

void FreeMeshBuffers(GpuRenderContext& c) {
    MeshBuffers& b = c.meshBuffers;
    FreeDevice(b.nodes);
    FreeDevice(b.triangles);
    FreeDevice(b.normals);
    FreeDevice(b.uvs);
    FreeDevice(b.materialIds);
    FreeDevice(b.cornerBase);
    FreeDevice(b.cornerEmission);
    b.depth = 0;
    MeshDev& m = c.mesh;
    m.nodes = nullptr;
    m.triangles = nullptr;
    m.normals = nullptr;
    m.uvs = nullptr;
    m.materialIds = nullptr;
    m.cornerBase = nullptr;
    m.cornerEmission = nullptr;
    m.triangleCount = 0;
    m.nodeCount = 0;
    m.sceneSize = 0.0f;
    c.geometryStamp = 0;
}

void FreeMaterialBuffers(GpuRenderContext& c) {
    MeshBuffers& b = c.meshBuffers;
    for (size_t i = 0; i < b.textureObjects.size() && i < b.textureArrays.size(); ++i)
        ReleaseArrayTexture(&b.textureObjects[i], &b.textureArrays[i]);
    b.textureObjects.clear();
    b.textureArrays.clear();
    FreeDevice(b.materials);
    FreeDevice(b.textureObjectBuffer);
    FreeDevice(b.lights);
    MeshDev& m = c.mesh;
    m.materials = nullptr;
    m.textures = nullptr;
    m.lights = nullptr;
    m.materialCount = 0;
    m.textureCount = 0;
    m.lightCount = 0;
    c.contentStamp = 0;
}

}  // namespace owgpu
