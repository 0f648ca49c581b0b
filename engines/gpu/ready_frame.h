// The entry of every call that works on a prepared frame (the passes and the
// resolves): the error text given a home, GpuMutex held, and the frame checked to be
// one whose Begin succeeded, since a failed Begin can leave records of grids that are
// gone. Host allocation failures come back as an error, never as an exception.
#pragma once

#include "engines/gpu/gpu_context.h"
#include "engines/gpu/gpu_device.h"

#include <exception>
#include <mutex>
#include <new>
#include <string>

namespace owgpu {

// Runs body(context, error) under GpuMutex; without a ready frame the error is
// `notReady` and the body does not run.
template <class Body>
bool RunOnReadyFrame(GpuRenderContext* context, std::string* error, const char* notReady, Body body) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    error->clear();
    if (context == nullptr) {
        *error = notReady;
        return false;
    }
    std::lock_guard<std::mutex> lock(GpuMutex());
    if (!context->ready.load() || context->accumulation == nullptr) {
        *error = notReady;
        return false;
    }
    try {
        return body(*context, error);
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
    } catch (const std::exception& e) {
        *error = e.what();
    }
    return false;
}

}  // namespace owgpu
