/*
 * Runs the CUDA runtime calls on the CPU against one process-wide Backend: device queries, aligned
 * host memory standing in for device allocations, events timed with a steady clock, error
 * reporting, and kernel launches that run every block and thread on worker threads. Each public
 * call first passes Enter, which counts it, refuses it while a sticky error stands and fires any
 * failure a test armed for that call's nth use. A launch fault waits in pendingFault until a
 * synchronising call or a memcpy reports it and makes it sticky, and only cudaDeviceReset clears
 * that. The testcontrol functions shape the device, inject failures and read counters back.
 */
#include "platform/cuda/cuda_cpu.h"

#include "common/fork_join.h"
#include "platform/cuda/cuda_cpu_backend.h"
#include "platform/cuda/cuda_test_control.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

// Per-thread built-ins the kernel bodies read; RunGrid sets them on each worker before each thread
// call, so their values mean something only inside a launch.
constinit thread_local uint3 threadIdx{0, 0, 0};
constinit thread_local uint3 blockIdx{0, 0, 0};
constinit thread_local dim3 blockDim{1, 1, 1};
constinit thread_local dim3 gridDim{1, 1, 1};

namespace cpu::detail {

namespace {
constexpr size_t kAllocAlign = 256;  // what the device's allocator guarantees
// Per host thread, so cudaGetLastError reports only the errors the calling thread saw.
thread_local cudaError_t tLastError = cudaSuccess;
}  // namespace

// A function-local static, so the backend is built on first use by any call or test control.
Backend& State() {
    static Backend backend;
    return backend;
}

// Only a failure is stored, so cudaSuccess never overwrites an earlier error; the code passes
// through so callers can write return Fail(x).
cudaError_t Fail(cudaError_t error) {
    if (error != cudaSuccess) tLastError = error;
    return error;
}

namespace {
// The exchange succeeds only while sticky is still cudaSuccess, so the first sticky error is kept
// and later ones are dropped.
void MakeSticky(Backend& b, cudaError_t error) {
    int expected = cudaSuccess;
    b.sticky.compare_exchange_strong(expected, error);
}

}  // namespace

// The call is counted before anything else, so a refused call still counts. Example: with 4 calls
// counted, FailCall(api, 2) arms at 6; the next call counts 5 and passes, the one after counts 6
// and fails. failsWhenSticky false lets a call go on past a sticky error.
cudaError_t Enter(Api api, bool failsWhenSticky) {
    Backend& b = State();
    const auto index = static_cast<size_t>(api);
    const uint64_t n = b.calls[index].fetch_add(1, std::memory_order_relaxed) + 1;
    if (const int s = b.sticky.load(std::memory_order_acquire); s != cudaSuccess && failsWhenSticky)
        return static_cast<cudaError_t>(s);
    std::lock_guard<std::mutex> lock(b.mutex);
    Injection& inj = b.injections[index];
    // An injection fires once, on the first counted call at or past its mark, and then disarms.
    if (inj.armed && n >= inj.at) {
        inj.armed = false;
        if (inj.sticky) MakeSticky(b, inj.error);
        return inj.error;
    }
    return cudaSuccess;
}

namespace {
// A synchronising call reports a fault left behind by an earlier launch; the fault
// sticks from then on. Caller holds the mutex.
cudaError_t TakePendingFault(Backend& b) {
    // Clearing pendingFault while making it sticky means the fault is returned once here and
    // afterwards through Enter refusing the calls that fail when sticky.
    const cudaError_t fault = b.pendingFault;
    if (fault == cudaSuccess) return cudaSuccess;
    b.pendingFault = cudaSuccess;
    MakeSticky(b, fault);
    return fault;
}
}  // namespace

void RecordAccessFault(cudaError_t error) {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The first fault is kept until a synchronising call takes it; later ones are dropped.
    if (b.pendingFault == cudaSuccess) b.pendingFault = error;
}

// upper_bound and one step back find the allocation with the greatest start at or below p, then
// count bytes from p must end inside it. Example: a block at 1000 of size 100; p 1090 with count
// 10 fits, count 11 does not, and p 1100 fits only with count 0.
bool InsideAllocation(const Backend& b, const void* p, size_t count) {
    const auto addr = reinterpret_cast<uintptr_t>(p);
    auto it = b.allocations.upper_bound(addr);
    if (it == b.allocations.begin()) return false;
    --it;
    const uintptr_t offset = addr - it->first;
    // Written as a subtraction from the remaining size, so a huge count cannot wrap round and
    // pass.
    return offset < it->second ? count <= it->second - offset : (count == 0 && offset == it->second);
}

// size is tested against memory first so memory - size cannot wrap; allocations and arrays draw on
// the one memory budget.
bool MemoryFits(const Backend& b, size_t size) {
    const size_t used = b.liveBytes + b.arrayBytes;
    return size <= b.memory && used <= b.memory - size;
}

namespace {
// Caller holds the mutex. Handles callers still hold become unknown to the backend, so later frees
// or event calls on them fail with invalid value or invalid resource handle.
void FreeAll(Backend& b) {
    for (const auto& [start, size] : b.allocations) ::operator delete(reinterpret_cast<void*>(start), std::align_val_t(kAllocAlign));
    b.allocations.clear();
    b.liveBytes = 0;
    for (CUevent_st* e : b.events) delete e;
    b.events.clear();
    FreeArraysAndTextures(b);
}
}  // namespace

}  // namespace cpu::detail

