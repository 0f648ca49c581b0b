/*
 * Tests for the mesh scene records. They cover the defaults of materials, lights and an empty
 * scene, the content hash, reset, the light limit, corner colour packing and validation. Most
 * tests start from SmallScene and change one field, so each expectation isolates one rule. Hash
 * tests compare against the unchanged scene's value. Validation tests expect both a false return
 * and a non-empty error string.
 */
#include "engines/records/mesh_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace owgpu {
namespace {

// One textured triangle with a light: the smallest scene that touches every hashed part.
MeshScene SmallScene() {
    // Nine position floats make three corners and one face. Normals match that count, and six uv
    // floats give one pair per corner. faceMaterials holds one id per face, and material 0 uses
    // texture 0, a 2 by 1 image with two pixels, so every index the validator checks is in range.
    MeshScene s;
    s.positions = std::make_shared<std::vector<float>>(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0});
    s.normals = std::make_shared<std::vector<float>>(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1});
    s.uvs = std::make_shared<std::vector<float>>(std::vector<float>(6, 0.0f));
    s.faceMaterials = {0};
    s.materials.resize(1);
    s.materials[0].baseTexture = 0;
    s.textures.push_back({2, 1, {0xFF0000FFu, 0xFF00FF00u}});
    s.lights.resize(1);
    s.geometryVersion = 1;
    return s;
}

TEST(MeshRecords, DefaultsMatchTheDeviceExpectations) {
    const MeshMaterial m;
    EXPECT_EQ(m.baseColor[0], 0.7f);
    EXPECT_EQ(m.roughness, 0.5f);
    EXPECT_EQ(m.ior, 1.5f);
    for (int32_t t : {m.baseTexture, m.emissionTexture, m.bumpTexture, m.cutoutTexture}) EXPECT_EQ(t, -1);
    for (const float* uv : {m.baseUv, m.emissionUv, m.bumpUv, m.cutoutUv}) {
        EXPECT_EQ(uv[0], 1.0f);
        EXPECT_EQ(uv[1], 1.0f);
        EXPECT_EQ(uv[2], 0.0f);
        EXPECT_EQ(uv[3], 0.0f);
    }
    const MeshLight l;
    EXPECT_EQ(l.cosHotspot, -2.0f);
    EXPECT_EQ(l.cosSpread, -2.0f);
    EXPECT_EQ(l.decay, 2);
    EXPECT_EQ(l.decayRadius, 1.0f);
    EXPECT_EQ(l.castShadows, 1);
    EXPECT_EQ(l.specular, 1);
    // A default scene already owns non-null, empty geometry arrays and passes validation with zero
    // faces.
    const MeshScene s;
    EXPECT_EQ(MeshFaceCount(s), 0u);
    EXPECT_TRUE(s.positions && s.normals && s.uvs);
    EXPECT_EQ(s.cornerBase, nullptr);
    EXPECT_EQ(s.geometryVersion, 0);
    std::string error;
    EXPECT_TRUE(ValidateMeshScene(s, &error)) << error;
}

TEST(MeshContentHash, FollowsEveryHashedPartAndIsNeverZero) {
    const MeshScene base = SmallScene();
    // The hash must be nonzero and repeatable: a second, separately built SmallScene gives the
    // same value, so it follows content rather than the addresses of the shared arrays.
    const uint64_t h = MeshContentHash(base);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(MeshContentHash(SmallScene()), h);

    // Each change below alters exactly one hashed part.
    std::vector<void (*)(MeshScene&)> changes = {
        [](MeshScene& s) { s.materials[0].roughness = 0.51f; },
        [](MeshScene& s) { s.materials[0].water = 1; },
        [](MeshScene& s) { s.lights[0].color[2] = 0.5f; },
        [](MeshScene& s) { s.textures[0].pixels[1] ^= 1u; },
        [](MeshScene& s) { s.textures[0].width = 1; },
        [](MeshScene& s) { s.faceMaterials[0] = 1; },
        [](MeshScene& s) { s.materials.emplace_back(); },
    };
    // Each change runs on a fresh SmallScene, so only one part differs from the scene that
    // produced h. Appending an unused default material still moves the hash, so materials are
    // hashed whether or not a face refers to them.
    for (auto change : changes) {
        MeshScene s = SmallScene();
        change(s);
        EXPECT_NE(MeshContentHash(s), h);
    }
    // Geometry is stamped by its version, not by this hash.
    MeshScene moved = SmallScene();
    // Since changed positions leave the hash alone, code that edits geometry has to move
    // geometryVersion for the change to be seen.
    moved.positions = std::make_shared<std::vector<float>>(std::vector<float>(9, 5.0f));
    EXPECT_EQ(MeshContentHash(moved), h);

    // Only the first 256 texels count.
    MeshScene big = SmallScene(), big2 = SmallScene();
    // Worked example: 300 texels of value 7. Changing index 299 leaves the hash equal, while index
    // 255, the last of the first 256, changes it.
    big.textures[0] = {300, 1, std::vector<uint32_t>(300, 7u)};
    big2.textures[0] = big.textures[0];
    big2.textures[0].pixels[299] = 8u;
    EXPECT_EQ(MeshContentHash(big), MeshContentHash(big2));
    big2.textures[0].pixels[255] = 8u;
    EXPECT_NE(MeshContentHash(big), MeshContentHash(big2));
}

