// Coarse grid of sky and ground visibility over a deck's near density grid: the CPU
// engine's ambient light term.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/vec_math.h"
#include "engines/records/cloud_params.h"
#include "engines/cloud/density_grid.h"
#include "engines/records/render_settings.h"

namespace olcloud {

struct GiGrid {
    uint8_t valid = 0;
    int32_t nx = 0, ny = 0, nz = 0;  // x and y 2..256, z 4..256
    wh::Vec3 origin;                 // the density grid's origin
    wh::Vec3 cellSize;
    std::vector<float> sky;          // x fastest; 1 = open sky
    std::vector<float> ground;       // x fastest; 0 = no ground seen
};

struct GiSample {
    float sky;
    float ground;
};

// Cell budget of the GI grid for a GI quality choice (0 draft, 1 normal, 2 high).
uint32_t GiCellBudget(int32_t giQuality);

// Builds the visibility grid over `density` (which must be valid) at the settings'
// `giQuality`. Returns false with an error when the density grid is not usable,
// memory runs out or the cancel flag (optional) is set; the GI grid is then left not
// valid.
bool BuildGiGridCpu(const DensityGrid& density, const CloudParams& params, const RenderSettings& settings,
                    const std::atomic<bool>* cancel, GiGrid* out, std::string* error, unsigned threads = 0);

// Trilinear (sky, ground) visibility with clamped edges; (1, 0) from an invalid grid.
GiSample SampleGiGrid(const GiGrid& gi, float x, float y, float z);

}  // namespace olcloud
