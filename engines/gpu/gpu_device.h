// Process-wide GPU state of the renderer: the one mutex that serialises all GPU work,
// the device probe and the generation of device resets, the render counter that
// stamps cache entries, the frames that are ready to render (whose grids and textures
// must stay), the first failed release of the running entry point, and the error and
// clock helpers of the GPU code.
#pragma once

#include "engines/records/stage_error.h"
#include "platform/cuda/runtime.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace owgpu {

// Held for the whole of every GPU entry point of every GpuRenderer, and by the
// context destructor, so the process-wide caches need no lock of their own.
std::mutex& GpuMutex();

struct GpuProbe {
    bool found = false;  // kept until a device reset; a failed probe is tried again
    char deviceName[128] = {};
    int64_t totalMemory = 0;  // bytes; read by the grid eviction
};

// The probe result as it stands. Caller holds GpuMutex.
const GpuProbe& ProbeResult();

inline constexpr const char* kNoCudaDevice = "no CUDA device";

// Probes device 0 unless a probe found it already; true when it is found. A failure
// is not kept, so the next call probes again; `failure` (may be null) then gets
// kNoCudaDevice when no device is counted, or the call that failed on the device
// ("cudaSetDevice: ..."). Caller holds GpuMutex.
bool ProbeCudaDevice(std::string* failure = nullptr);

// Takes GpuMutex and probes; writes the device name (empty when none) into `name`
// truncated to `size` bytes when name is not null and size is above 0. When a device
// exists but its probe failed, `failure` (may be null) gets the call that failed;
// otherwise it is emptied.
bool QueryGpuDevice(char* name, int32_t size, std::string* failure = nullptr);

// Counts device resets: a context whose buffers were made under an older generation
// holds pointers the reset destroyed, and forgets them instead of freeing them.
// Caller holds GpuMutex.
int64_t DeviceGeneration();
// After cudaDeviceReset: a new generation, and the probe runs again (the reset took
// the device's limits with it).
void NoteDeviceReset();

// Device releases (cudaFree, cudaFreeArray, cudaDestroyTextureObject) sit on cleanup
// paths with nowhere to return an error, yet a release that fails leaks its object:
// the first failure since ClearReleaseFailure is kept for the entry point that runs,
// which reports it. Caller holds GpuMutex.
void NoteRelease(cudaError_t result, const char* call);
void ClearReleaseFailure();
// `ok` when no release failed; otherwise false, and when `ok` was true the failed
// release ("cudaFree: ...") in `error`: the first failure is the one told. Clears the
// record.
bool TakeReleaseFailure(bool ok, std::string* error);

// Incremented by every Begin before it touches the caches; entries record it as their
// last use. Caller holds GpuMutex.
int64_t RenderCounter();
int64_t NextRenderCounter();

// A frame is live from the end of its successful Begin until its context's next Begin,
// EndFrame or destruction: passes may still read every grid and texture it was given.
// The caches evict neither the current render's entries nor a live frame's. Caller
// holds GpuMutex.
void AddLiveFrame(int64_t counter);
void RemoveLiveFrame(int64_t counter);
// Whether an entry last used under `counter` must stay.
bool InUseByFrame(int64_t counter);
// Whether any frame is live.
bool AnyLiveFrame();

// Sets *error to "stage: runtime text of code".
void FormatCudaError(std::string* error, const char* stage, cudaError_t code);

// FormatCudaError, then false: the last line of a failing step.
inline bool CudaFailure(std::string* error, const char* stage, cudaError_t code) {
    FormatCudaError(error, stage, code);
    return false;
}

// The same for a step of the GPU engine that tells its stage: marked out of memory
// when the device's memory ran out.
inline bool CudaFailure(StageError* failure, const char* stage, cudaError_t code) {
    failure->stage = RenderStage::GpuEngine;
    failure->outOfMemory = code == cudaErrorMemoryAllocation;
    return CudaFailure(&failure->text, stage, code);
}

// A monotonic clock in milliseconds.
double NowMs();

}  // namespace owgpu
