// Internal state of the CPU CUDA backend, shared by its source files only.
#pragma once

#include "platform/cuda/cuda_cpu.h"
#include "platform/cuda/cuda_test_control.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct CUevent_st {
    std::chrono::steady_clock::time_point time{};
    bool recorded = false;
};

// Texels stored densely, x fastest; height and depth are at least 1.
struct cudaArray {
    cudaChannelFormatDesc desc;
    size_t width, height, depth;
    size_t texelBytes;
    int channels;
    std::vector<unsigned char> data;
    cudaArray* nextDeferred = nullptr;  // freed while a launch ran: waiting for it to end
};

namespace cpu::detail {

inline constexpr size_t kApiCount = static_cast<size_t>(Api::Count);
inline constexpr size_t kDefaultMemory = size_t(8) << 30;
inline constexpr const char* kDefaultName = "Wildhold CPU device";

struct Injection {
    bool armed = false;
    uint64_t at = 0;  // fails when the call count reaches this
    cudaError_t error = cudaSuccess;
    bool sticky = false;
};

// The order in which a launch of `kernel` with this grid and block shape hands out its
// blocks, costliest first, and the seconds each block took in the last such launch.
struct BlockOrder {
    uintptr_t kernel = 0;
    dim3 grid, block;
    std::vector<uint32_t> order;
    std::vector<float> cost;
    uint64_t lastUse = 0;
};

// Everything except the per-thread last error. The mutex guards the registries and
// settings; counters and the sticky error are atomics, and so are the texture slots
// (gTextureSlots), which device threads read without the lock. So a texture object or
// array that goes while launches run waits on a deferred list until the last of them
// ends: a device thread may hold it between its slot lookup and its last texel read.
struct Backend {
    std::mutex mutex;
    std::map<uintptr_t, size_t> allocations;  // start -> size
    size_t liveBytes = 0;
    std::set<CUevent_st*> events;
    std::set<cudaArray*> arrays;
    size_t arrayBytes = 0;
    size_t liveTextures = 0;
    size_t launchesRunning = 0;  // grids between their first and last device thread
    TextureObject* deferredTextures = nullptr;
    cudaArray* deferredArrays = nullptr;
    bool recycleTextureIds = false;
    bool genericFetch = false;  // new texture objects fetch through the generic path
    std::array<uint32_t, kTextureSlots> slotGeneration{};
    int deviceCount = 1;
    cudaError_t deviceCountError = cudaSuccess;
    std::string name = kDefaultName;
    size_t memory = kDefaultMemory;
    int device = 0;
    size_t stackLimit = 0;
    std::array<Injection, kApiCount> injections{};
    cudaError_t launchFault = cudaSuccess;   // armed for the next launch
    cudaError_t pendingFault = cudaSuccess;  // surfaces at the next synchronising call

    std::array<std::atomic<uint64_t>, kApiCount> calls{};
    std::atomic<int> sticky{cudaSuccess};
    std::atomic<unsigned> launchThreads{0};
    std::atomic<bool> orderByCost{true};
    std::mutex orderMutex;  // guards the block orders, which launches read and write
    std::vector<BlockOrder> blockOrders;
    uint64_t blockOrderUses = 0;
};

Backend& State();

// Records error as the calling thread's last error (unless success) and returns it.
cudaError_t Fail(cudaError_t error);
// Counts the call; returns the error it must fail with (a sticky error, unless the
// call ignores it, or an injected one), else cudaSuccess.
cudaError_t Enter(Api api, bool failsWhenSticky = true);
// True when [p, p + count) lies inside one live allocation. Caller holds the mutex.
bool InsideAllocation(const Backend& b, const void* p, size_t count);
// Whether `size` more bytes of device memory fit. Caller holds the mutex.
bool MemoryFits(const Backend& b, size_t size);
// Releases every array and texture object. Caller holds the mutex.
void FreeArraysAndTextures(Backend& b);
// Deletes a texture object or array that is out of the registry: now when no launch
// runs, else once the last running one ends. Caller holds the mutex.
void Release(Backend& b, TextureObject* t);
void Release(Backend& b, cudaArray* a);
// Deletes what waited for launches to end. Caller holds the mutex; no launch runs.
void FreeDeferred(Backend& b);
// A device access through memory that is not live: the next synchronising call
// reports `error`, which then sticks. Takes the mutex.
void RecordAccessFault(cudaError_t error);

}  // namespace cpu::detail
