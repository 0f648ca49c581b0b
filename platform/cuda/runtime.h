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

#if defined(__CUDACC__)
#define OW_LAUNCH(kernel, grid, block, ...) kernel<<<(grid), (block)>>>(__VA_ARGS__)
#elif !defined(WH_CUDA_RUNTIME)
#define OW_LAUNCH(kernel, grid, block, ...) ::cpu::Launch(kernel, (grid), (block), __VA_ARGS__)
#endif
