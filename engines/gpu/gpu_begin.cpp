// GpuRenderer::Begin: one frame prepared under GpuMutex, in order. The stages with
// files of their own are declared in gpu_begin_steps.h.
#include "engines/gpu/gpu_begin_steps.h"

#include "engines/finish/finish_params.h"
#include "engines/gpu/device_texture.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/grid_cache.h"
#include "engines/gpu/mesh/mesh_upload.h"
#include "engines/gpu/texture_caches.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace owgpu {
namespace {

// The layer records onto the device, replacing the previous frame's array.
bool UploadLayers(GpuRenderContext& c, const std::vector<LayerDev>& records, StageError* failure) {
    FreeDevice(c.layers);
    c.layerCount = 0;
    if (records.empty()) return true;
    const size_t bytes = records.size() * sizeof(LayerDev);
    cudaError_t e = cudaMalloc(&c.layers, bytes);
    if (e != cudaSuccess) {
        c.layers = nullptr;
        return CudaFailure(failure, "layer upload", e);
    }
    e = cudaMemcpy(c.layers, records.data(), bytes, cudaMemcpyHostToDevice);
    if (e != cudaSuccess) {
        FreeDevice(c.layers);
        return CudaFailure(failure, "layer upload", e);
    }
    c.layerCount = static_cast<int32_t>(records.size());
    return true;
}

bool PrepareImages(GpuRenderContext& c, int64_t pixels, StageError* failure) {
    if (c.pixelCapacity < pixels) {
        // Both go, and only both together count as allocated.
        FreeDevice(c.accumulation);
        FreeDevice(c.window);
        c.pixelCapacity = 0;
        cudaError_t e = cudaMalloc(&c.accumulation, static_cast<size_t>(pixels) * sizeof(float4));
        if (e == cudaSuccess) e = cudaMalloc(&c.window, static_cast<size_t>(pixels) * sizeof(uchar4));
        if (e != cudaSuccess) {
            FreeDevice(c.accumulation);
            FreeDevice(c.window);
            return CudaFailure(failure, "image buffers", e);
        }
        c.pixelCapacity = pixels;
    }
    const cudaError_t e = cudaMemset(c.accumulation, 0, static_cast<size_t>(pixels) * sizeof(float4));
    return e == cudaSuccess || CudaFailure(failure, "image buffers", e);
}

// Denoise guides only for frames with a mesh to denoise; without room for them the
// frame renders without denoising.
void PrepareDenoise(GpuRenderContext& c, const FrameParams& frame, const RenderSettings& settings, int64_t pixels) {
    c.denoiseOn = settings.denoise != 0 && settings.meshOn != 0 && frame.meshScene != nullptr &&
                          !frame.meshScene->positions->empty()
                      ? 1
                      : 0;
    if (c.denoiseOn == 0) return;
    if (c.denoiseCapacity < pixels) {
        for (float4*& buffer : c.denoise) FreeDevice(buffer);
        c.denoiseCapacity = 0;
        for (float4*& buffer : c.denoise) {
            int64_t capacity = 0;
            if (GrowDevice(buffer, capacity, pixels, sizeof(float4)) != cudaSuccess) {
                for (float4*& b : c.denoise) FreeDevice(b);
                (void)cudaGetLastError();
                c.denoiseOn = 0;
                return;
            }
        }
        c.denoiseCapacity = pixels;
    }
    const size_t bytes = static_cast<size_t>(pixels) * sizeof(float4);
    if (cudaMemset(c.denoise[kNormalGuide], 0, bytes) != cudaSuccess ||
        cudaMemset(c.denoise[kAlbedoGuide], 0, bytes) != cudaSuccess) {
        (void)cudaGetLastError();
        c.denoiseOn = 0;
    }
}

bool PrepareElements(GpuRenderContext& c, int64_t pixels, StageError* failure) {
    if (c.elementsOn == 0) return true;
    const int64_t floats = pixels * 17;
    cudaError_t e = GrowDevice(c.elements, c.elementCapacity, floats, sizeof(float));
    if (e == cudaSuccess) e = cudaMemset(c.elements, 0, static_cast<size_t>(floats) * sizeof(float));
    return e == cudaSuccess || CudaFailure(failure, "element buffers", e);
}

// A kernel that crashed leaves a fault that fails every later call until the device is
// reset. The reset destroys every device object of the process, so it waits until no
// frame is live; then the caches are emptied without releasing, every context forgets
// its buffers at its next Begin (a new device generation), and the probe runs again.
bool RecoverFromDeviceFault(std::string* error) {
    // Only a device in use can hold a fault; without one the probe tells what is wrong.
    if (!ProbeResult().found || !wh::cuda::DeviceFaultSticks()) return true;
    const cudaError_t fault = cudaPeekAtLastError();
    if (AnyLiveFrame()) return CudaFailure(error, "device fault", fault);
    const cudaError_t e = cudaDeviceReset();
    if (e != cudaSuccess) return CudaFailure(error, "cudaDeviceReset", e);
    ForgetGridCache();
    ForgetTextureCaches();
    NoteDeviceReset();
    return true;
}

bool BeginLocked(GpuRenderContext& c, const std::vector<CloudLayer>& layers, const FrameParams& frame,
                 const RenderSettings& settings, GpuStats& stats, StageError& failure,
                 const std::atomic<bool>* cancel) {
    failure.stage = RenderStage::GpuEngine;  // until a step says which
    std::string* error = &failure.text;
    if (!RecoverFromDeviceFault(error)) return false;
    if (c.deviceGeneration != DeviceGeneration()) ForgetDeviceBuffers(&c);
    if (!ProbeCudaDevice(error)) return false;
    std::snprintf(stats.deviceName, sizeof stats.deviceName, "%s", ProbeResult().deviceName);
    NextRenderCounter();
    if (frame.width < 1 || frame.height < 1 || frame.width > kMaxImageSide || frame.height > kMaxImageSide) {
        *error = "bad image size";
        return false;
    }

    std::vector<LayerDev> records;
    if (!BuildLayerRecords(layers, frame, settings, &stats, &records, error, cancel)) return false;
    stats.cachedGridBytes = CachedGridBytes();
    if (!UploadLayers(c, records, &failure)) return false;

    const int64_t pixels = int64_t{frame.width} * frame.height;
    if (!PrepareImages(c, pixels, &failure)) return false;
    PrepareDenoise(c, frame, settings, pixels);
    c.elementsOn = frame.hasElements != 0 ? 1 : 0;
    if (!PrepareElements(c, pixels, &failure)) return false;

    FillViewRecord(frame, settings, c.layerCount, c.elementsOn, &c.view);
    if (!UploadLightning(c, layers, frame, settings, &stats, error)) return false;
    const owfinish::Float3 sun{c.view.sunDir.x, c.view.sunDir.y, c.view.sunDir.z};
    const owfinish::Float3 background{frame.background[0], frame.background[1], frame.background[2]};
    owfinish::BuildFinishParams(&c.finish, settings, sun, background);
    UploadEnvironment(c, frame, settings);
    c.view.finish = c.finish;

    if (frame.meshScene != nullptr && settings.meshOn != 0) {
        double ms = 0.0;
        if (!UploadMeshScene(c, *frame.meshScene, &failure, &ms)) return false;
        stats.bakeMs += ms;
        if (c.meshBuffers.depth > kTraceStackSize) stats.meshTooDeep = c.meshBuffers.depth;
    } else {
        FreeMeshBuffers(c);
        FreeMaterialBuffers(c);
    }
    stats.meshTriangles = c.mesh.triangleCount;

    c.samples.store(0);
    c.width = frame.width;
    c.height = frame.height;
    return true;
}

}  // namespace

