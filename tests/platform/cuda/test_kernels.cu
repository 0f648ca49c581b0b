#include "tests/platform/cuda/test_kernels.h"

namespace cudatest {
namespace {

__global__ void CoverKernel(unsigned* hits, unsigned* bad, dim3 grid, dim3 block) {
    if (gridDim.x != grid.x || gridDim.y != grid.y || gridDim.z != grid.z || blockDim.x != block.x ||
        blockDim.y != block.y || blockDim.z != block.z || threadIdx.x >= blockDim.x || threadIdx.y >= blockDim.y ||
        threadIdx.z >= blockDim.z || blockIdx.x >= gridDim.x || blockIdx.y >= gridDim.y || blockIdx.z >= gridDim.z)
        atomicAdd(bad, 1u);
    const unsigned bx = blockIdx.x + gridDim.x * (blockIdx.y + gridDim.y * blockIdx.z);
    const unsigned tx = threadIdx.x + blockDim.x * (threadIdx.y + blockDim.y * threadIdx.z);
    atomicAdd(&hits[bx * (blockDim.x * blockDim.y * blockDim.z) + tx], 1u);
}

__global__ void CountKernel(unsigned* counter) { atomicAdd(counter, 1u); }

__global__ void ParamsKernel(BigParams p, float* out) {
    const unsigned i = blockIdx.x * blockDim.x + threadIdx.x;
    out[i] = p.values[i % 100] + static_cast<float>(p.marker);
    p.marker += 1000;  // must not leak into another thread's copy
    p.values[i % 100] = -1.0f;
}

__global__ void FetchKernel(cudaTextureObject_t tex, float x, float y, float z, float* out) {
    *out = tex3D<float>(tex, x, y, z);
}

__global__ void FetchManyKernel(cudaTextureObject_t tex, int fetches, unsigned* started, float* out) {
    atomicAdd(started, 1u);
    const unsigned i = blockIdx.x * blockDim.x + threadIdx.x;
    float sum = 0.0f;
    for (int k = 0; k < fetches; ++k)
        sum += tex2D<float>(tex, static_cast<float>((k + i) % 64) + 0.25f, static_cast<float>(k % 61) + 0.75f);
    out[i] = sum;
}

__global__ void FetchWhenReleasedKernel(cudaTextureObject_t tex, int* started, int* release, float* out) {
    atomicAdd(started, 1);
    while (atomicAdd(release, 0) == 0) {
    }
    *out = tex2D<float>(tex, 0.5f, 0.5f);
}

}  // namespace

void LaunchCover(dim3 grid, dim3 block, unsigned* hits, unsigned* bad) {
    OW_LAUNCH(CoverKernel, grid, block, hits, bad, grid, block);
}

void LaunchCount(dim3 grid, dim3 block, unsigned* counter) { OW_LAUNCH(CountKernel, grid, block, counter); }

void LaunchParams(unsigned blocks, unsigned threads, BigParams p, float* out) {
    OW_LAUNCH(ParamsKernel, blocks, threads, p, out);
}

void LaunchFetch(cudaTextureObject_t tex, float x, float y, float z, float* out) {
    OW_LAUNCH(FetchKernel, 1, 1, tex, x, y, z, out);
}

void LaunchFetchMany(unsigned blocks, unsigned threads, cudaTextureObject_t tex, int fetches, unsigned* started,
                     float* out) {
    OW_LAUNCH(FetchManyKernel, blocks, threads, tex, fetches, started, out);
}

void LaunchFetchWhenReleased(cudaTextureObject_t tex, int* started, int* release, float* out) {
    OW_LAUNCH(FetchWhenReleasedKernel, 1, 1, tex, started, release, out);
}

}  // namespace cudatest