using namespace cpu::detail;
using cpu::Api;

// ---- Device ------------------------------------------------------------------------------

cudaError_t cudaGetDeviceCount(int* count) {
    // Enter comes before the argument checks, so an armed failure or a sticky error wins over a
    // null argument.
    if (cudaError_t e = Enter(Api::GetDeviceCount)) return Fail(e);
    if (count == nullptr) return Fail(cudaErrorInvalidValue);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    // A test-set count error still writes 0 to the count before failing.
    if (b.deviceCountError != cudaSuccess) {
        *count = 0;
        return Fail(b.deviceCountError);
    }
    *count = b.deviceCount;
    // A count of 0 is written out and then reported as no device.
    return b.deviceCount > 0 ? cudaSuccess : Fail(cudaErrorNoDevice);
}

cudaError_t cudaSetDevice(int device) {
    if (cudaError_t e = Enter(Api::SetDevice)) return Fail(e);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.deviceCount <= 0 || b.deviceCountError != cudaSuccess) return Fail(cudaErrorNoDevice);
    if (device < 0 || device >= b.deviceCount) return Fail(cudaErrorInvalidDevice);
    b.device = device;
    return cudaSuccess;
}

cudaError_t cudaGetDeviceProperties(cudaDeviceProp* prop, int device) {
    if (cudaError_t e = Enter(Api::GetDeviceProperties)) return Fail(e);
    if (prop == nullptr) return Fail(cudaErrorInvalidValue);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.deviceCount <= 0 || b.deviceCountError != cudaSuccess) return Fail(cudaErrorNoDevice);
    if (device < 0 || device >= b.deviceCount) return Fail(cudaErrorInvalidDevice);
    // Zeroed first, so every field but the name and totalGlobalMem is 0; the copy stops one byte
    // short, leaving a zero to end the name.
    std::memset(prop, 0, sizeof *prop);
    b.name.copy(prop->name, sizeof prop->name - 1);
    prop->totalGlobalMem = b.memory;
    return cudaSuccess;
}

cudaError_t cudaDeviceSetLimit(cudaLimit limit, size_t value) {
    if (cudaError_t e = Enter(Api::DeviceSetLimit)) return Fail(e);
    // Only the stack size is accepted; the value is stored for testcontrol::Limit to read back.
    if (limit != cudaLimitStackSize) return Fail(cudaErrorInvalidValue);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.stackLimit = value;
    return cudaSuccess;
}

cudaError_t cudaDeviceSynchronize() {
    if (cudaError_t e = Enter(Api::DeviceSynchronize)) return Fail(e);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Reports a fault a launch left behind, once; from then on the sticky error makes Enter refuse
    // later calls.
    return Fail(TakePendingFault(b));
}

