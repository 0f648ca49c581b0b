// The entry of every call that works on a prepared frame (the passes and the
// resolves): the failure given a home, GpuMutex held, and the frame checked to be
// one whose Begin succeeded, since a failed Begin can leave records of grids that are
// gone. Host allocation failures come back as a failure out of memory, never as an
// exception.
#pragma once

#include "engines/gpu/gpu_context.h"
#include "engines/gpu/gpu_device.h"

#include <exception>
#include <mutex>
#include <new>
#include <string>

namespace owgpu {

// Runs body(context, failure) under GpuMutex; without a ready frame the failure is
// `notReady` and the body does not run. A failure is the GPU engine's; none is left
// when the body succeeds.
template <class Body>
bool RunOnReadyFrame(GpuRenderContext* context, StageError* failure, const char* notReady, Body body) {
    StageError ignored;
    if (failure == nullptr) failure = &ignored;
    *failure = StageError{};
    bool ok = false;
    if (context == nullptr) {
        failure->text = notReady;
    } else {
        std::lock_guard<std::mutex> lock(GpuMutex());
        if (!context->ready.load() || context->accumulation == nullptr) {
            failure->text = notReady;
        } else {
            try {
                ok = body(*context, *failure);
            } catch (const std::bad_alloc&) {
                failure->outOfMemory = true;
                failure->text = "out of memory";
            } catch (const std::exception& e) {
                failure->text = e.what();
            }
        }
    }
    if (ok) *failure = StageError{};
    else failure->stage = RenderStage::GpuEngine;
    return ok;
}

}  // namespace owgpu