bool GpuRenderer::Begin(const std::vector<CloudLayer>& layers, const FrameParams& frame,
                        const RenderSettings& settings, std::string* error, const std::atomic<bool>* cancel) {
    StageError failure;
    const bool ok = Begin(layers, frame, settings, &failure, cancel);
    if (error != nullptr) error->swap(failure.text);
    return ok;
}

bool GpuRenderer::Begin(const std::vector<CloudLayer>& layers, const FrameParams& frame,
                        const RenderSettings& settings, StageError* failure, const std::atomic<bool>* cancel) {
    StageError ignored;
    if (failure == nullptr) failure = &ignored;
    *failure = StageError{};
    std::string* error = &failure->text;
    if (!context_) {
        *failure = StageError{RenderStage::GpuEngine, true, "GPU context allocation"};
        return false;
    }
    GpuRenderContext& c = *context_;
    std::lock_guard<std::mutex> lock(GpuMutex());
    // Until this Begin succeeds the old frame is gone: its grids may be evicted below.
    if (c.ready.exchange(false)) RemoveLiveFrame(c.frameCounter);
    GpuStats stats;
    bool ok = false;
    ClearReleaseFailure();
    try {
        ok = BeginLocked(c, layers, frame, settings, stats, *failure, cancel);
        ok = TakeReleaseFailure(ok, error);
        if (ok) {
            c.frameCounter = RenderCounter();
            AddLiveFrame(c.frameCounter);
            c.ready.store(true);
        }
    } catch (const std::bad_alloc&) {
        failure->outOfMemory = true;
        *error = "out of memory";
    } catch (const std::exception& e) {
        *error = e.what();
    } catch (...) {
        *error = "unknown error";
    }
    if (ok) {
        // A step the frame can do without may leave its words: no stage failed.
        failure->stage = RenderStage::None;
        failure->outOfMemory = false;
    } else if (!failure->Failed()) {
        failure->stage = RenderStage::GpuEngine;
    }
    ClearReleaseFailure();  // what was thrown is the failure told
    std::lock_guard<std::mutex> statsLock(c.statsMutex);
    c.stats = stats;
    return ok;
}

}  // namespace owgpu
