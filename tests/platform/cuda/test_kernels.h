// Small kernels that exercise the launcher, built from a .cu file like real ones.
#pragma once

#include "platform/cuda/runtime.h"

namespace cudatest {

// Bigger than a register file's worth, like the measuring parameters.
struct BigParams {
    float values[100];
    int marker;
};

// Every device thread adds 1 to hits[its global linear index] and counts a mismatch
// in *bad when the built-ins disagree with the launch shape.
void LaunchCover(dim3 grid, dim3 block, unsigned* hits, unsigned* bad);
// Every device thread adds 1 to *counter.
void LaunchCount(dim3 grid, dim3 block, unsigned* counter);
// Every thread changes its copy of p and writes what it first saw into out[index].
void LaunchParams(unsigned blocks, unsigned threads, BigParams p, float* out);
// One thread writes tex3D<float>(tex, x, y, z) into *out.
void LaunchFetch(cudaTextureObject_t tex, float x, float y, float z, float* out);
// Every thread adds 1 to *started, then makes `fetches` tex2D<float> reads of tex
// across it and writes their sum into out[its global linear index].
void LaunchFetchMany(unsigned blocks, unsigned threads, cudaTextureObject_t tex, int fetches, unsigned* started,
                     float* out);
// One thread sets *started to 1, spins until *release is not 0, then writes
// tex2D<float>(tex, 0.5, 0.5) into *out.
void LaunchFetchWhenReleased(cudaTextureObject_t tex, int* started, int* release, float* out);

}  // namespace cudatest
