/*
 * Implements the texture half of the CPU backend: arrays keep their texels densely in host vectors
 * registered in the backend, copies from linear memory fill them row by row, and texture objects
 * sit in a fixed table of atomic slots that device threads read without the lock. A handle packs
 * the slot index plus one in its low 32 bits and the slot's generation above them, so an old
 * handle to a reused slot no longer matches. Destroying an object or freeing an array takes it out
 * of the registry under the mutex, but Release holds off the delete while any launch runs.
 * GenericTextureFetch resolves a handle, addresses each tap per axis and converts each channel;
 * the kind stored on each object chooses between that path and a per-format one, and the test
 * control can force the generic one for every object.
 */
#include "platform/cuda/cuda_cpu.h"

#include "platform/cuda/cuda_cpu_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace cpu::detail {

// A null slot is free; slot s serves handles whose low word is s + 1.
constinit std::atomic<TextureObject*> gTextureSlots[kTextureSlots]{};

// Exchanging each slot to null first means no fetch that starts later can find the object; unlike
// cudaDestroyTextureObject, no slot generation is bumped here.
void FreeArraysAndTextures(Backend& b) {
    for (auto& slot : gTextureSlots)
        if (TextureObject* t = slot.exchange(nullptr)) Release(b, t);
    b.liveTextures = 0;
    for (cudaArray* a : b.arrays) Release(b, a);
    b.arrays.clear();
    b.arrayBytes = 0;
}

namespace {

// Device threads find an object through its slot and then read it and its texels
// with no lock: whatever a running launch may have found stays until it ends.
template <class T>
void ReleaseOrDefer(Backend& b, T* item, T*& deferred) {
    // With no launch running, nothing can still hold a pointer found earlier, so whatever earlier
    // launches left deferred is freed along with this item.
    if (b.launchesRunning == 0) {
        FreeDeferred(b);
        delete item;
        return;
    }
    // Pushed on the head of an intrusive list threaded through nextDeferred; FreeDeferred empties
    // it once no launch runs.
    item->nextDeferred = deferred;
    deferred = item;
}

template <class T>
void FreeList(T*& list) {
    // The link is read before the delete, since the item's memory goes with it.
    while (T* item = list) {
        list = item->nextDeferred;
        delete item;
    }
}

}  // namespace

void Release(Backend& b, TextureObject* t) { ReleaseOrDefer(b, t, b.deferredTextures); }

void Release(Backend& b, cudaArray* a) { ReleaseOrDefer(b, a, b.deferredArrays); }

void FreeDeferred(Backend& b) {
    FreeList(b.deferredTextures);
    FreeList(b.deferredArrays);
}

