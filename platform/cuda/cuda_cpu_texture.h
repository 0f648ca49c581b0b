// CPU backend: 2D/3D arrays, their copies and texture objects. Included by
// cuda_cpu.h; include "platform/cuda/runtime.h" instead of this file.
//
// Texture objects are handles into a registry that device threads read without a
// lock. Fetches follow the hardware: linear filtering sits texel centres at +0.5
// (xb = x - 0.5, i = floor(xb), a = xb - i, value = (1 - a) T[i] + a T[i + 1] per
// axis), each of i and i + 1 addressed on its own (border gives the border colour,
// clamp clips to [0, N - 1], wrap takes i mod N), normalised coordinates are scaled by
// N first, and normalised reads map 8- and 16-bit unsigned channels to [0, 1].
#pragma once

#include <cstddef>
#include <cstdint>

enum cudaChannelFormatKind {
    cudaChannelFormatKindSigned = 0,
    cudaChannelFormatKindUnsigned = 1,
    cudaChannelFormatKindFloat = 2,
};

struct cudaChannelFormatDesc {
    int x, y, z, w;  // bits per channel
    cudaChannelFormatKind f;
};

inline cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w, cudaChannelFormatKind f) {
    return {x, y, z, w, f};
}

struct cudaExtent {
    size_t width, height, depth;  // elements for arrays
};
struct cudaPos {
    size_t x, y, z;
};
struct cudaPitchedPtr {
    void* ptr;
    size_t pitch;  // bytes per row
    size_t xsize;  // row width in elements
    size_t ysize;  // rows per slice
};

inline cudaExtent make_cudaExtent(size_t w, size_t h, size_t d) { return {w, h, d}; }
inline cudaPos make_cudaPos(size_t x, size_t y, size_t z) { return {x, y, z}; }
inline cudaPitchedPtr make_cudaPitchedPtr(void* d, size_t p, size_t xsz, size_t ysz) { return {d, p, xsz, ysz}; }

struct cudaArray;
using cudaArray_t = cudaArray*;

cudaError_t cudaMalloc3DArray(cudaArray_t* array, const cudaChannelFormatDesc* desc, cudaExtent extent,
                              unsigned int flags = 0);
cudaError_t cudaMallocArray(cudaArray_t* array, const cudaChannelFormatDesc* desc, size_t width, size_t height = 0,
                            unsigned int flags = 0);
cudaError_t cudaFreeArray(cudaArray_t array);

struct cudaMemcpy3DParms {
    cudaArray_t srcArray;
    cudaPos srcPos;
    cudaPitchedPtr srcPtr;
    cudaArray_t dstArray;
    cudaPos dstPos;
    cudaPitchedPtr dstPtr;
    cudaExtent extent;
    cudaMemcpyKind kind;
};

// Linear memory (host, or device for cudaMemcpyDeviceToDevice) into an array.
cudaError_t cudaMemcpy3D(const cudaMemcpy3DParms* p);
// wOffset and width in bytes.
cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src, size_t spitch,
                                size_t width, size_t height, cudaMemcpyKind kind);

enum cudaResourceType {
    cudaResourceTypeArray = 0,
};

struct cudaResourceDesc {
    cudaResourceType resType;
    union {
        struct {
            cudaArray_t array;
        } array;
    } res;
};

enum cudaTextureAddressMode {
    cudaAddressModeWrap = 0,
    cudaAddressModeClamp = 1,
    cudaAddressModeMirror = 2,
    cudaAddressModeBorder = 3,
};
enum cudaTextureFilterMode {
    cudaFilterModePoint = 0,
    cudaFilterModeLinear = 1,
};
enum cudaTextureReadMode {
    cudaReadModeElementType = 0,
    cudaReadModeNormalizedFloat = 1,
};

struct cudaTextureDesc {
    cudaTextureAddressMode addressMode[3];
    cudaTextureFilterMode filterMode;
    cudaTextureReadMode readMode;
    int sRGB;
    float borderColor[4];
    int normalizedCoords;
};

using cudaTextureObject_t = unsigned long long;

cudaError_t cudaCreateTextureObject(cudaTextureObject_t* texObject, const cudaResourceDesc* resDesc,
                                    const cudaTextureDesc* texDesc, const void* resViewDesc);
cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texObject);

#include "platform/cuda/cuda_cpu_texture_fetch.h"
