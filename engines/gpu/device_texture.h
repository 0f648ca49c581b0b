// Small helpers for the device objects the grids and caches own: texture objects on
// CUDA arrays, and linear buffers that are freed before they are reallocated. Every
// release notes its failure for the running entry point (NoteRelease).
#pragma once

#include "engines/gpu/gpu_device.h"
#include "platform/cuda/runtime.h"

#include <cstdint>

namespace owgpu {

// How a texture object reads its array.
struct TextureMode {
    cudaTextureAddressMode address;  // on every axis
    cudaTextureReadMode read;
    bool normalisedCoords;
};

// A bordered (0 outside), normalised-read density grid; unnormalised coordinates.
inline constexpr TextureMode kDensityTexture{cudaAddressModeBorder, cudaReadModeNormalizedFloat, false};
// Clamped element reads; unnormalised coordinates (GI, cloud light and shape fields).
inline constexpr TextureMode kClampTexture{cudaAddressModeClamp, cudaReadModeElementType, false};
// Clamped element reads with normalised coordinates (density maps).
inline constexpr TextureMode kClampNormalisedTexture{cudaAddressModeClamp, cudaReadModeElementType, true};

// A linearly filtered texture object on `array`.
cudaError_t CreateArrayTexture(cudaArray_t array, const TextureMode& mode, uint64_t* texture);

// Destroys the texture object and frees the array (either may be 0 or null) and
// zeroes both; a failure is noted.
void ReleaseArrayTexture(uint64_t* texture, cudaArray_t* array);

// 3D array of `channels` (1 or 2) 32-bit float channels, or of one 16-bit unsigned
// channel when `channels` is 0.
cudaError_t MallocArray3D(cudaArray_t* array, int channels, int64_t nx, int64_t ny, int64_t nz);

// Copies nx x ny x nz densely packed texels of `texelBytes` (x fastest) from device or
// host memory into a 3D array of that size.
cudaError_t CopyToArray3D(cudaArray_t array, const void* src, int64_t nx, int64_t ny, int64_t nz, int64_t texelBytes,
                          cudaMemcpyKind kind);

// Frees a device buffer (null is nothing to free) and sets the pointer to null; a
// failure is noted.
template <class T>
void FreeDevice(T*& p) {
    if (p != nullptr) NoteRelease(cudaFree(p), "cudaFree");
    p = nullptr;
}

// Makes `p` hold at least `needed` elements of `elementBytes`: reallocated when
// `capacity` is smaller. The old buffer is dropped (null, capacity 0) before the new
// allocation, so a failure never leaves a capacity over freed memory.
template <class T>
cudaError_t GrowDevice(T*& p, int64_t& capacity, int64_t needed, int64_t elementBytes) {
    if (capacity >= needed && p != nullptr) return cudaSuccess;
    FreeDevice(p);
    capacity = 0;
    void* fresh = nullptr;
    const cudaError_t e = cudaMalloc(&fresh, static_cast<size_t>(needed) * static_cast<size_t>(elementBytes));
    if (e != cudaSuccess) return e;
    p = static_cast<T*>(fresh);
    capacity = needed;
    return cudaSuccess;
}

}  // namespace owgpu