namespace {

// Channel layouts the arrays hold: 1 to 4 channels of equal 8, 16 or 32 bits,
// leading channels first.
bool TexelLayout(const cudaChannelFormatDesc& d, size_t& texelBytes, int& channels) {
    // Example: {8,8,8,8} unsigned gives 4 channels and 4 bytes per texel; {32,32,0,0} float gives
    // 2 channels and 8 bytes; {8,8,0,8} fails because a channel follows a zero; a 16-bit float
    // channel fails.
    const int bits[4] = {d.x, d.y, d.z, d.w};
    channels = 0;
    while (channels < 4 && bits[channels] != 0) ++channels;
    if (channels == 0 || (bits[0] != 8 && bits[0] != 16 && bits[0] != 32)) return false;
    for (int c = 0; c < 4; ++c)
        if (c < channels ? bits[c] != bits[0] : bits[c] != 0) return false;
    if (d.f == cudaChannelFormatKindFloat && bits[0] != 32) return false;
    if (d.f != cudaChannelFormatKindFloat && d.f != cudaChannelFormatKindUnsigned && d.f != cudaChannelFormatKindSigned)
        return false;
    texelBytes = static_cast<size_t>(channels) * static_cast<size_t>(bits[0] / 8);
    return true;
}

cudaError_t MakeArray(cudaArray_t* array, const cudaChannelFormatDesc* desc, size_t w, size_t h, size_t d) {
    // Width must be at least 1, while a height or depth of 0 means 1, so 1D and 2D arrays go
    // through the same path.
    if (array == nullptr || desc == nullptr || w == 0) return cudaErrorInvalidValue;
    *array = nullptr;
    size_t texelBytes = 0;
    int channels = 0;
    if (!TexelLayout(*desc, texelBytes, channels)) return cudaErrorInvalidValue;
    h = std::max<size_t>(h, 1);
    d = std::max<size_t>(d, 1);
    // With these bounds the byte count is at most 2^16·2^16·2^14·16 = 2^50, so the product below
    // cannot overflow a 64-bit size_t.
    if (w > (size_t(1) << 16) || h > (size_t(1) << 16) || d > (size_t(1) << 14)) return cudaErrorInvalidValue;
    const size_t bytes = w * h * d * texelBytes;
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (!MemoryFits(b, bytes)) return cudaErrorMemoryAllocation;
    auto* a = new (std::nothrow) cudaArray{*desc, w, h, d, texelBytes, channels, {}};
    if (a == nullptr) return cudaErrorMemoryAllocation;
    // Both the texel buffer and the registry insert may throw; either way the half-built array is
    // deleted and nothing is counted in arrayBytes.
    try {
        a->data.assign(bytes, 0xA5);  // fresh device memory is not zeroed
        b.arrays.insert(a);
    } catch (const std::bad_alloc&) {
        delete a;
        return cudaErrorMemoryAllocation;
    }
    b.arrayBytes += bytes;
    *array = a;
    return cudaSuccess;
}

// Copies height x depth rows of rowBytes from linear memory into the array at byte
// offset x and row y, slice z.
cudaError_t CopyRowsToArray(cudaArray* dst, size_t xBytes, size_t y, size_t z, const unsigned char* src,
                            size_t pitch, size_t rowsPerSlice, size_t rowBytes, size_t rows, size_t slices,
                            cudaMemcpyKind kind) {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The copy runs under the mutex, so the array cannot be freed while its texels are written.
    if (b.arrays.count(dst) == 0) return cudaErrorInvalidResourceHandle;
    if (kind != cudaMemcpyHostToDevice && kind != cudaMemcpyDeviceToDevice && kind != cudaMemcpyDefault)
        return cudaErrorInvalidValue;
    if (rowBytes == 0 || rows == 0 || slices == 0) return cudaSuccess;
    const size_t dstRow = dst->width * dst->texelBytes;
    // Bounds are tested as subtractions so no sum can overflow; e.g. width 100 and 4-byte texels
    // give dstRow 400, and xBytes 396 with rowBytes 8 fails because 8 > 4.
    if (src == nullptr || pitch < rowBytes || rowsPerSlice < rows || xBytes > dstRow || rowBytes > dstRow - xBytes ||
        y > dst->height || rows > dst->height - y || z > dst->depth || slices > dst->depth - z)
        return cudaErrorInvalidValue;
    // Bytes from src to the end of the last row copied; e.g. 2 slices, 4 rows per slice, 3 rows,
    // pitch 256, rowBytes 200 gives (1·4 + 2)·256 + 200 = 1736.
    const size_t span = ((slices - 1) * rowsPerSlice + (rows - 1)) * pitch + rowBytes;
    // With cudaMemcpyDefault the source counts as device memory only when the whole span lies in
    // one live allocation; otherwise it is read as host memory without a registry check.
    const bool fromDevice = kind == cudaMemcpyDeviceToDevice || (kind == cudaMemcpyDefault && InsideAllocation(b, src, span));
    if (fromDevice && !InsideAllocation(b, src, span)) return cudaErrorInvalidValue;
    for (size_t s = 0; s < slices; ++s)
        for (size_t r = 0; r < rows; ++r)
            std::memcpy(dst->data.data() + ((z + s) * dst->height + (y + r)) * dstRow + xBytes,
                        src + (s * rowsPerSlice + r) * pitch, rowBytes);
    return cudaSuccess;
}

// One channel of texel i of the array, converted for the read mode.
float Channel(const cudaArray& a, size_t texel, int c, bool normalised) {
    // TexelLayout makes every channel as wide as the first, so desc.x gives the width of each.
    const unsigned char* p = a.data.data() + texel * a.texelBytes;
    const int bits = a.desc.x;
    const size_t off = static_cast<size_t>(c) * static_cast<size_t>(bits / 8);
    const bool isSigned = a.desc.f == cudaChannelFormatKindSigned;
    if (bits == 8) {
        if (isSigned) {
            const auto v = static_cast<signed char>(p[off]);
            // The signed minimum has no positive twin, so it is clamped: -128 / 127 is about
            // -1.008 and reads as -1, while unsigned 255 reads as 1.0.
            return normalised ? std::max(static_cast<float>(v) / 127.0f, -1.0f) : static_cast<float>(v);
        }
        return normalised ? static_cast<float>(p[off]) / 255.0f : static_cast<float>(p[off]);
    }
    if (bits == 16) {
        uint16_t u;
        std::memcpy(&u, p + off, 2);
        if (isSigned) {
            const auto v = static_cast<int16_t>(u);
            return normalised ? std::max(static_cast<float>(v) / 32767.0f, -1.0f) : static_cast<float>(v);
        }
        return normalised ? static_cast<float>(u) / 65535.0f : static_cast<float>(u);
    }
    if (a.desc.f == cudaChannelFormatKindFloat) {
        float f;
        std::memcpy(&f, p + off, 4);
        return f;
    }
    // 32-bit integer channels ignore the read mode; values above 2^24 in magnitude lose precision
    // as floats.
    uint32_t u;
    std::memcpy(&u, p + off, 4);
    return isSigned ? static_cast<float>(static_cast<int32_t>(u)) : static_cast<float>(u);
}

// The filter that reads a texel layout in a read mode without the generic path.
TexelKind KindOf(const cudaChannelFormatDesc& f, cudaTextureReadMode read) {
    // Only 8, 16 and 32 bits reach here, as TexelLayout allows no other width; the 32-bit kinds
    // ignore the read mode.
    const bool normalised = read == cudaReadModeNormalizedFloat;
    const bool isSigned = f.f == cudaChannelFormatKindSigned;
    switch (f.x) {
        case 8: return isSigned ? (normalised ? TexelKind::S8Norm : TexelKind::S8) : (normalised ? TexelKind::U8Norm : TexelKind::U8);
        case 16: return isSigned ? (normalised ? TexelKind::S16Norm : TexelKind::S16) : (normalised ? TexelKind::U16Norm : TexelKind::U16);
        default: return f.f == cudaChannelFormatKindFloat ? TexelKind::F32 : (isSigned ? TexelKind::S32 : TexelKind::U32);
    }
}

}  // namespace

