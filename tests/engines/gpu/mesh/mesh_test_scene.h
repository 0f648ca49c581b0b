// Shared set-up of the mesh tests (GpuTest gives each a fresh backend): scenes made from
// triangle soups, a context holding an uploaded scene, small textures, and a view with
// every light source off.
#pragma once

#include "tests/engines/gpu/gpu_fixture.h"

#include "engines/gpu/gpu_context.h"
#include "engines/gpu/mesh/mesh_upload.h"
#include "engines/gpu/view_dev.h"
#include "engines/records/mesh_scene.h"
#include "platform/cuda/cuda_test_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace owgpu::test {

// A scene over the soup: flat corner normals as the faces wind, corner UVs (x, y),
// every face on `material`, one default material, geometry version 1.
inline MeshScene SceneFromSoup(std::vector<float> soup, int32_t material = 0) {
    const size_t faces = soup.size() / 9;
    std::vector<float> normals(soup.size()), uvs(6 * faces);
    for (size_t f = 0; f < faces; ++f) {
        const float* p = soup.data() + 9 * f;
        const float ax = p[3] - p[0], ay = p[4] - p[1], az = p[5] - p[2];
        const float bx = p[6] - p[0], by = p[7] - p[1], bz = p[8] - p[2];
        float n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& c : n) c = len > 0.0f ? c / len : 0.0f;
        for (size_t k = 0; k < 3; ++k) {
            for (size_t a = 0; a < 3; ++a) normals[9 * f + 3 * k + a] = n[a];
            uvs[6 * f + 2 * k] = p[3 * k];
            uvs[6 * f + 2 * k + 1] = p[3 * k + 1];
        }
    }
    MeshScene s;
    s.positions = std::make_shared<const std::vector<float>>(std::move(soup));
    s.normals = std::make_shared<const std::vector<float>>(std::move(normals));
    s.uvs = std::make_shared<const std::vector<float>>(std::move(uvs));
    s.faceMaterials.assign(faces, material);
    s.materials = {MeshMaterial{}};
    s.geometryVersion = 1;
    s.contentHash = MeshContentHash(s);
    return s;
}

// The content stamp after a change of materials, textures or lights.
inline void Restamp(MeshScene& s) { s.contentHash = MeshContentHash(s); }

// One packed texel: red lowest.
inline uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

inline MeshTexture Texture(int32_t width, int32_t height, std::vector<uint32_t> pixels) {
    MeshTexture t;
    t.width = width;
    t.height = height;
    t.pixels = std::move(pixels);
    return t;
}

// A context holding one uploaded scene; frees it on destruction.
class UploadedMesh {
public:
    UploadedMesh() { InitGpuRenderContext(&context); }
    explicit UploadedMesh(const MeshScene& scene) : UploadedMesh() { Upload(scene); }
    ~UploadedMesh() {
        FreeMeshBuffers(context);
        FreeMaterialBuffers(context);
    }
    UploadedMesh(const UploadedMesh&) = delete;
    UploadedMesh& operator=(const UploadedMesh&) = delete;

    void Upload(const MeshScene& scene) {
        StageError error;
        ASSERT_TRUE(UploadMeshScene(context, scene, &error, nullptr)) << error.text;
    }
    const MeshDev& Mesh() const { return context.mesh; }

    GpuRenderContext context;
};

// A view whose sun, sky, ambient light, weather and extras are all off, emission at
// its plain strength and the sun straight overhead.
inline ViewDev DarkView() {
    ViewDev v{};
    v.sunDir = make_float3(0.0f, 0.0f, 1.0f);
    v.emitMul = 1.0f;
    v.densityMul = 1.0f;
    v.shadowDensity = 1.0f;
    v.finish.invGamma = 1.0f;
    return v;
}

// A device array read back to the host.
template <class T>
std::vector<T> DeviceArray(const T* device, size_t count) {
    std::vector<T> out(count);
    if (count > 0) {
        EXPECT_EQ(cudaMemcpy(out.data(), device, count * sizeof(T), cudaMemcpyDeviceToHost), cudaSuccess);
    }
    return out;
}

inline float3 F3(float x, float y, float z) { return make_float3(x, y, z); }

}  // namespace owgpu::test
