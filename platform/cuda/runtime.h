// The one include for kernels and the host code that drives them.
//
// nvcc, and host code of the device build (WH_CUDA_RUNTIME), get the real runtime;
// everything else gets the CPU backend. OW_LAUNCH(kernel, grid, block, args...) is
// kernel<<<grid, block>>>(args...) under nvcc and the CPU launcher otherwise, so a
// launch must sit in a .cu file to reach the device.
#pragma once

#if defined(__CUDACC__) || defined(WH_CUDA_RUNTIME)
#include <cuda_runtime.h>
#else
#include "platform/cuda/cuda_cpu.h"
#endif

namespace wh::cuda {

// Whether this build runs on the CPU backend, whose test controls (launch threads,
// failure injection) exist; a device build has the real runtime only.
#if defined(__CUDACC__) || defined(WH_CUDA_RUNTIME)
inline constexpr bool kCpuBackend = false;
#else
inline constexpr bool kCpuBackend = true;
#endif

// Whether the device holds a fault that sticks (a kernel that crashed): every later
// call then fails until cudaDeviceReset. An error that does not stick is cleared by
// reading it.
inline bool DeviceFaultSticks() {
    (void)cudaGetLastError();
    return cudaPeekAtLastError() != cudaSuccess;
}

}  // namespace wh::cuda

#if defined(__CUDACC__)
#define OW_LAUNCH(kernel, grid, block, ...) kernel<<<(grid), (block)>>>(__VA_ARGS__)
#elif !defined(WH_CUDA_RUNTIME)
#define OW_LAUNCH(kernel, grid, block, ...) ::cpu::Launch(kernel, (grid), (block), __VA_ARGS__)
#endif