// The backend's first fetch, kept as it was written: one registry lookup, then per tap
// an address per axis and a format conversion per channel.
void GenericTextureFetch(cudaTextureObject_t tex, int dims, float x, float y, float z, float out[4]) {
    // Channels the array lacks stay 0, and taps add into out, so it must start cleared.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    // A handle that is 0, destroyed or over a freed array is an illegal access on the
    // device: it reads nothing here and faults the next synchronising call.
    const uint64_t slot = (tex & 0xFFFFFFFFull) - 1;
    // Handle 0 wraps the slot to 2^64 - 1 and fails the range test; a handle from an earlier
    // generation of the slot fails the handle comparison.
    const TextureObject* t = slot < kTextureSlots ? gTextureSlots[slot].load(std::memory_order_acquire) : nullptr;
    // cudaFreeArray nulls the object's array, so a fetch after that sees null and faults.
    const cudaArray* live = t != nullptr && t->handle == tex ? t->array.load(std::memory_order_acquire) : nullptr;
    if (live == nullptr) {
        RecordAccessFault(cudaErrorIllegalAddress);
        return;
    }
    const cudaArray& a = *live;
    const cudaTextureDesc& d = t->desc;
    const size_t n[3] = {a.width, a.height, a.depth};
    const float coord[3] = {x, y, z};
    const bool linear = d.filterMode == cudaFilterModeLinear;
    const bool normalised = d.readMode == cudaReadModeNormalizedFloat;

    // Per axis: the two neighbouring indices and the weight of the second.
    long long i0[3] = {0, 0, 0};
    float w1[3] = {0.0f, 0.0f, 0.0f};
    // Axes past dims, and every axis under point filtering, keep one tap, so the loops collapse:
    // 2D linear reads 4 taps, 3D linear 8.
    int taps[3] = {1, 1, 1};
    for (int axis = 0; axis < dims; ++axis) {
        const float c = TexelCoordinate(coord[axis], static_cast<float>(n[axis]), d.normalizedCoords != 0);
        if (linear) {
            // Subtracting 0.5 puts texel centres on integers: c = 3.25 gives xb 2.75, i0 2 and w1
            // 0.75, so texel 2 weighs 0.25 and texel 3 weighs 0.75.
            const float xb = c - 0.5f;
            const float fl = std::floor(xb);
            i0[axis] = static_cast<long long>(fl);
            w1[axis] = xb - fl;
            taps[axis] = 2;
        } else {
            // Point filtering takes the texel containing the coordinate: 3.25 reads texel 3.
            i0[axis] = static_cast<long long>(std::floor(c));
        }
    }
    for (int k = 0; k < taps[2]; ++k)
        for (int j = 0; j < taps[1]; ++j)
            for (int i = 0; i < taps[0]; ++i) {
                const int tap[3] = {i, j, k};
                float weight = 1.0f;
                size_t idx[3] = {0, 0, 0};
                bool border = false;
                for (int axis = 0; axis < dims; ++axis) {
                    // A tap's weight is the product of its per-axis weights; under point filtering
                    // it stays 1.
                    if (linear) weight *= tap[axis] == 1 ? w1[axis] : 1.0f - w1[axis];
                    // When AddressTexel yields no texel for an index on any axis, the whole tap
                    // reads the border colour.
                    if (!AddressTexel(i0[axis] + tap[axis], n[axis], d.addressMode[axis], idx[axis])) border = true;
                }
                // A zero-weight tap, as when the coordinate sits exactly on a texel centre, adds
                // nothing and costs no read.
                if (weight == 0.0f) continue;
                if (border) {
                    for (int c = 0; c < 4; ++c) out[c] += weight * d.borderColor[c];
                    continue;
                }
                // Texels are stored x fastest, then rows, then slices.
                const size_t texel = (idx[2] * a.height + idx[1]) * a.width + idx[0];
                for (int c = 0; c < a.channels; ++c) out[c] += weight * Channel(a, texel, c, normalised);
            }
}

}  // namespace cpu::detail