cudaError_t cudaDeviceReset() {
    // A sticky error does not stop a reset: clearing it is what a reset is for.
    if (cudaError_t e = Enter(Api::DeviceReset, false)) return Fail(e);
    Backend& b = State();
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        FreeAll(b);
        b.pendingFault = cudaSuccess;
    }
    // The sticky error and the calling thread's last error are cleared; other threads keep their
    // own last errors.
    b.sticky.store(cudaSuccess, std::memory_order_release);
    tLastError = cudaSuccess;
    return cudaSuccess;
}

// ---- Memory ------------------------------------------------------------------------------

cudaError_t cudaMalloc(void** devPtr, size_t size) {
    if (cudaError_t e = Enter(Api::Malloc)) return Fail(e);
    if (devPtr == nullptr) return Fail(cudaErrorInvalidValue);
    *devPtr = nullptr;
    if (size == 0) return cudaSuccess;
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Checked against the configured memory before allocating, so SetDeviceMemory can force this
    // failure at a chosen size.
    if (!MemoryFits(b, size)) return Fail(cudaErrorMemoryAllocation);
    void* p = ::operator new(size, std::align_val_t(kAllocAlign), std::nothrow);
    if (p == nullptr) return Fail(cudaErrorMemoryAllocation);
    // If recording the block throws, the block is freed again so no untracked memory remains.
    try {
        b.allocations.emplace(reinterpret_cast<uintptr_t>(p), size);
    } catch (const std::bad_alloc&) {
        ::operator delete(p, std::align_val_t(kAllocAlign));
        return Fail(cudaErrorMemoryAllocation);
    }
    // Fresh device memory is not zeroed; a fixed pattern makes reliance on it show.
    std::memset(p, 0xA5, size);
    b.liveBytes += size;
    *devPtr = p;
    return cudaSuccess;
}

cudaError_t cudaFree(void* devPtr) {
    if (cudaError_t e = Enter(Api::Free)) return Fail(e);
    // A null pointer succeeds, though Enter has still counted the call.
    if (devPtr == nullptr) return cudaSuccess;
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    auto it = b.allocations.find(reinterpret_cast<uintptr_t>(devPtr));
    // Only a start pointer returned by cudaMalloc is found; an interior pointer or a second free
    // fails with invalid value.
    if (it == b.allocations.end()) return Fail(cudaErrorInvalidValue);
    b.liveBytes -= it->second;
    b.allocations.erase(it);
    ::operator delete(devPtr, std::align_val_t(kAllocAlign));
    return cudaSuccess;
}

cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, cudaMemcpyKind kind) {
    if (cudaError_t e = Enter(Api::Memcpy)) return Fail(e);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    // A copy synchronises, so a pending launch fault is reported first and then sticks.
    if (cudaError_t fault = TakePendingFault(b)) return Fail(fault);
    if (count == 0) return cudaSuccess;
    if (dst == nullptr || src == nullptr) return Fail(cudaErrorInvalidValue);
    // An explicit kind decides which sides are device memory; cudaMemcpyDefault instead marks a
    // side as device only when its range lies inside an allocation, so any other pointer is taken
    // as host memory and left unchecked.
    bool dstDevice = kind == cudaMemcpyHostToDevice || kind == cudaMemcpyDeviceToDevice;
    bool srcDevice = kind == cudaMemcpyDeviceToHost || kind == cudaMemcpyDeviceToDevice;
    if (kind == cudaMemcpyDefault) {
        dstDevice = InsideAllocation(b, dst, count);
        srcDevice = InsideAllocation(b, src, count);
    } else if (kind != cudaMemcpyHostToHost && !dstDevice && !srcDevice) {
        return Fail(cudaErrorInvalidValue);
    }
    if (dstDevice && !InsideAllocation(b, dst, count)) return Fail(cudaErrorInvalidValue);
    if (srcDevice && !InsideAllocation(b, src, count)) return Fail(cudaErrorInvalidValue);
    // memmove, since both sides are host memory here and a copy within one allocation may overlap.
    std::memmove(dst, src, count);
    return cudaSuccess;
}

