// CPU backend of the CUDA runtime: the declarations that our kernels and their host
// code use, under the runtime's names, implemented on the host.
//
// Device memory is host memory tracked in an allocation registry, so copies are
// bounds-checked. A launch runs the grid's blocks in parallel on a fork-join pool and
// the threads of a block one after another; that is exact for our kernels because
// none uses shared memory, block barriers or warp intrinsics. A small grid hands its
// blocks out costliest first, as the last launch of the same kernel and shape timed
// them; the order changes only when each block runs, never what it computes. Events read a steady
// clock (launches are synchronous). Errors follow the runtime: each thread keeps its
// last error until cudaGetLastError reads it; a sticky error makes every later call
// fail until the backend is reset.
//
// Include "platform/cuda/runtime.h" rather than this file: it picks the real runtime
// under nvcc and in the device build.
#pragma once

#if defined(__CUDACC__)
#error "cuda_cpu.h is the host stand-in; the device build uses the real runtime"
#endif

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

// Execution-space qualifiers mean nothing on the host. __forceinline__ keeps the
// inline linkage it implies in the real compiler, so header functions stay ODR-safe.
#define __global__
#define __device__
#define __host__
#define __forceinline__ inline

// ---- Error codes and handles -------------------------------------------------------

enum cudaError_t {
    cudaSuccess = 0,
    cudaErrorInvalidValue = 1,
    cudaErrorMemoryAllocation = 2,
    cudaErrorInvalidConfiguration = 9,
    cudaErrorNoDevice = 100,
    cudaErrorInvalidDevice = 101,
    cudaErrorInvalidResourceHandle = 400,
    cudaErrorNotReady = 600,
    cudaErrorIllegalAddress = 700,
    cudaErrorLaunchFailure = 719,
    cudaErrorUnknown = 999,
};

enum cudaMemcpyKind {
    cudaMemcpyHostToHost = 0,
    cudaMemcpyHostToDevice = 1,
    cudaMemcpyDeviceToHost = 2,
    cudaMemcpyDeviceToDevice = 3,
    cudaMemcpyDefault = 4,
};

enum cudaLimit {
    cudaLimitStackSize = 0,
};

struct CUevent_st;
struct CUstream_st;
using cudaEvent_t = CUevent_st*;
using cudaStream_t = CUstream_st*;

struct cudaDeviceProp {
    char name[256];
    size_t totalGlobalMem;
};

// ---- Vector types, with the device's sizes and alignments ----------------------------

struct alignas(8) float2 { float x, y; };
struct float3 { float x, y, z; };
struct alignas(16) float4 { float x, y, z, w; };
struct alignas(4) uchar4 { unsigned char x, y, z, w; };
struct int3 { int x, y, z; };
struct uint3 { unsigned int x, y, z; };

static_assert(sizeof(float2) == 8 && alignof(float2) == 8);
static_assert(sizeof(float3) == 12 && alignof(float3) == 4);
static_assert(sizeof(float4) == 16 && alignof(float4) == 16);
static_assert(sizeof(uchar4) == 4 && alignof(uchar4) == 4);
static_assert(sizeof(int3) == 12 && sizeof(uint3) == 12);

struct dim3 {
    unsigned int x, y, z;
    constexpr dim3(unsigned int vx = 1, unsigned int vy = 1, unsigned int vz = 1) : x(vx), y(vy), z(vz) {}
    constexpr dim3(uint3 v) : x(v.x), y(v.y), z(v.z) {}
};

inline constexpr float2 make_float2(float x, float y) { return {x, y}; }
inline constexpr float3 make_float3(float x, float y, float z) { return {x, y, z}; }
inline constexpr float4 make_float4(float x, float y, float z, float w) { return {x, y, z, w}; }
inline constexpr uchar4 make_uchar4(unsigned char x, unsigned char y, unsigned char z, unsigned char w) {
    return {x, y, z, w};
}
inline constexpr int3 make_int3(int x, int y, int z) { return {x, y, z}; }
inline constexpr uint3 make_uint3(unsigned int x, unsigned int y, unsigned int z) { return {x, y, z}; }

// ---- Runtime calls ---------------------------------------------------------------------

cudaError_t cudaGetDeviceCount(int* count);
cudaError_t cudaSetDevice(int device);
cudaError_t cudaGetDeviceProperties(cudaDeviceProp* prop, int device);
cudaError_t cudaDeviceSetLimit(cudaLimit limit, size_t value);
cudaError_t cudaDeviceSynchronize();
// Destroys every allocation, event, array and texture object of the process on the
// device and clears a sticky error: the device starts afresh.
cudaError_t cudaDeviceReset();