using namespace cpu::detail;
using cpu::Api;

cudaError_t cudaMalloc3DArray(cudaArray_t* array, const cudaChannelFormatDesc* desc, cudaExtent extent,
                              unsigned int /*flags*/) {
    // Enter counts the call and may return a sticky or injected error; Fail records only
    // non-success codes as the thread's last error.
    if (cudaError_t e = Enter(Api::Malloc3DArray)) return Fail(e);
    return Fail(MakeArray(array, desc, extent.width, extent.height, extent.depth));
}

cudaError_t cudaMallocArray(cudaArray_t* array, const cudaChannelFormatDesc* desc, size_t width, size_t height,
                            unsigned int /*flags*/) {
    if (cudaError_t e = Enter(Api::MallocArray)) return Fail(e);
    return Fail(MakeArray(array, desc, width, height, 1));
}

cudaError_t cudaFreeArray(cudaArray_t array) {
    if (cudaError_t e = Enter(Api::FreeArray)) return Fail(e);
    // A null array succeeds without touching the registry, though the call is still counted.
    if (array == nullptr) return cudaSuccess;
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.arrays.erase(array) == 0) return Fail(cudaErrorInvalidValue);
    // Texture objects may outlive their array; fetches through them then fault.
    for (size_t slot = 0, seen = 0; slot < kTextureSlots && seen < b.liveTextures; ++slot) {
        TextureObject* t = gTextureSlots[slot].load(std::memory_order_relaxed);
        if (t == nullptr) continue;
        ++seen;
        // The release store pairs with the fetch's acquire load; a fetch that already loaded the
        // array keeps it valid because Release defers the delete.
        if (t->array.load(std::memory_order_relaxed) == array) t->array.store(nullptr, std::memory_order_release);
    }
    b.arrayBytes -= array->data.size();
    Release(b, array);
    return cudaSuccess;
}

cudaError_t cudaMemcpy3D(const cudaMemcpy3DParms* p) {
    if (cudaError_t e = Enter(Api::Memcpy3D)) return Fail(e);
    // Linear memory into an array is the one direction our kernels' hosts use.
    if (p == nullptr || p->dstArray == nullptr || p->srcArray != nullptr) return Fail(cudaErrorInvalidValue);
    const cudaExtent& ext = p->extent;
    // The registry is checked here only to convert elements to bytes; CopyRowsToArray checks it
    // again under its own lock, as the array may be freed in between.
    const size_t texelBytes = [&] {
        Backend& b = State();
        std::lock_guard<std::mutex> lock(b.mutex);
        return b.arrays.count(p->dstArray) != 0 ? p->dstArray->texelBytes : size_t(0);
    }();
    if (texelBytes == 0) return Fail(cudaErrorInvalidResourceHandle);
    // A height or depth of 0 counts as 1, and a source ysize of 0 means slices follow each other
    // with no gap rows.
    const size_t rows = std::max<size_t>(ext.height, 1);
    const size_t rowsPerSlice = p->srcPtr.ysize != 0 ? p->srcPtr.ysize : rows;
    return Fail(CopyRowsToArray(p->dstArray, p->dstPos.x * texelBytes, p->dstPos.y, p->dstPos.z,
                                static_cast<const unsigned char*>(p->srcPtr.ptr), p->srcPtr.pitch, rowsPerSlice,
                                ext.width * texelBytes, rows, std::max<size_t>(ext.depth, 1), p->kind));
}

cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src, size_t spitch,
                                size_t width, size_t height, cudaMemcpyKind kind) {
    if (cudaError_t e = Enter(Api::Memcpy2DToArray)) return Fail(e);
    // Unlike cudaMemcpy3D, the offset and width arrive in bytes, and one slice is copied.
    return Fail(CopyRowsToArray(dst, wOffset, hOffset, 0, static_cast<const unsigned char*>(src), spitch, height,
                                width, height, 1, kind));
}

cudaError_t cudaCreateTextureObject(cudaTextureObject_t* texObject, const cudaResourceDesc* resDesc,
                                    const cudaTextureDesc* texDesc, const void* /*resViewDesc*/) {
    if (cudaError_t e = Enter(Api::CreateTextureObject)) return Fail(e);
    if (texObject == nullptr || resDesc == nullptr || texDesc == nullptr || resDesc->resType != cudaResourceTypeArray)
        return Fail(cudaErrorInvalidValue);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    const cudaArray* array = resDesc->res.array.array;
    if (b.arrays.count(const_cast<cudaArray*>(array)) == 0) return Fail(cudaErrorInvalidResourceHandle);
    // The first free slot is taken; a full table fails as an allocation error.
    size_t slot = 0;
    while (slot < kTextureSlots && gTextureSlots[slot].load(std::memory_order_relaxed) != nullptr) ++slot;
    if (slot == kTextureSlots) return Fail(cudaErrorMemoryAllocation);
    // Example: slot 4 at generation 2 gives handle (2 << 32) | 5.
    const cudaTextureObject_t handle = (static_cast<uint64_t>(b.slotGeneration[slot]) << 32) | (slot + 1);
    auto* t = new (std::nothrow) TextureObject{};
    if (t == nullptr) return Fail(cudaErrorMemoryAllocation);
    t->handle = handle;
    t->array.store(array, std::memory_order_relaxed);
    t->desc = *texDesc;
    // Cached for the per-format paths; strides are in bytes, e.g. width 100, height 50, 4-byte
    // texels give 4, 400 and 20000.
    t->texels = array->data.data();
    const size_t size[3] = {array->width, array->height, array->depth};
    size_t stride = array->texelBytes;
    for (int axis = 0; axis < 3; ++axis) {
        t->size[axis] = size[axis];
        t->extent[axis] = static_cast<float>(size[axis]);
        t->stride[axis] = stride;
        stride *= size[axis];
    }
    t->channels = array->channels;
    t->kind.store(b.genericFetch ? TexelKind::Generic : KindOf(array->desc, texDesc->readMode),
                  std::memory_order_relaxed);
    // Published last, with release order, so a device thread that loads the slot sees every field
    // set.
    gTextureSlots[slot].store(t, std::memory_order_release);
    ++b.liveTextures;
    *texObject = handle;
    return cudaSuccess;
}

cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texObject) {
    if (cudaError_t e = Enter(Api::DestroyTextureObject)) return Fail(e);
    const uint64_t slot = (texObject & 0xFFFFFFFFull) - 1;
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (slot >= kTextureSlots) return Fail(cudaErrorInvalidValue);
    TextureObject* t = gTextureSlots[slot].load(std::memory_order_relaxed);
    // A handle from an older generation, or one whose slot is empty, fails here.
    if (t == nullptr || t->handle != texObject) return Fail(cudaErrorInvalidValue);
    gTextureSlots[slot].store(nullptr, std::memory_order_release);
    Release(b, t);
    --b.liveTextures;
    // The next object in this slot gets a new handle and the old one stops matching; with
    // recycling on, the same handle comes back.
    if (!b.recycleTextureIds) ++b.slotGeneration[slot];
    return cudaSuccess;
}

// Rewrites the kind of every live object; one whose array was freed goes generic, where the null
// array is reported as a fault.
void cpu::testcontrol::SetGenericTextureFetch(bool generic) {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.genericFetch = generic;
    for (size_t slot = 0, seen = 0; slot < kTextureSlots && seen < b.liveTextures; ++slot) {
        TextureObject* t = gTextureSlots[slot].load(std::memory_order_relaxed);
        if (t == nullptr) continue;
        ++seen;
        const cudaArray* array = t->array.load(std::memory_order_relaxed);
        t->kind.store(generic || array == nullptr ? TexelKind::Generic : KindOf(array->desc, t->desc.readMode),
                      std::memory_order_relaxed);
    }
}
