// The translated host scene handed to the GPU engine: a triangle soup in world
// metres with its materials, texture images and lights. MeshMaterial and MeshLight
// are read field by field by device code, so this header is their one definition:
// 32-bit fields only, no padding, layouts pinned by static_asserts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace owgpu {

// One physically based surface. Texture indices are -1 for none; flags are 0 or 1.
struct MeshMaterial {
    float baseColor[3] = {0.7f, 0.7f, 0.7f};
    float roughness = 0.5f;
    float metalness = 0.0f;
    float emission[3] = {0.0f, 0.0f, 0.0f};  // already times the emission strength
    int32_t baseTexture = -1;
    int32_t emissionTexture = -1;
    float baseUv[4] = {1.0f, 1.0f, 0.0f, 0.0f};  // scaleU, scaleV, offsetU, offsetV
    float emissionUv[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    int32_t wrapLit = 0;
    float transmission = 0.0f;
    float ior = 1.5f;
    float transmissionColor[3] = {1.0f, 1.0f, 1.0f};
    int32_t thinWalled = 0;
    int32_t bumpTexture = -1;
    int32_t bumpIsNormalMap = 0;
    float bumpAmount = 1.0f;
    float bumpUv[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    int32_t cutoutTexture = -1;
    float cutoutUv[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    int32_t baseFromCorners = 0;
    int32_t emissionFromCorners = 0;
    int32_t water = 0;
};
static_assert(sizeof(MeshMaterial) == 160, "MeshMaterial is read word by word on the device");
static_assert(offsetof(MeshMaterial, baseTexture) == 32);
static_assert(offsetof(MeshMaterial, baseUv) == 40);
static_assert(offsetof(MeshMaterial, wrapLit) == 72);
static_assert(offsetof(MeshMaterial, transmissionColor) == 84);
static_assert(offsetof(MeshMaterial, bumpUv) == 112);
static_assert(offsetof(MeshMaterial, cutoutTexture) == 128);
static_assert(offsetof(MeshMaterial, water) == 156);

// One RGBA8 image, rows from the top down; red in the lowest byte. Colour bytes are
// display-encoded, as the host bitmap or the texture bake wrote them.
struct MeshTexture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Emitter shapes of MeshLight::shape.
enum MeshLightShape : int32_t {
    kLightPoint = 0,
    kLightRectangle = 1,
    kLightDisc = 2,
    kLightSphere = 3,
    kLightCylinder = 4,
};

// One scene light in world metres. -2 in a cosine field means "no cone" or "no spread".
struct MeshLight {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};  // negated local Z of the light
    float color[3] = {1.0f, 1.0f, 1.0f};      // linear, already times the intensity
    float cosHotspot = -2.0f;
    float cosFalloff = -2.0f;
    float range = 0.0f;  // 0 = unlimited
    int32_t decay = 2;   // 0 none, 1 inverse, 2 inverse square
    float decayRadius = 1.0f;
    int32_t castShadows = 1;
    int32_t shape = kLightPoint;
    float axisU[3] = {0.0f, 0.0f, 0.0f};
    float axisV[3] = {0.0f, 0.0f, 0.0f};
    int32_t oneSided = 0;
    int32_t visibleToCamera = 0;
    float cosSpread = -2.0f;
    int32_t specular = 1;
};
static_assert(sizeof(MeshLight) == 104, "MeshLight is read word by word on the device");
static_assert(offsetof(MeshLight, cosHotspot) == 36);
static_assert(offsetof(MeshLight, decay) == 48);
static_assert(offsetof(MeshLight, shape) == 60);
static_assert(offsetof(MeshLight, axisU) == 64);
static_assert(offsetof(MeshLight, oneSided) == 88);
static_assert(offsetof(MeshLight, cosSpread) == 96);
static_assert(offsetof(MeshLight, specular) == 100);

inline constexpr size_t kMaxMeshLights = 64;

// The translated scene. Geometry arrays are shared with the extraction cache, so a
// reused scene costs no copy; they are never null (empty without faces). The corner
// colour arrays are null unless some face takes its colour from corners.
struct MeshScene {
    using FloatArray = std::shared_ptr<const std::vector<float>>;
    FloatArray positions = std::make_shared<const std::vector<float>>();  // 9 per face, world metres
    FloatArray normals = std::make_shared<const std::vector<float>>();    // 9 per face, unit
    FloatArray uvs = std::make_shared<const std::vector<float>>();        // 6 per face, map channel 1
    std::shared_ptr<const std::vector<uint32_t>> cornerBase;      // 3 per face or null
    std::shared_ptr<const std::vector<uint32_t>> cornerEmission;  // 3 per face or null
    std::vector<int32_t> faceMaterials;
    std::vector<MeshMaterial> materials;
    std::vector<MeshTexture> textures;
    std::vector<MeshLight> lights;
    int64_t geometryVersion = 0;  // keys the geometry upload
    uint64_t contentHash = 0;     // keys the material, texture and light upload; never 0 once set
};

// Empties every array (the geometry arrays become fresh empty ones, so a cache that
// shares the old ones keeps them), drops the corner arrays and zeroes both stamps.
void ResetMeshScene(MeshScene* scene);

// Faces of the scene: positions / 9 (0 without positions).
size_t MeshFaceCount(const MeshScene& scene);

// FNV-1a 64 over every material record, every light record, each texture's width,
// height and first 256 texels, and the first 65536 face material ids; 0 becomes 1.
uint64_t MeshContentHash(const MeshScene& scene);

// Appends a light unless the scene already holds kMaxMeshLights; false when refused.
bool AddMeshLight(MeshScene* scene, const MeshLight& light);

// A linear colour as a packed corner colour: sRGB-encoded bytes (red lowest),
// alpha 255; channels clamped to 0..1, NaN and infinities counting as 0.
uint32_t PackCornerColour(float r, float g, float b);

// Checks the array invariants the upload relies on (sizes per face, valid material
// ids, texture sizes, the light limit). False with a reason in `error`.
bool ValidateMeshScene(const MeshScene& scene, std::string* error);

}  // namespace owgpu
