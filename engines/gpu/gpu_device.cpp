/*
 * Keeps the process-wide GPU state in one function-local static record reached through State(),
 * with the mutex in a second static. A successful probe fills the device name and memory and is
 * kept, while NoteDeviceReset raises the generation and clears the probe so the next probe runs
 * again. The render counter stamps cache use, and liveFrames lists the counters of ready frames so
 * InUseByFrame keeps their entries. Release failures gather between ClearReleaseFailure and
 * TakeReleaseFailure. Only QueryGpuDevice and the test controls lock; every other function relies
 * on the caller holding GpuMutex.
 */
#include "engines/gpu/gpu_device.h"

#include "engines/gpu/gpu_test_control.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace owgpu {
namespace {

struct DeviceState {
    GpuProbe probe;
    int64_t renderCounter = 0;
    int64_t generation = 0;
    std::vector<int64_t> liveFrames;  // one entry per ready frame; a few at most
    std::string releaseFailure;       // the first failed release of the running entry point
};

DeviceState& State() {
    static DeviceState state;
    return state;
}

}  // namespace

std::mutex& GpuMutex() {
    static std::mutex mutex;
    return mutex;
}

const GpuProbe& ProbeResult() { return State().probe; }

bool ProbeCudaDevice(std::string* failure) {
    GpuProbe& probe = State().probe;
    // Only success is stored, so a failed probe leaves found false and the next call probes again.
    if (probe.found) return true;
    int count = 0;
    cudaDeviceProp prop{};
    const char* call = nullptr;
    cudaError_t e = cudaGetDeviceCount(&count);
    if (e == cudaSuccess && count >= 1) {
        if ((e = cudaSetDevice(0)) != cudaSuccess) {
            call = "cudaSetDevice";
        } else if ((e = cudaGetDeviceProperties(&prop, 0)) != cudaSuccess) {
            call = "cudaGetDeviceProperties";
        }
    } else {
        // A count of 0 also lands here; call stays null, so the failure text is kNoCudaDevice
        // rather than a runtime message.
        e = cudaErrorNoDevice;
    }
    if (e != cudaSuccess) {
        (void)cudaGetLastError();  // the failure must not stick to later calls
        if (failure != nullptr) {
            if (call != nullptr) {
                FormatCudaError(failure, call, e);
            } else {
                *failure = kNoCudaDevice;
            }
        }
        return false;
    }
    // The precision 127 leaves room for the terminator in the 128-byte deviceName.
    std::snprintf(probe.deviceName, sizeof probe.deviceName, "%.127s", prop.name);
    probe.totalMemory = static_cast<int64_t>(prop.totalGlobalMem);
    // Deep device call chains (surface shading) need more than the default stack. A
    // refusal only costs that headroom, so it is not an error.
    if (cudaDeviceSetLimit(cudaLimitStackSize, 8192) != cudaSuccess) (void)cudaGetLastError();
    probe.found = true;
    return true;
}

bool QueryGpuDevice(char* name, int32_t size, std::string* failure) {
    std::lock_guard<std::mutex> lock(GpuMutex());
    std::string why;
    const bool found = ProbeCudaDevice(&why);
    if (name != nullptr && size > 0)
        std::snprintf(name, static_cast<size_t>(size), "%s", found ? State().probe.deviceName : "");
    // A missing device is not reported as a failure: the string is emptied and only a device call
    // that failed is passed on.
    if (failure != nullptr) *failure = found || why == kNoCudaDevice ? std::string() : why;
    return found;
}

int64_t DeviceGeneration() { return State().generation; }

void NoteDeviceReset() {
    DeviceState& s = State();
    ++s.generation;
    s.probe = GpuProbe{};
}

void NoteRelease(cudaError_t result, const char* call) {
    if (result == cudaSuccess) return;
    (void)cudaGetLastError();  // told through the entry point, not left to mislead a later call
    std::string& first = State().releaseFailure;
    // Later failures are dropped until the record is cleared.
    if (first.empty()) FormatCudaError(&first, call, result);
}

void ClearReleaseFailure() { State().releaseFailure.clear(); }

bool TakeReleaseFailure(bool ok, std::string* error) {
    std::string& first = State().releaseFailure;
    if (first.empty()) return ok;
    // When ok is already false, the caller's own error is left in place; the result is still false
    // and the record is still cleared.
    if (ok && error != nullptr) *error = first;
    first.clear();
    return false;
}

int64_t RenderCounter() { return State().renderCounter; }

int64_t NextRenderCounter() { return ++State().renderCounter; }

void AddLiveFrame(int64_t counter) { State().liveFrames.push_back(counter); }

// A counter added twice needs two removals, since only the first match is erased.
void RemoveLiveFrame(int64_t counter) {
    std::vector<int64_t>& live = State().liveFrames;
    const auto it = std::find(live.begin(), live.end(), counter);
    if (it != live.end()) live.erase(it);
}

bool InUseByFrame(int64_t counter) {
    const DeviceState& s = State();
    // The current counter counts as in use even before any frame is added as live.
    return counter == s.renderCounter ||
           std::find(s.liveFrames.begin(), s.liveFrames.end(), counter) != s.liveFrames.end();
}

bool AnyLiveFrame() { return !State().liveFrames.empty(); }

void FormatCudaError(std::string* error, const char* stage, cudaError_t code) {
    if (error == nullptr) return;
    *error = stage;
    *error += ": ";
    *error += cudaGetErrorString(code);
}

double NowMs() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // For example, 2,500,000 ns gives 2.5 ms.
    return static_cast<double>(ns.count()) / 1e6;
}

}  // namespace owgpu

namespace owgpu::testcontrol {

void ResetDeviceState() {
    std::lock_guard<std::mutex> lock(GpuMutex());
    State() = DeviceState{};
}

int64_t CurrentRenderCounter() {
    std::lock_guard<std::mutex> lock(GpuMutex());
    return State().renderCounter;
}

}  // namespace owgpu::testcontrol
