// Test controls of the GPU renderer's process-wide state; tests and benchmarks only,
// never plug-in code.
#pragma once

#include <cstdint>
#include <vector>

namespace owgpu::testcontrol {

// Forgets the device probe, empties the grid cache and both texture caches (releasing
// their device objects), the live frames and the render counter. Call it before
// cpu::testcontrol::Reset(), which frees whatever they still hold, and only while no
// GpuRenderer exists.
void Reset();

struct GridEntry {
    uint64_t key;
    int64_t lastUse;
    int64_t bytes;
    uint64_t texture;
    uint64_t giTexture;
    std::vector<uint64_t> lightTextures;  // in the order they were built
    int32_t dims[3];
};
// The grid cache in its order.
std::vector<GridEntry> GridEntries();

struct TextureEntry {
    const float* data;
    uint64_t texture;
    uint64_t serial;
    uint64_t lastUse;  // the cache's own use counter
};
std::vector<TextureEntry> DensityMapEntries();
std::vector<TextureEntry> ShapeFieldEntries();

int64_t CurrentRenderCounter();

// The parts of Reset, each defined beside the state it resets.
void ResetDeviceState();
void ResetGridCache();
void ResetTextureCaches();

}  // namespace owgpu::testcontrol