cudaError_t cudaMemset(void* devPtr, int value, size_t count) {
    if (cudaError_t e = Enter(Api::Memset)) return Fail(e);
    // A zero count succeeds before the pointer is looked at, even when it is null.
    if (count == 0) return cudaSuccess;
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The whole range must lie inside one allocation; unlike cudaMemcpy, no pending fault is taken
    // here.
    if (!InsideAllocation(b, devPtr, count)) return Fail(cudaErrorInvalidValue);
    std::memset(devPtr, value, count);
    return cudaSuccess;
}

// ---- Events ------------------------------------------------------------------------------

cudaError_t cudaEventCreate(cudaEvent_t* event) {
    if (cudaError_t e = Enter(Api::EventCreate)) return Fail(e);
    if (event == nullptr) return Fail(cudaErrorInvalidValue);
    // Created before taking the lock, then tracked in events so later calls can reject handles the
    // backend did not make.
    auto* ev = new (std::nothrow) CUevent_st();
    if (ev == nullptr) return Fail(cudaErrorMemoryAllocation);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    try {
        b.events.insert(ev);
    } catch (const std::bad_alloc&) {
        delete ev;
        return Fail(cudaErrorMemoryAllocation);
    }
    *event = ev;
    return cudaSuccess;
}

cudaError_t cudaEventRecord(cudaEvent_t event, cudaStream_t /*stream*/) {
    if (cudaError_t e = Enter(Api::EventRecord)) return Fail(e);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    // The stream is ignored: the time is taken at once.
    if (b.events.count(event) == 0) return Fail(cudaErrorInvalidResourceHandle);
    event->time = std::chrono::steady_clock::now();
    event->recorded = true;
    return cudaSuccess;
}

cudaError_t cudaEventSynchronize(cudaEvent_t event) {
    if (cudaError_t e = Enter(Api::EventSynchronize)) return Fail(e);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.events.count(event) == 0) return Fail(cudaErrorInvalidResourceHandle);
    // Besides checking the handle, this reports a pending launch fault as cudaDeviceSynchronize
    // does.
    return Fail(TakePendingFault(b));
}

cudaError_t cudaEventElapsedTime(float* ms, cudaEvent_t start, cudaEvent_t end) {
    if (cudaError_t e = Enter(Api::EventElapsedTime)) return Fail(e);
    if (ms == nullptr) return Fail(cudaErrorInvalidValue);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.events.count(start) == 0 || b.events.count(end) == 0) return Fail(cudaErrorInvalidResourceHandle);
    if (!start->recorded || !end->recorded) return Fail(cudaErrorInvalidResourceHandle);
    *ms = std::chrono::duration<float, std::milli>(end->time - start->time).count();
    return cudaSuccess;
}

cudaError_t cudaEventDestroy(cudaEvent_t event) {
    if (cudaError_t e = Enter(Api::EventDestroy)) return Fail(e);
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    // erase returns 0 for an unknown handle, so destroying twice fails instead of deleting twice.
    if (b.events.erase(event) == 0) return Fail(cudaErrorInvalidResourceHandle);
    delete event;
    return cudaSuccess;
}

// ---- Errors ------------------------------------------------------------------------------

cudaError_t cudaGetLastError() {
    // An armed failure or sticky error is returned without Fail, so it does not become this
    // thread's last error; otherwise the last error is read and cleared.
    if (cudaError_t e = Enter(Api::GetLastError)) return e;
    const cudaError_t last = tLastError;
    tLastError = cudaSuccess;
    return last;
}

cudaError_t cudaPeekAtLastError() {
    // Skips Enter, so this call is neither counted nor injectable; a sticky error takes precedence
    // over the thread's last error and nothing is cleared.
    const int s = State().sticky.load(std::memory_order_acquire);
    return s != cudaSuccess ? static_cast<cudaError_t>(s) : tLastError;
}

