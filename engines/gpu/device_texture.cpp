/*
 * Wraps the CUDA runtime calls for the 3D arrays and texture objects that the grids and caches
 * own. An array is allocated with MallocArray3D and filled by CopyToArray3D, and
 * CreateArrayTexture then binds a linearly filtered texture object to it. ReleaseArrayTexture
 * takes both down in the reverse order and zeroes the handles, so a second release does nothing.
 */
#include "engines/gpu/device_texture.h"

namespace owgpu {

cudaError_t CreateArrayTexture(cudaArray_t array, const TextureMode& mode, uint64_t* texture) {
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array;
    cudaTextureDesc desc{};
    desc.addressMode[0] = desc.addressMode[1] = desc.addressMode[2] = mode.address;
    desc.filterMode = cudaFilterModeLinear;
    desc.readMode = mode.read;
    desc.normalizedCoords = mode.normalisedCoords ? 1 : 0;
    // Border colour 0 (zero-initialised): outside a bordered grid reads no density.
    cudaTextureObject_t object = 0;
    const cudaError_t e = cudaCreateTextureObject(&object, &resource, &desc, nullptr);
    *texture = e == cudaSuccess ? static_cast<uint64_t>(object) : 0;
    return e;
}

void ReleaseArrayTexture(uint64_t* texture, cudaArray_t* array) {
    // The texture refers to the array, so it is destroyed before the array is freed.
    if (*texture != 0)
        NoteRelease(cudaDestroyTextureObject(static_cast<cudaTextureObject_t>(*texture)), "cudaDestroyTextureObject");
    if (*array != nullptr) NoteRelease(cudaFreeArray(*array), "cudaFreeArray");
    *texture = 0;
    *array = nullptr;
}

cudaError_t MallocArray3D(cudaArray_t* array, int channels, int64_t nx, int64_t ny, int64_t nz) {
    // channels 0 gives one 16-bit unsigned channel, 1 gives one float, and any value above 1 gives
    // two floats.
    const cudaChannelFormatDesc desc =
        channels == 0 ? cudaCreateChannelDesc(16, 0, 0, 0, cudaChannelFormatKindUnsigned)
                      : cudaCreateChannelDesc(32, channels > 1 ? 32 : 0, 0, 0, cudaChannelFormatKindFloat);
    return cudaMalloc3DArray(array, &desc,
                             make_cudaExtent(static_cast<size_t>(nx), static_cast<size_t>(ny), static_cast<size_t>(nz)));
}

cudaError_t CopyToArray3D(cudaArray_t array, const void* src, int64_t nx, int64_t ny, int64_t nz, int64_t texelBytes,
                          cudaMemcpyKind kind) {
    cudaMemcpy3DParms copy{};
    // The source pitch is in bytes (nx 128 with 2-byte texels gives 256), while the width, height
    // and extent are in elements, as cudaMemcpy3D requires when an array is involved.
    copy.srcPtr = make_cudaPitchedPtr(const_cast<void*>(src), static_cast<size_t>(nx * texelBytes),
                                      static_cast<size_t>(nx), static_cast<size_t>(ny));
    copy.dstArray = array;
    copy.extent = make_cudaExtent(static_cast<size_t>(nx), static_cast<size_t>(ny), static_cast<size_t>(nz));
    copy.kind = kind;
    return cudaMemcpy3D(&copy);
}

}  // namespace owgpu
