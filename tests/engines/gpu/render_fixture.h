// Whole frames through the GPU renderer on the CPU backend: a render job flattened
// into layers and a frame record, Begin, passes and Resolve, and the pieces the pass
// and resolve tests build frames from (a ground plane, external density grids).
#pragma once

#include "tests/engines/gpu/gpu_fixture.h"

#include "engines/gpu/gpu_renderer.h"
#include "engines/records/render_job.h"
#include "engines/records/render_result.h"
#include "engines/records/vdb_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace owgpu::test {

// The job's frame as Begin takes it: the job must outlive the frame's pointers.
struct JobFrame {
    std::vector<CloudLayer> layers;
    FrameParams frame;
};

inline JobFrame FrameOfJob(const RenderJob& job) {
    JobFrame f;
    FlattenDecks(job, &f.layers);
    BuildFrameParams(&f.frame, job);
    return f;
}

// Begin, `samples` passes and Resolve; false (with a test failure) on any error.
inline bool RenderGpu(GpuRenderer& gpu, const RenderJob& job, int samples, RenderResult* out) {
    const JobFrame f = FrameOfJob(job);
    std::string error;
    if (!gpu.Begin(f.layers, f.frame, job.settings, &error, nullptr)) {
        ADD_FAILURE() << "Begin: " << error;
        return false;
    }
    if (!gpu.RenderPasses(samples, &error, nullptr)) {
        ADD_FAILURE() << "RenderPasses: " << error;
        return false;
    }
    if (!gpu.Resolve(out, &error)) {
        ADD_FAILURE() << "Resolve: " << error;
        return false;
    }
    return true;
}

// Alpha of pixel (x, y) of a resolved image.
inline float AlphaAt(const RenderResult& r, int x, int y) {
    return r.image[(static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)) * 4 + 3];
}

inline float ChannelAt(const RenderResult& r, int x, int y, int c) {
    return r.image[(static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)) * 4 +
                   static_cast<size_t>(c)];
}

// A camera at (x, y, z) looking along +y, z up.
inline std::array<float, 12> LookAlongY(float x, float y, float z) { return {x, y, z, 1, 0, 0, 0, 0, 1, 0, -1, 0}; }

// A layer whose density is an external grid: voxel (i, j, k) of `dims`, starting at
// index `first`, has density(i, j, k) (indices counted from `first`). Its decks'
// finest detail is 10 m, so an empty run is crossed in 6 m steps.
struct GridLayer {
    std::shared_ptr<olcloud::VdbGrid> grid;
    CloudLayer layer;
};

inline GridLayer ExternalLayer(std::array<int32_t, 3> dims, std::array<int32_t, 3> first, float voxel,
                               const std::function<float(int, int, int)>& density, uint64_t stamp) {
    GridLayer g;
    g.grid = olcloud::MakeVdbGrid();
    olcloud::VdbGrid& v = *g.grid;
    for (int a = 0; a < 3; ++a) {
        v.dims[a] = dims[static_cast<size_t>(a)];
        v.minIndex[a] = first[static_cast<size_t>(a)];
    }
    v.voxelSize = voxel;
    v.name = "density";
    v.data.resize(static_cast<size_t>(dims[0]) * static_cast<size_t>(dims[1]) * static_cast<size_t>(dims[2]));
    for (int i = 0; i < dims[0]; ++i)
        for (int j = 0; j < dims[1]; ++j)
            for (int k = 0; k < dims[2]; ++k) v.data[olcloud::ExternalGridIndex(v, i, j, k)] = density(i, j, k);
    CloudLayer& l = g.layer;
    l.params.density = 1.0f;
    l.params.noiseScale = 10.0f;
    l.params.octaves = 1;
    l.params.erosion = 0.0f;
    for (size_t a = 0; a < 3; ++a) {
        l.boxMin[a] = (static_cast<float>(first[a]) - 0.5f) * voxel;
        l.boxMax[a] = (static_cast<float>(first[a] + dims[a]) - 0.5f) * voxel;
    }
    l.params.baseAltitude = l.boxMin[2];
    l.params.thickness = l.boxMax[2] - l.boxMin[2];
    l.toLocalRows = kIdentityRows;
    l.toWorldRows = kIdentityRows;
    l.grid = g.grid.get();
    l.gridStamp = stamp;
    l.id = static_cast<int64_t>(stamp) << 8;
    return g;
}

// The accumulation image as it stands on the device.
inline std::vector<float4> AccumulationOf(GpuRenderer& gpu) {
    GpuRenderContext& c = *gpu.Context();
    std::vector<float4> out(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    EXPECT_EQ(cudaMemcpy(out.data(), c.accumulation, out.size() * sizeof(float4), cudaMemcpyDeviceToHost),
              cudaSuccess);
    return out;
}

}  // namespace owgpu::test