TEST(MeshContentHash, IsFnv1aOverTheListedBytes) {
    // Empty scene: nothing fed, so the offset basis itself.
    EXPECT_EQ(MeshContentHash(MeshScene{}), 0xCBF29CE484222325ull);
    // One face material id 0: four zero bytes.
    MeshScene s;
    s.faceMaterials = {0};
    uint64_t h = 0xCBF29CE484222325ull;
    // Each of the four bytes of id 0 is XORed into h, which does nothing for a zero byte, and then
    // multiplied by the FNV prime modulo 2^64. The expected value is the basis times the prime
    // four times.
    for (int i = 0; i < 4; ++i) h = (h ^ 0u) * 0x100000001B3ull;
    EXPECT_EQ(MeshContentHash(s), h);
}

TEST(MeshScene, ResetAndLightLimit) {
    MeshScene s = SmallScene();
    // cornerBase and contentHash get non-default values so the reset is seen clearing them too.
    s.cornerBase = std::make_shared<std::vector<uint32_t>>(3, 0u);
    s.contentHash = 9;
    ResetMeshScene(&s);
    EXPECT_EQ(MeshFaceCount(s), 0u);
    // After the reset the geometry arrays are empty but still allocated, as in a default scene,
    // while cornerBase goes back to null.
    ASSERT_NE(s.positions, nullptr);
    EXPECT_TRUE(s.positions->empty() && s.normals->empty() && s.uvs->empty());
    EXPECT_EQ(s.cornerBase, nullptr);
    EXPECT_TRUE(s.materials.empty() && s.textures.empty() && s.lights.empty() && s.faceMaterials.empty());
    EXPECT_EQ(s.geometryVersion, 0);
    EXPECT_EQ(s.contentHash, 0u);

    // Exactly kMaxMeshLights lights fit; the next add returns false and the count stays at the
    // limit.
    for (size_t i = 0; i < kMaxMeshLights; ++i) EXPECT_TRUE(AddMeshLight(&s, MeshLight{}));
    EXPECT_FALSE(AddMeshLight(&s, MeshLight{}));
    EXPECT_EQ(s.lights.size(), kMaxMeshLights);
}

TEST(PackCornerColour, EncodesSrgbBytesWithOpaqueAlpha) {
    EXPECT_EQ(PackCornerColour(0.0f, 0.0f, 0.0f), 0xFF000000u);
    EXPECT_EQ(PackCornerColour(1.0f, 1.0f, 1.0f), 0xFFFFFFFFu);
    // Linear 0.5 is sRGB 0.7354 -> 188; 0.0031308 sits on the linear segment -> 0.04045 * 255 = 10.3 -> 10.
    EXPECT_EQ(PackCornerColour(0.5f, 0.0031308f, 0.0f), 0xFF000ABCu);
    // NaN, infinity and negative inputs all give a zero byte, whereas a finite value above 1 such
    // as 7 saturates to 0xFF.
    EXPECT_EQ(PackCornerColour(NAN, INFINITY, -3.0f), 0xFF000000u);
    EXPECT_EQ(PackCornerColour(7.0f, 0.0f, 0.0f), 0xFF0000FFu);
}

TEST(ValidateMeshScene, RefusesBrokenInvariants) {
    std::string error;
    // Each break below violates one rule: a position count that is not a whole number of corners,
    // null uvs, a face material id past either end, no id for the face, a cornerEmission length of
    // 2 for 3 corners, a bump texture index past the single texture, a height that no longer
    // matches the two pixels, and 65 lights.
    EXPECT_TRUE(ValidateMeshScene(SmallScene(), &error)) << error;
    std::vector<void (*)(MeshScene&)> breaks = {
        [](MeshScene& s) { s.positions = std::make_shared<std::vector<float>>(8, 0.0f); },
        [](MeshScene& s) { s.uvs = nullptr; },
        [](MeshScene& s) { s.faceMaterials = {1}; },
        [](MeshScene& s) { s.faceMaterials = {-1}; },
        [](MeshScene& s) { s.faceMaterials.clear(); },
        [](MeshScene& s) { s.cornerEmission = std::make_shared<std::vector<uint32_t>>(2, 0u); },
        [](MeshScene& s) { s.materials[0].bumpTexture = 1; },
        [](MeshScene& s) { s.textures[0].height = 2; },
        [](MeshScene& s) { s.lights.resize(65); },
    };
    for (auto broken : breaks) {
        MeshScene s = SmallScene();
        broken(s);
        // The error is cleared before each call, so a non-empty string afterwards was written by
        // this call.
        error.clear();
        EXPECT_FALSE(ValidateMeshScene(s, &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace owgpu