cudaError_t cudaMalloc(void** devPtr, size_t size);
cudaError_t cudaFree(void* devPtr);
cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, cudaMemcpyKind kind);
cudaError_t cudaMemset(void* devPtr, int value, size_t count);

template <class T>
inline cudaError_t cudaMalloc(T** devPtr, size_t size) {
    return cudaMalloc(reinterpret_cast<void**>(devPtr), size);
}

cudaError_t cudaEventCreate(cudaEvent_t* event);
cudaError_t cudaEventRecord(cudaEvent_t event, cudaStream_t stream = nullptr);
cudaError_t cudaEventSynchronize(cudaEvent_t event);
cudaError_t cudaEventElapsedTime(float* ms, cudaEvent_t start, cudaEvent_t end);
cudaError_t cudaEventDestroy(cudaEvent_t event);

cudaError_t cudaGetLastError();
cudaError_t cudaPeekAtLastError();
const char* cudaGetErrorString(cudaError_t error);

// ---- Device built-ins ----------------------------------------------------------------
// Set by the launcher on each pool thread before it runs a device thread.

extern constinit thread_local uint3 threadIdx;
extern constinit thread_local uint3 blockIdx;
extern constinit thread_local dim3 blockDim;
extern constinit thread_local dim3 gridDim;

inline unsigned int atomicAdd(unsigned int* address, unsigned int value) {
    return __atomic_fetch_add(address, value, __ATOMIC_RELAXED);
}
inline int atomicAdd(int* address, int value) { return __atomic_fetch_add(address, value, __ATOMIC_RELAXED); }

inline unsigned int __float_as_uint(float f) { return std::bit_cast<unsigned int>(f); }
inline float __uint_as_float(unsigned int u) { return std::bit_cast<float>(u); }
inline int __float_as_int(float f) { return std::bit_cast<int>(f); }
inline float __int_as_float(int i) { return std::bit_cast<float>(i); }

// Read-only cached load: a plain load on the host.
template <class T>
inline T __ldg(const T* p) {
    return *p;
}

// The device's fast and extra maths; the standard single-precision functions (sqrtf,
// expf, sinf, fminf, ...) come from <cmath>.
inline float rsqrtf(float x) { return 1.0f / std::sqrt(x); }
inline float __saturatef(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }
inline float __expf(float x) { return std::exp(x); }
inline float __logf(float x) { return std::log(x); }
inline float __sinf(float x) { return std::sin(x); }
inline float __cosf(float x) { return std::cos(x); }
inline float __powf(float x, float y) { return std::pow(x, y); }
inline float __fdividef(float x, float y) { return x / y; }
inline int min(int a, int b) { return a < b ? a : b; }
inline int max(int a, int b) { return a > b ? a : b; }
inline unsigned int min(unsigned int a, unsigned int b) { return a < b ? a : b; }
inline unsigned int max(unsigned int a, unsigned int b) { return a > b ? a : b; }
inline float min(float a, float b) { return std::fmin(a, b); }
inline float max(float a, float b) { return std::fmax(a, b); }

// ---- The launcher ----------------------------------------------------------------------

namespace cpu {
namespace detail {
// Counts the launch, applies failure injection and checks the configuration; false
// (with the calling thread's last error set) when the grid must not run.
bool BeginLaunch(const dim3& grid, const dim3& block);
// Runs every device thread of the grid: blocks in parallel, threads of a block in order.
// `kernel` tells launches of different kernels apart.
void RunGrid(const dim3& grid, const dim3& block, uintptr_t kernel, void (*thread)(void* context), void* context);
}  // namespace detail

// kernel<<<grid, block>>>(args...) on the host. Arguments are converted to the
// kernel's parameter types and copied once; every device thread gets its own copy.
template <class... Params, class... Args>
void Launch(void (*kernel)(Params...), dim3 grid, dim3 block, Args&&... args) {
    static_assert(sizeof...(Params) == sizeof...(Args), "kernel argument count");
    if (!detail::BeginLaunch(grid, block)) return;
    struct Context {
        void (*kernel)(Params...);
        std::tuple<std::decay_t<Params>...> params;
    } context{kernel, {static_cast<std::decay_t<Params>>(std::forward<Args>(args))...}};
    detail::RunGrid(
        grid, block, reinterpret_cast<uintptr_t>(kernel),
        [](void* c) {
            auto* ctx = static_cast<Context*>(c);
            std::apply(ctx->kernel, ctx->params);
        },
        &context);
}
}  // namespace cpu

#include "platform/cuda/cuda_cpu_texture.h"
