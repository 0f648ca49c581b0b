// Process-wide GPU state of the renderer: the one mutex that serialises all GPU work,
// the one-time device probe, the render counter that stamps cache entries, the frames
// that are ready to render (whose grids and textures must stay), and the error and
// clock helpers of the GPU code.
#pragma once

#include "platform/cuda/runtime.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace owgpu {

// Held for the whole of every GPU entry point of every GpuRenderer, and by the
// context destructor, so the process-wide caches need no lock of their own.
std::mutex& GpuMutex();

struct GpuProbe {
    bool probed = false;
    bool found = false;
    char deviceName[128] = {};
    int64_t totalMemory = 0;  // bytes; read by the grid eviction
};

// The probe result as it stands. Caller holds GpuMutex.
const GpuProbe& ProbeResult();

// Probes device 0 on the first call of the process and remembers the answer; true
// when a device was found. Caller holds GpuMutex.
bool ProbeCudaDevice();

// Takes GpuMutex and probes; writes the device name (empty when none) into `name`
// truncated to `size` bytes when name is not null and size is above 0.
bool QueryGpuDevice(char* name, int32_t size);

// Incremented by every Begin before it touches the caches; entries record it as their
// last use. Caller holds GpuMutex.
int64_t RenderCounter();
int64_t NextRenderCounter();

// A frame is live from the end of its successful Begin until its context's next Begin
// or destruction: passes may still read every grid and texture it was given. The
// caches evict neither the current render's entries nor a live frame's. Caller holds
// GpuMutex.
void AddLiveFrame(int64_t counter);
void RemoveLiveFrame(int64_t counter);
// Whether an entry last used under `counter` must stay.
bool InUseByFrame(int64_t counter);

// Sets *error to "stage: runtime text of code".
void FormatCudaError(std::string* error, const char* stage, cudaError_t code);

// FormatCudaError, then false: the last line of a failing step.
inline bool CudaFailure(std::string* error, const char* stage, cudaError_t code) {
    FormatCudaError(error, stage, code);
    return false;
}

// A monotonic clock in milliseconds.
double NowMs();

}  // namespace owgpu
