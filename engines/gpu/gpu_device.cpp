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
    std::vector<int64_t> liveFrames;  // one entry per ready frame; a few at most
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

bool ProbeCudaDevice() {
    GpuProbe& probe = State().probe;
    if (probe.probed) return probe.found;
    probe.probed = true;
    int count = 0;
    cudaDeviceProp prop{};
    if (cudaGetDeviceCount(&count) != cudaSuccess || count < 1 || cudaSetDevice(0) != cudaSuccess ||
        cudaGetDeviceProperties(&prop, 0) != cudaSuccess) {
        (void)cudaGetLastError();  // the failure must not stick to later calls
        return false;
    }
    std::snprintf(probe.deviceName, sizeof probe.deviceName, "%.127s", prop.name);
    probe.totalMemory = static_cast<int64_t>(prop.totalGlobalMem);
    // Deep device call chains (surface shading) need more than the default stack. A
    // refusal only costs that headroom, so it is not an error.
    if (cudaDeviceSetLimit(cudaLimitStackSize, 8192) != cudaSuccess) (void)cudaGetLastError();
    probe.found = true;
    return true;
}

bool QueryGpuDevice(char* name, int32_t size) {
    std::lock_guard<std::mutex> lock(GpuMutex());
    const bool found = ProbeCudaDevice();
    if (name != nullptr && size > 0)
        std::snprintf(name, static_cast<size_t>(size), "%s", found ? State().probe.deviceName : "");
    return found;
}

int64_t RenderCounter() { return State().renderCounter; }

int64_t NextRenderCounter() { return ++State().renderCounter; }

void AddLiveFrame(int64_t counter) { State().liveFrames.push_back(counter); }

void RemoveLiveFrame(int64_t counter) {
    std::vector<int64_t>& live = State().liveFrames;
    const auto it = std::find(live.begin(), live.end(), counter);
    if (it != live.end()) live.erase(it);
}

bool InUseByFrame(int64_t counter) {
    const DeviceState& s = State();
    return counter == s.renderCounter ||
           std::find(s.liveFrames.begin(), s.liveFrames.end(), counter) != s.liveFrames.end();
}

void FormatCudaError(std::string* error, const char* stage, cudaError_t code) {
    if (error == nullptr) return;
    *error = stage;
    *error += ": ";
    *error += cudaGetErrorString(code);
}

double NowMs() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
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
