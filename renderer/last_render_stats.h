// The figures of the last successful GPU render, one process-wide record that Render
// writes and the statistics rollout reads, both on the host's user-interface thread.
#pragma once

#include <cstdint>

struct LastRenderStats {
  unsigned char valid = 0;  // a GPU render has succeeded
  unsigned char gpu = 0;    // it ran on the GPU
  int32_t width = 0;
  int32_t height = 0;
  int32_t samples = 0;
  int32_t gridsBaked = 0;  // the counters and sizes below come from GpuStats
  int32_t gridsReused = 0;
  int32_t boltSegments = 0;
  double ms = 0.0;      // wall time of the GPU part
  double bakeMs = 0.0;  // GpuStats bake time
  int64_t voxels = 0;
  int64_t cachedGridBytes = 0;
};

LastRenderStats& GlobalLastRenderStats();
