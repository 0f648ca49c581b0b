// Test controls of the CPU CUDA backend: what the real platform cannot be made to do
// on demand. Tests and benchmarks only; plug-in code never includes this.
#pragma once

#if defined(__CUDACC__) || defined(WH_CUDA_RUNTIME)
#error "the test controls belong to the CPU backend; a device build has none (see wh::cuda::kCpuBackend)"
#endif

#include "platform/cuda/cuda_cpu.h"

#include <cstddef>
#include <cstdint>

namespace cpu {

// The runtime calls that are counted and can be made to fail.
enum class Api : int {
    GetDeviceCount,
    SetDevice,
    GetDeviceProperties,
    DeviceSetLimit,
    DeviceSynchronize,
    Malloc,
    Free,
    Memcpy,
    Memset,
    EventCreate,
    EventRecord,
    EventSynchronize,
    EventElapsedTime,
    EventDestroy,
    GetLastError,
    Launch,
    Malloc3DArray,
    MallocArray,
    FreeArray,
    Memcpy3D,
    Memcpy2DToArray,
    CreateTextureObject,
    DestroyTextureObject,
    DeviceReset,
    Count
};

namespace testcontrol {

// Back to a fresh process: one device, default name and memory, no injection, no
// sticky error, zero counts, hardware thread count for launches. Frees whatever is
// still allocated (buffers, arrays) and destroys live events and texture objects. The calling thread's last error is
// cleared too.
void Reset();

// cudaGetDeviceCount reports `count` devices (0 gives cudaErrorNoDevice), or fails
// with `error` when that is not cudaSuccess.
void SetDeviceCount(int count);
void SetDeviceCountError(cudaError_t error);

void SetDeviceName(const char* name);
// Device memory: totalGlobalMem and the ceiling of live allocation bytes.
void SetDeviceMemory(size_t bytes);

// The n-th call of `api` from now (1 = the next one) fails with `error`; a sticky
// failure then fails every later call until Reset(). One injection per api.
void FailCall(Api api, uint64_t nth, cudaError_t error, bool sticky = false);
void ClearFailures();

// The next launch faults: it does not run, and the next synchronising call
// (cudaDeviceSynchronize, cudaEventSynchronize, cudaMemcpy) returns `error`, which
// then sticks.
void FaultNextLaunch(cudaError_t error = cudaErrorLaunchFailure);

// Pool threads for launches: 0 = the hardware count clamped to 1..32.
void SetLaunchThreads(unsigned threads);
// On (the default): a launch of few blocks per thread hands its blocks out costliest
// first, as the last launch of the same kernel and shape timed them. Off: in grid
// order, as larger launches do. For benchmarks that compare the two.
void SetCostOrderedLaunches(bool on);

uint64_t CallCount(Api api);
uint64_t TotalCallCount();
size_t LiveAllocations();
size_t LiveBytes();
size_t LiveEvents();
size_t LiveArrays();
size_t LiveArrayBytes();
size_t LiveTextures();
// Texture objects and arrays destroyed or freed while a launch ran: gone from the
// registry (their handles invalid, their bytes no longer counted) but still in
// memory until the last running launch ends.
size_t DeferredReleases();

// Off (the default): a texture handle value is never handed out twice. On: the
// handle of a destroyed texture object is reused by the next one created, as the
// device does, which exposes caches keyed by handle.
void SetRecycleTextureIds(bool recycle);
// On: texture fetches take the backend's generic out-of-line path, which handles every
// format and mode at every tap, instead of the inlined one specialised per format;
// both give the same bits. For benchmarks that measure one against the other.
void SetGenericTextureFetch(bool generic);
// The value last given to cudaDeviceSetLimit for `limit` (0 when never set).
size_t Limit(cudaLimit limit);
int CurrentDevice();

}  // namespace testcontrol
}  // namespace cpu
