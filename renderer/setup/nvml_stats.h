// Readings of the first NVIDIA card through the NVIDIA Management Library, when the
// driver installed it.
#pragma once

#include <cstdint>

struct NvmlStats {
  bool ok = false;          // the library is ready; readings that failed keep their defaults
  int32_t temperature = 0;  // degrees Celsius
  int32_t gpuLoad = 0;      // percent
  int32_t memoryLoad = 0;   // percent
  int32_t fan = -1;         // percent, -1 when unavailable
  double powerW = 0.0;
  double memUsedGB = 0.0;   // bytes / 2^30
  double memTotalGB = 0.0;
};

// The first call of the process loads the library from the system directory only
// (else from the driver's NVSMI folder, by its full path) and readies device 0; a
// failed first attempt is not retried. Host thread only.
NvmlStats ReadNvmlStats();
