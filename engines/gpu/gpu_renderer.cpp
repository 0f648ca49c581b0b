/*
 * Creates, registers and tears down each GpuRenderer's device context. The constructor allocates
 * the context without throwing, sets default cameras and records it in a process-wide list under
 * GpuMutex, so ReleaseBvhWorkspaces can reach every live renderer. The destructor removes it from
 * that list, drops its live frame and frees its device buffers. FreeGpuRenderContext frees buffers
 * only when the context's device generation matches the current one. ForgetDeviceBuffers then
 * nulls every pointer and stamps the current generation, so buffers from an earlier generation are
 * forgotten, not freed. Statistics and sample reads use their own mutex or an atomic rather than
 * GpuMutex.
 */
#include "engines/gpu/gpu_renderer.h"

#include "engines/gpu/device_texture.h"
#include "engines/gpu/gpu_context.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/mesh/mesh_upload.h"

#include <new>
#include <vector>

namespace owgpu {
namespace {

// The context of every GpuRenderer, for ReleaseBvhWorkspaces. Guarded by GpuMutex.
std::vector<GpuRenderContext*>& LiveContexts() {
    // A function-local static, built on first use and shared by every renderer in the process.
    static std::vector<GpuRenderContext*> contexts;
    return contexts;
}

}  // namespace

void InitGpuRenderContext(GpuRenderContext* context) {
    // Both cameras get the same basis, field of view and width, so the context holds defined
    // cameras before any Begin.
    for (Camera* c : {&context->view.camera, &context->view.previousCamera}) {
        c->right = {1.0f, 0.0f, 0.0f};
        c->up = {0.0f, 1.0f, 0.0f};
        c->forward = {0.0f, 0.0f, 1.0f};
        c->fov = 0.9f;
        c->orthoWidth = 1000.0f;
    }
}

void FreeGpuRenderContext(GpuRenderContext* c) {
    // Buffers from another device generation are not freed; their pointers are only dropped below.
    if (c->deviceGeneration == DeviceGeneration()) {
        FreeMeshBuffers(*c);
        FreeMaterialBuffers(*c);
        for (float4*& buffer : c->denoise) FreeDevice(buffer);
        for (float*& level : c->envLevels) FreeDevice(level);
        FreeDevice(c->accumulation);
        FreeDevice(c->elements);
        FreeDevice(c->window);
        FreeDevice(c->layers);
        FreeDevice(c->boltBuffer);
        FreeDevice(c->flashBuffer);
    }
    // Runs in both cases, so the next Begin allocates everything afresh.
    ForgetDeviceBuffers(c);
}

void ForgetDeviceBuffers(GpuRenderContext* c) {
    c->meshBuffers = MeshBuffers{};
    c->mesh = MeshDev{};
    c->geometryStamp = 0;
    c->contentStamp = 0;
    for (float4*& buffer : c->denoise) buffer = nullptr;
    c->denoiseCapacity = 0;
    c->denoiseOn = 0;
    for (int l = 0; l < 3; ++l) {
        c->envLevels[l] = nullptr;
        c->envCapacity[l] = 0;
    }
    c->envGeneration = 0;
    c->accumulation = nullptr;
    c->elements = nullptr;
    c->window = nullptr;
    c->pixelCapacity = 0;
    c->elementCapacity = 0;
    c->layers = nullptr;
    c->layerCount = 0;
    c->boltBuffer = nullptr;
    c->flashBuffer = nullptr;
    // Stamps the current generation, so a later free treats these (now null) fields as current.
    c->deviceGeneration = DeviceGeneration();
}

// The nothrow new leaves context_ null on failure, and every member checks for that.
GpuRenderer::GpuRenderer() : context_(new (std::nothrow) GpuRenderContext()) {
    if (!context_) return;
    InitGpuRenderContext(context_.get());
    std::lock_guard<std::mutex> lock(GpuMutex());
    try {
        // If push_back throws, the context is dropped. The handle then behaves as if allocation
        // had failed, and no unregistered context survives.
        LiveContexts().push_back(context_.get());
    } catch (const std::bad_alloc&) {
        context_.reset();
    }
}

GpuRenderer::~GpuRenderer() {
    if (!context_) return;
    std::lock_guard<std::mutex> lock(GpuMutex());
    std::erase(LiveContexts(), context_.get());
    // The live frame is removed only while ready, by the frame counter it was registered under.
    if (context_->ready) RemoveLiveFrame(context_->frameCounter);
    context_->ready = false;
    ClearReleaseFailure();
    FreeGpuRenderContext(context_.get());
    // A buffer that did not free is lost until the process ends or the device resets;
    // with its owner gone there is no frame left to fail over it.
    ClearReleaseFailure();
}

void ReleaseBvhWorkspaces() {
    std::lock_guard<std::mutex> lock(GpuMutex());
    // Runs under the same mutex the constructor and destructor take, so no context leaves the list
    // during the loop.
    for (GpuRenderContext* c : LiveContexts()) c->bvhWorkspace.Release();
}

GpuStats GpuRenderer::GetStats() const {
    if (!context_) return GpuStats{};
    std::lock_guard<std::mutex> lock(context_->statsMutex);
    return context_->stats;
}

int32_t GpuRenderer::SampleCount() const { return context_ ? context_->samples.load(std::memory_order_relaxed) : 0; }

bool GpuRenderer::FrameReady() const { return context_ && context_->ready.load(); }

void GpuRenderer::EndFrame() {
    if (!context_) return;
    std::lock_guard<std::mutex> lock(GpuMutex());
    // The exchange makes the ready-to-not-ready step happen once, so a second EndFrame or the
    // destructor does not remove the live frame again.
    if (context_->ready.exchange(false)) RemoveLiveFrame(context_->frameCounter);
}

}  // namespace owgpu