const char* cudaGetErrorString(cudaError_t error) {
    switch (error) {
        case cudaSuccess: return "no error";
        case cudaErrorInvalidValue: return "invalid argument";
        case cudaErrorMemoryAllocation: return "out of memory";
        case cudaErrorInvalidConfiguration: return "invalid configuration argument";
        case cudaErrorNoDevice: return "no CUDA-capable device is detected";
        case cudaErrorInvalidDevice: return "invalid device ordinal";
        case cudaErrorInvalidResourceHandle: return "invalid resource handle";
        case cudaErrorNotReady: return "device not ready";
        case cudaErrorIllegalAddress: return "an illegal memory access was encountered";
        case cudaErrorLaunchFailure: return "unspecified launch failure";
        case cudaErrorUnknown: return "unknown error";
    }
    // Any code without a case above gets this text.
    return "unrecognized error code";
}

// ---- Launch ------------------------------------------------------------------------------

namespace cpu::detail {

// Rejects bad shapes with invalid configuration. Example: a 32x32x1 block is 1024 threads and
// passes, 32x32x2 is 2048 and fails. A fault set by FaultNextLaunch is moved into pendingFault
// instead, so the launch is skipped without an error now and the fault shows at the next
// synchronising call.
bool BeginLaunch(const dim3& grid, const dim3& block) {
    if (cudaError_t e = Enter(Api::Launch)) {
        Fail(e);
        return false;
    }
    // Counted in 64 bits so the product of three 32-bit sizes cannot wrap.
    const uint64_t threads = uint64_t(block.x) * block.y * block.z;
    const bool badBlock = threads == 0 || threads > 1024 || block.x > 1024 || block.y > 1024 || block.z > 64;
    const bool badGrid = grid.x == 0 || grid.y == 0 || grid.z == 0 || grid.x > 0x7FFFFFFFu || grid.y > 65535 ||
                         grid.z > 65535;
    if (badBlock || badGrid) {
        Fail(cudaErrorInvalidConfiguration);
        return false;
    }
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    if (b.launchFault != cudaSuccess) {
        b.pendingFault = b.launchFault;
        b.launchFault = cudaSuccess;
        return false;
    }
    return true;
}

namespace {

// Threads of one launch, and whether it is small enough to hand its blocks out
// costliest first: with few blocks per worker, a costly block handed out last keeps
// one worker busy while the others idle. Larger grids keep the grid order, in which
// neighbouring blocks share cached data, and balance well by themselves.
constexpr uint64_t kOrderedBlocksPerThread = 32;
// At most this many kernel-and-shape orders are kept.
constexpr size_t kBlockOrders = 16;

bool SameShape(const dim3& a, const dim3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The blocks of the launch, costliest first as the last launch of the same kernel
// and shape measured them; the grid order when there was none.
std::vector<uint32_t> BlockOrderOf(Backend& b, uintptr_t kernel, const dim3& grid, const dim3& block,
                                   uint64_t blocks) {
    {
        std::lock_guard<std::mutex> lock(b.orderMutex);
        for (BlockOrder& o : b.blockOrders)
            if (o.kernel == kernel && SameShape(o.grid, grid) && SameShape(o.block, block)) {
                // Returns a copy of the stored order, so the caller may keep and reorder it;
                // lastUse marks it as recent.
                o.lastUse = ++b.blockOrderUses;
                return o.order;
            }
    }
    // No stored order: the grid order. Ordered launches are capped at 32 blocks per worker, so
    // 32-bit indices suffice.
    std::vector<uint32_t> order(blocks);
    for (uint32_t i = 0; i < blocks; ++i) order[i] = i;
    return order;
}

// Keeps the order for the next launch: costliest first by the lower of each block's
// last two times, since a worker preempted while it ran a block makes that block look
// costly once. Replaces the least recently used order when the table is full.
void KeepBlockOrder(Backend& b, uintptr_t kernel, const dim3& grid, const dim3& block, std::vector<uint32_t> order,
                    std::vector<float> cost) {
    std::lock_guard<std::mutex> lock(b.orderMutex);
    BlockOrder* slot = nullptr;
    for (BlockOrder& o : b.blockOrders)
        if (o.kernel == kernel && SameShape(o.grid, grid) && SameShape(o.block, block)) slot = &o;
    std::vector<float> estimate = cost;
    // The same kernel and shape mean the same block count, so the stored costs line up index for
    // index.
    if (slot != nullptr)
        for (size_t i = 0; i < estimate.size(); ++i) estimate[i] = std::min(estimate[i], slot->cost[i]);
    // stable_sort keeps the previous order among equal estimates. Example: from the order 0, 1, 2
    // with estimates 0.1, 0.5, 0.5 it gives 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return estimate[x] > estimate[y]; });
    if (slot == nullptr && b.blockOrders.size() < kBlockOrders) slot = &b.blockOrders.emplace_back();
    if (slot == nullptr)
        slot = &*std::min_element(b.blockOrders.begin(), b.blockOrders.end(),
                                  [](const BlockOrder& x, const BlockOrder& y) { return x.lastUse < y.lastUse; });
    *slot = BlockOrder{kernel, grid, block, std::move(order), std::move(cost), ++b.blockOrderUses};
}

// Counts the grid among the running launches for as long as it runs; the last one
// to end frees the texture objects and arrays that went while it ran.
class RunningLaunch {
public:
    explicit RunningLaunch(Backend& b) : b_(b) {
        std::lock_guard<std::mutex> lock(b_.mutex);
        ++b_.launchesRunning;
    }
    ~RunningLaunch() {
        std::lock_guard<std::mutex> lock(b_.mutex);
        if (--b_.launchesRunning == 0) FreeDeferred(b_);
    }
    RunningLaunch(const RunningLaunch&) = delete;
    RunningLaunch& operator=(const RunningLaunch&) = delete;

private:
    Backend& b_;
};

}  // namespace

// ParallelChunks hands out one block at a time; a worker runs that block's threads one after
// another, x fastest, so threads of one block never run at the same time.
void RunGrid(const dim3& grid, const dim3& block, uintptr_t kernel, void (*thread)(void* context), void* context) {
    Backend& b = State();
    const RunningLaunch running(b);
    const uint64_t blocks = uint64_t(grid.x) * grid.y * grid.z;
    const uint64_t planeBlocks = uint64_t(grid.x) * grid.y;
    const unsigned threads = wh::ResolveThreadCount(b.launchThreads.load(std::memory_order_relaxed));
    // Example: with 8 workers, grids up to 256 blocks are cost-ordered and a 300-block grid runs
    // in grid order; one worker or one block never is.
    const bool ordered = threads > 1 && blocks > 1 && blocks <= kOrderedBlocksPerThread * threads &&
                         b.orderByCost.load(std::memory_order_relaxed);
    try {
        std::vector<uint32_t> order;
        std::vector<float> cost;
        if (ordered) {
            order = BlockOrderOf(b, kernel, grid, block, blocks);
            cost.assign(blocks, 0.0f);
        }
        wh::ParallelChunks(blocks, 1, threads, [&](size_t begin, size_t end) {
            // Set in each chunk because the built-ins are thread_local and every worker has its
            // own copy.
            gridDim = grid;
            blockDim = block;
            for (size_t n = begin; n < end; ++n) {
                const size_t i = ordered ? order[n] : n;
                const auto start = ordered ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
                // The linear index becomes block coordinates, x fastest. Example: grid 4x3x2 and i
                // 17 give x 1, y 1 (17/4 = 4, mod 3) and z 1 (17/12).
                blockIdx = uint3{static_cast<unsigned>(i % grid.x), static_cast<unsigned>((i / grid.x) % grid.y),
                                 static_cast<unsigned>(i / planeBlocks)};
                for (unsigned z = 0; z < block.z; ++z)
                    for (unsigned y = 0; y < block.y; ++y)
                        for (unsigned x = 0; x < block.x; ++x) {
                            threadIdx = uint3{x, y, z};
                            thread(context);
                        }
                // Stored by block number i, not position n, so costs line up with blocks; each
                // block runs on one worker only, so the writes never collide.
                if (ordered) cost[i] = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
            }
        });
        // Kept only when every block has finished; a kernel that throws skips this, so its timings
        // are not kept.
        if (ordered) KeepBlockOrder(b, kernel, grid, block, std::move(order), std::move(cost));
    } catch (...) {
        // A kernel that throws has crashed on the device: the fault sticks.
        std::lock_guard<std::mutex> lock(b.mutex);
        b.pendingFault = cudaErrorLaunchFailure;
    }
}

}  // namespace cpu::detail

// ---- Test controls -----------------------------------------------------------------------

namespace cpu::testcontrol {

// Frees everything and restores the defaults under the mutex, then the atomics, then the order
// table under its own lock; only the calling thread's last error is cleared.
void Reset() {
    Backend& b = State();
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        FreeAll(b);
        b.deviceCount = 1;
        b.deviceCountError = cudaSuccess;
        b.name = kDefaultName;
        b.memory = kDefaultMemory;
        b.device = 0;
        b.stackLimit = 0;
        b.injections = {};
        b.launchFault = cudaSuccess;
        b.pendingFault = cudaSuccess;
        b.recycleTextureIds = false;
        b.genericFetch = false;
        b.slotGeneration = {};
    }
    for (auto& c : b.calls) c.store(0);
    b.sticky.store(cudaSuccess);
    b.launchThreads.store(0);
    b.orderByCost.store(true);
    {
        std::lock_guard<std::mutex> lock(b.orderMutex);
        b.blockOrders.clear();
        b.blockOrderUses = 0;
    }
    tLastError = cudaSuccess;
}

void SetDeviceCount(int count) {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.deviceCount = count;
    b.deviceCountError = cudaSuccess;
}

void SetDeviceCountError(cudaError_t error) {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.deviceCountError = error;
}

void SetDeviceName(const char* name) {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.name = name != nullptr ? name : "";
}

void SetDeviceMemory(size_t bytes) {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.memory = bytes;
}

void FailCall(Api api, uint64_t nth, cudaError_t error, bool sticky) {
    Backend& b = State();
    const auto index = static_cast<size_t>(api);
    std::lock_guard<std::mutex> lock(b.mutex);
    // The mark counts from the calls made so far, and nth 0 means the very next call. An earlier
    // injection for the same call is replaced.
    b.injections[index] = Injection{true, b.calls[index].load() + (nth == 0 ? 1 : nth), error, sticky};
}

void ClearFailures() {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.injections = {};
}

void FaultNextLaunch(cudaError_t error) {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.launchFault = error;
}

void SetLaunchThreads(unsigned threads) { State().launchThreads.store(threads); }

void SetCostOrderedLaunches(bool on) { State().orderByCost.store(on); }

uint64_t CallCount(Api api) { return State().calls[static_cast<size_t>(api)].load(); }

uint64_t TotalCallCount() {
    uint64_t total = 0;
    for (const auto& c : State().calls) total += c.load();
    return total;
}

size_t LiveAllocations() {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.allocations.size();
}

size_t LiveBytes() {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.liveBytes;
}

size_t LiveEvents() {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.events.size();
}

size_t LiveArrays() {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.arrays.size();
}

size_t LiveArrayBytes() {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.arrayBytes;
}

size_t LiveTextures() {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.liveTextures;
}

size_t DeferredReleases() {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    size_t n = 0;
    // Walks both deferred lists, textures and arrays, and gives their combined length.
    for (const TextureObject* t = b.deferredTextures; t != nullptr; t = t->nextDeferred) ++n;
    for (const cudaArray* a = b.deferredArrays; a != nullptr; a = a->nextDeferred) ++n;
    return n;
}

void SetRecycleTextureIds(bool recycle) {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.recycleTextureIds = recycle;
}

size_t Limit(cudaLimit limit) {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Any other limit reads 0, as cudaDeviceSetLimit stores only the stack size.
    return limit == cudaLimitStackSize ? b.stackLimit : 0;
}

int CurrentDevice() {
    Backend& b = State();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.device;
}

}  // namespace cpu::testcontrol
