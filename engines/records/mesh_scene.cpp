/*
 * Implements the mesh scene helpers: reset, face count, a content stamp, a capped light append,
 * sRGB corner packing and a validation pass. MeshContentHash folds the material and light records
 * as raw bytes, then each texture's size and a prefix of its texels, then a prefix of the face
 * material ids, so the cost of stamping a large scene stays bounded. ValidateMeshScene checks in
 * dependency order: positions fix the face count, the other arrays must match it, then material
 * ids and texture indices are checked against their lists.
 */
#include "engines/records/mesh_scene.h"

#include "common/hash.h"

#include <algorithm>
#include <cmath>

namespace owgpu {

namespace {

// Caps on what the stamp reads; a change only past texel 256 of a texture or past face 65536
// leaves the stamp unchanged.
constexpr size_t kHashedTexels = 256;
constexpr size_t kHashedFaces = 65536;

// Feeds a 32-bit word as little-endian bytes, so the stamp is the same on any host.
uint64_t HashWord(uint32_t w, uint64_t h) {
    // Low byte first, so 0x01020304 feeds 04, 03, 02, 01 whatever the host byte order.
    const unsigned char bytes[4] = {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                                    static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 24)};
    return wh::Fnv1a64(bytes, sizeof bytes, h);
}

// IEC 61966-2-1 encoding of one linear channel to a byte.
uint32_t SrgbByte(float v) {
    // A NaN would pass through std::clamp unchanged, so non-finite values are replaced before
    // clamping.
    if (!std::isfinite(v)) v = 0.0f;
    v = std::clamp(v, 0.0f, 1.0f);
    // Example: 0.5 encodes to about 0.7354, times 255 is 187.5, which rounds to 188; below the
    // threshold, 0.002 gives 0.0258, which rounds to 7.
    const float e = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return static_cast<uint32_t>(std::lround(std::clamp(e, 0.0f, 1.0f) * 255.0f));
}

// -1 is the "no texture" index and passes.
bool TextureIndexValid(int32_t index, size_t textureCount) {
    return index == -1 || (index >= 0 && static_cast<size_t>(index) < textureCount);
}

}  // namespace

void ResetMeshScene(MeshScene* scene) { *scene = MeshScene{}; }

// Integer division drops a partial face: 20 floats give 2 faces, which ValidateMeshScene then
// rejects because 20 is not 18.
size_t MeshFaceCount(const MeshScene& scene) { return scene.positions ? scene.positions->size() / 9 : 0; }

uint64_t MeshContentHash(const MeshScene& scene) {
    uint64_t h = wh::kFnvOffsetBasis64;
    // The records have no padding (static_asserts in the header), so their bytes are their fields.
    if (!scene.materials.empty())
        h = wh::Fnv1a64(scene.materials.data(), scene.materials.size() * sizeof(MeshMaterial), h);
    if (!scene.lights.empty()) h = wh::Fnv1a64(scene.lights.data(), scene.lights.size() * sizeof(MeshLight), h);
    for (const MeshTexture& t : scene.textures) {
        // Width and height go in before the texels, so two textures with the same leading pixels
        // but different shapes stamp differently.
        h = HashWord(static_cast<uint32_t>(t.width), h);
        h = HashWord(static_cast<uint32_t>(t.height), h);
        const size_t n = std::min(t.pixels.size(), kHashedTexels);
        for (size_t i = 0; i < n; ++i) h = HashWord(t.pixels[i], h);
    }
    const size_t faces = std::min(scene.faceMaterials.size(), kHashedFaces);
    for (size_t i = 0; i < faces; ++i) h = HashWord(static_cast<uint32_t>(scene.faceMaterials[i]), h);
    // 0 marks a scene whose stamp is not set, so a hash that happens to be 0 is moved to 1.
    return h == 0 ? 1 : h;
}

bool AddMeshLight(MeshScene* scene, const MeshLight& light) {
    // Checked before the append, so this path never takes the list past kMaxMeshLights.
    if (scene->lights.size() >= kMaxMeshLights) return false;
    scene->lights.push_back(light);
    return true;
}

uint32_t PackCornerColour(float r, float g, float b) {
    // Red in the lowest byte, as in MeshTexture; (1, 0.5, 0) packs to 0xFF00BCFF.
    return SrgbByte(r) | (SrgbByte(g) << 8) | (SrgbByte(b) << 16) | (255u << 24);
}

bool ValidateMeshScene(const MeshScene& scene, std::string* error) {
    // The face count comes from positions, so this first check fails only for a length that is not
    // a multiple of 9.
    const size_t faces = MeshFaceCount(scene);
    // A null array counts as empty.
    const auto size = [](const auto& p) -> size_t { return p ? p->size() : 0; };
    if (size(scene.positions) != faces * 9) {
        *error = "mesh positions are not 9 floats per face";
        return false;
    }
    if (size(scene.normals) != faces * 9 || size(scene.uvs) != faces * 6) {
        *error = "mesh normals or uvs do not match the face count";
        return false;
    }
    // Corner arrays are optional; only one that is present must hold 3 values per face.
    if ((scene.cornerBase && scene.cornerBase->size() != faces * 3) ||
        (scene.cornerEmission && scene.cornerEmission->size() != faces * 3)) {
        *error = "mesh corner colours do not match the face count";
        return false;
    }
    if (scene.faceMaterials.size() != faces) {
        *error = "mesh face materials do not match the face count";
        return false;
    }
    for (int32_t m : scene.faceMaterials) {
        // Negative ids are rejected before the size_t cast, which would turn them into huge
        // values.
        if (m < 0 || static_cast<size_t>(m) >= scene.materials.size()) {
            *error = "mesh face material out of range";
            return false;
        }
    }
    for (const MeshMaterial& m : scene.materials) {
        const size_t n = scene.textures.size();
        if (!TextureIndexValid(m.baseTexture, n) || !TextureIndexValid(m.emissionTexture, n) ||
            !TextureIndexValid(m.bumpTexture, n) || !TextureIndexValid(m.cutoutTexture, n)) {
            *error = "mesh material texture index out of range";
            return false;
        }
    }
    for (const MeshTexture& t : scene.textures) {
        // The product is taken in 64 bits so two large 32-bit sides cannot overflow before the
        // comparison.
        if (t.width < 0 || t.height < 0 ||
            static_cast<int64_t>(t.width) * t.height != static_cast<int64_t>(t.pixels.size())) {
            *error = "mesh texture size does not match its pixels";
            return false;
        }
    }
    // Lights pushed straight into the vector bypass AddMeshLight's cap, so the limit is checked
    // again here.
    if (scene.lights.size() > kMaxMeshLights) {
        *error = "more than 64 mesh lights";
        return false;
    }
    return true;
}

}  // namespace owgpu
