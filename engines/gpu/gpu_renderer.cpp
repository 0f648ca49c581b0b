#include "engines/gpu/gpu_renderer.h"

#include "engines/gpu/device_texture.h"
#include "engines/gpu/gpu_context.h"
#include "engines/gpu/gpu_device.h"
#include "engines/gpu/mesh/mesh_upload.h"

#include <new>

namespace owgpu {

void InitGpuRenderContext(GpuRenderContext* context) {
    for (Camera* c : {&context->view.camera, &context->view.previousCamera}) {
        c->right = {1.0f, 0.0f, 0.0f};
        c->up = {0.0f, 1.0f, 0.0f};
        c->forward = {0.0f, 0.0f, 1.0f};
        c->fov = 0.9f;
        c->orthoWidth = 1000.0f;
    }
}

void FreeGpuRenderContext(GpuRenderContext* c) {
    FreeMeshBuffers(*c);
    FreeMaterialBuffers(*c);
    for (float4*& buffer : c->denoise) FreeDevice(buffer);
    c->denoiseCapacity = 0;
    for (int l = 0; l < 3; ++l) {
        FreeDevice(c->envLevels[l]);
        c->envCapacity[l] = 0;
    }
    c->envGeneration = 0;
    FreeDevice(c->accumulation);
    FreeDevice(c->elements);
    FreeDevice(c->window);
    c->pixelCapacity = 0;
    c->elementCapacity = 0;
    FreeDevice(c->layers);
    c->layerCount = 0;
    FreeDevice(c->boltBuffer);
    FreeDevice(c->flashBuffer);
}

GpuRenderer::GpuRenderer() : context_(new (std::nothrow) GpuRenderContext()) {
    if (context_) InitGpuRenderContext(context_.get());
}

GpuRenderer::~GpuRenderer() {
    if (!context_) return;
    std::lock_guard<std::mutex> lock(GpuMutex());
    if (context_->ready) RemoveLiveFrame(context_->frameCounter);
    context_->ready = false;
    FreeGpuRenderContext(context_.get());
}

GpuStats GpuRenderer::GetStats() const {
    if (!context_) return GpuStats{};
    std::lock_guard<std::mutex> lock(context_->statsMutex);
    return context_->stats;
}

int32_t GpuRenderer::SampleCount() const { return context_ ? context_->samples.load(std::memory_order_relaxed) : 0; }

bool GpuRenderer::FrameReady() const { return context_ && context_->ready.load(); }

}  // namespace owgpu
