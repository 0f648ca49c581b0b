// Shared set-up of the GPU renderer tests: a fresh CPU backend and empty GPU caches
// around every test, and small decks and frames that bake in a moment.
#pragma once

#include "engines/gpu/gpu_context.h"
#include "engines/gpu/gpu_renderer.h"
#include "engines/gpu/gpu_test_control.h"
#include "engines/records/cloud_layer.h"
#include "engines/records/frame_params.h"
#include "engines/records/render_settings.h"
#include "platform/cuda/cuda_test_control.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace owgpu::test {

inline constexpr std::array<float, 12> kIdentityRows = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

class GpuTest : public ::testing::Test {
public:
    // Empty GPU caches and a fresh backend, as a new process has them.
    static void ResetAll() {
        owgpu::testcontrol::Reset();
        cpu::testcontrol::Reset();
    }

protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }
};

// A deck of density 1 in a box of `width` x `width` x 1000 m whose grid is a handful of
// voxels (its noise is 4 km wide), with identity transforms.
inline CloudLayer TinyLayer(float width = 8000.0f) {
    CloudLayer layer;
    olcloud::CloudParams& p = layer.params;
    p.cloudType = 0;
    p.noiseScale = 4000.0f;
    p.octaves = 1;
    p.erosion = 0.0f;
    p.coverage = 1.0f;
    p.coverageStrength = 0.0f;
    p.domainWarp = 0.0f;
    p.warpAmount = 0.0f;
    p.billow = 0.0f;
    p.baseAltitude = 0.0f;
    p.thickness = 1000.0f;
    layer.boxMin = {-width / 2, -width / 2, 0.0f};
    layer.boxMax = {width / 2, width / 2, 1000.0f};
    layer.toLocalRows = kIdentityRows;
    layer.toWorldRows = kIdentityRows;
    layer.id = 1 << 8;
    return layer;
}

inline FrameParams SmallFrame() {
    FrameParams f;
    f.width = 8;
    f.height = 4;
    f.camera = {0, 0, 500, 1, 0, 0, 0, 0, 1, 0, -1, 0};  // at 500 m looking along +y
    f.prevCamera = f.camera;
    return f;
}

// Defaults without GI and lightning, so a Begin costs one density and one light grid.
inline RenderSettings QuietSettings() {
    RenderSettings s;
    InitRenderSettings(&s);
    s.gi = 0;
    s.ltOn = 0;
    s.giQuality = 0;
    return s;
}

// The device copy of a renderer's layer records.
inline std::vector<LayerDev> DeviceLayersOf(GpuRenderer& gpu) {
    GpuRenderContext& c = *gpu.Context();
    std::vector<LayerDev> out(static_cast<size_t>(c.layerCount));
    if (!out.empty()) {
        EXPECT_EQ(cudaMemcpy(out.data(), c.layers, out.size() * sizeof(LayerDev), cudaMemcpyDeviceToHost), cudaSuccess);
    }
    return out;
}

}  // namespace owgpu::test
