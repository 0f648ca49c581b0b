// The one marker for functions compiled for both host and device. nvcc sees the
// CUDA qualifiers; g++ builds the same source as plain C++ against the CPU backend.
#pragma once

#if defined(__CUDACC__)
#define WH_HD __host__ __device__
#else
#define WH_HD
#endif
