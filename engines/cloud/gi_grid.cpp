/*
 * Builds a coarse grid of sky and ground visibility over a density grid, and samples it
 * trilinearly. For each cell centre, BuildGiGridCpu marches nine fixed upward directions and one
 * straight down through the density. Each optical depth becomes a damped transmittance: the
 * weighted upward sum is stored as sky, the downward one as ground. Rows of cells are shared out
 * among threads, and each row writes only its own entries. SampleGiGrid returns (1, 0) unless the
 * build set valid.
 */
#include "engines/cloud/gi_grid.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "common/fork_join.h"
#include "common/vec_math.h"
#include "engines/cloud/cloud_math.h"

namespace olcloud {
namespace {

// One sample direction of the sky gather, of unit length, with its weight in the sky sum.
struct GiDirection {
    wh::Vec3 d;
    float weight;
};

// The zenith, four directions at 50 degrees elevation and four at 15 degrees.
std::vector<GiDirection> GiDirections() {
    const float deg = wh::kPi / 180.0f;
    std::vector<GiDirection> dirs;
    // The weights total 1 (0.3 + 4 × 0.1 + 4 × 0.075), so a cell with clear air in every direction
    // gets sky 1, the same as the fill value.
    dirs.push_back({{0.0f, 0.0f, 1.0f}, 0.3f});
    for (int i = 0; i < 4; ++i) {
        const float az = static_cast<float>(90 * i) * deg, el = 50.0f * deg;
        dirs.push_back({{std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)}, 0.1f});
    }
    for (int i = 0; i < 4; ++i) {
        const float az = static_cast<float>(45 + 90 * i) * deg, el = 15.0f * deg;
        dirs.push_back({{std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)}, 0.075f});
    }
    return dirs;
}

// Optical depth along d over length L: six steps, denser near the start.
float GiOpticalDepth(const DensityGrid& g, const wh::Vec3& p, const wh::Vec3& d, float length, float sigma) {
    float tau = 0.0f, prev = 0.0f;
    for (int i = 1; i <= 6; ++i) {
        // Step ends are u = (i/6)^1.5 of the length: the first step covers about 6.8% of it and
        // the last about 23.9%. Each step samples at its midpoint, and together the steps span
        // exactly the length.
        const float u = std::pow(static_cast<float>(i) / 6.0f, 1.5f) * length;
        const wh::Vec3 s = p + d * ((u + prev) * 0.5f);
        tau += SampleBrickGrid(g, s.x, s.y, s.z) * sigma * (u - prev);
        prev = u;
    }
    return tau;
}

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

void SetError(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
}

int32_t CellCount(float extent, float cell, int32_t lo, int32_t hi) {
    // Cells needed to cover the extent, rounded up and held in [lo, hi]: extent 10 with cell 0.3
    // gives ceil(33.3) = 34.
    const double n = std::ceil(static_cast<double>(extent / cell));
    return static_cast<int32_t>(std::clamp(n, static_cast<double>(lo), static_cast<double>(hi)));
}

}  // namespace

uint32_t GiCellBudget(int32_t giQuality) {
    // Quality 0 or below, and 1, have their own budgets; every higher value gets the largest.
    if (giQuality <= 0) return 120000;
    if (giQuality == 1) return 400000;
    return 1200000;
}

bool BuildGiGridCpu(const DensityGrid& density, const CloudParams& params, const RenderSettings& settings,
                    const std::atomic<bool>* cancel, GiGrid* out, std::string* error, unsigned threads) {
    if (out == nullptr) {
        SetError(error, "no GI grid to fill");
        return false;
    }
    *out = GiGrid{};
    if (!density.valid || density.nx < 1 || density.ny < 1 || density.nz < 1) {
        SetError(error, "the GI grid needs a built density grid");
        return false;
    }
    GiGrid& gi = *out;
    const wh::Vec3 extent{density.bounds[1] - density.bounds[0], density.bounds[3] - density.bounds[2],
                          density.bounds[5] - density.bounds[4]};
    const double volume = static_cast<double>(extent.x) * extent.y * extent.z;
    // The cube edge that spends the budget over the box. For 1000 × 1000 × 500 with 400000 cells,
    // cbrt(1250) ≈ 10.8, giving 93 × 93 × 47 cells. The 0.001 floor keeps a flat box from dividing
    // by zero.
    const float s = std::max(static_cast<float>(std::cbrt(volume / GiCellBudget(settings.giQuality))), 0.001f);
    gi.nx = CellCount(extent.x, s, 2, 256);
    gi.ny = CellCount(extent.y, s, 2, 256);
    gi.nz = CellCount(extent.z, s, 4, 256);
    gi.origin = density.origin;
    // Cell sizes are recomputed per axis so the cells span the extent exactly, even where the
    // clamp changed the count.
    gi.cellSize = {extent.x / static_cast<float>(gi.nx), extent.y / static_cast<float>(gi.ny),
                   extent.z / static_cast<float>(gi.nz)};

    try {
        const size_t count = static_cast<size_t>(gi.nx) * static_cast<size_t>(gi.ny) * static_cast<size_t>(gi.nz);
        // Cells never written keep these values: open sky, no ground.
        gi.sky.assign(count, 1.0f);
        gi.ground.assign(count, 0.0f);
        const std::vector<GiDirection> dirs = GiDirections();
        // NaN-safe floors (as in the density model), so a corrupt deck cannot fill the
        // grid with NaN.
        const float sigma = MaxF(params.extinction, 1e-6f);
        const float thickness = MaxF(params.thickness, 1.0f);
        const float bottom = density.bounds[4];
        const wh::Vec3 down{0.0f, 0.0f, -1.0f};

        const unsigned t = wh::ResolveThreadCount(threads);
        // Rows of cells (one y and z) are handed out one at a time: rows inside the cloud
        // read far more density than rows in clear air.
        const size_t ny = static_cast<size_t>(gi.ny);
        wh::ParallelChunks(ny * static_cast<size_t>(gi.nz), 1, t, [&](size_t row, size_t) {  // GiRowsWorker
            // Once cancel is seen, the remaining rows are skipped; the result is rejected below.
            if (Cancelled(cancel)) return;
            // row = z·ny + y, so row·nx + x below is the x-fastest index of the cell.
            const size_t z = row / ny;
            const auto y = static_cast<int32_t>(row % ny);
            const float pz = gi.origin.z + (static_cast<float>(z) + 0.5f) * gi.cellSize.z;
            const float py = gi.origin.y + (static_cast<float>(y) + 0.5f) * gi.cellSize.y;
            for (int32_t x = 0; x < gi.nx; ++x) {
                const wh::Vec3 p{gi.origin.x + (static_cast<float>(x) + 0.5f) * gi.cellSize.x, py, pz};
                float sky = 0.0f;
                for (const GiDirection& dir : dirs) {
                    // Only the zenith has d.z above 0.9 (sin 50° ≈ 0.77), so it looks 1.6
                    // thicknesses far and the others look 1.2.
                    const float len = thickness * (dir.d.z > 0.9f ? 1.6f : 1.2f);
                    sky += dir.weight * std::exp(-0.35f * GiOpticalDepth(density, p, dir.d, len, sigma));
                }
                // Looks down to the grid's bottom, but at least one cell height and at most 1.2
                // thicknesses. For example, pz − bottom of 30 with thickness 20 gives 24.
                const float downLen = std::min(std::max(gi.cellSize.z, pz - bottom), 1.2f * thickness);
                const size_t i = row * static_cast<size_t>(gi.nx) + static_cast<size_t>(x);
                gi.sky[i] = sky;
                gi.ground[i] = std::exp(-0.35f * GiOpticalDepth(density, p, down, downLen, sigma));
            }
        });
    } catch (const std::bad_alloc&) {
        gi = GiGrid{};
        SetError(error, "out of memory for the GI grid");
        return false;
    } catch (const std::exception& e) {
        gi = GiGrid{};
        SetError(error, e.what());
        return false;
    }
    // A cancel during the rows can leave cells at their defaults, so the grid is not marked valid.
    if (Cancelled(cancel)) {
        SetError(error, "cancelled");
        return false;
    }
    gi.valid = 1;
    return true;
}

GiSample SampleGiGrid(const GiGrid& gi, float x, float y, float z) {
    if (!gi.valid || gi.sky.empty()) return {1.0f, 0.0f};
    const float p[3] = {x, y, z};
    const float o[3] = {gi.origin.x, gi.origin.y, gi.origin.z};
    const float c[3] = {gi.cellSize.x, gi.cellSize.y, gi.cellSize.z};
    const int32_t n[3] = {gi.nx, gi.ny, gi.nz};
    int32_t i0[3], i1[3];
    float f[3];
    for (int a = 0; a < 3; ++a) {
        const float hi = static_cast<float>(n[a] - 1);
        // Cell centres sit at whole values of u. Clamping to [0, n − 1] gives points beyond the
        // outer centres the edge values.
        const float u = wh::ClampNanLow((p[a] - o[a]) / c[a] - 0.5f, 0.0f, hi);
        const float fl = std::floor(u);
        i0[a] = static_cast<int32_t>(fl);
        // At the last centre, both corners are the same cell.
        i1[a] = std::min(i0[a] + 1, n[a] - 1);
        f[a] = u - fl;
    }
    const auto at = [&](int32_t ix, int32_t iy, int32_t iz) {
        return (static_cast<size_t>(iz) * static_cast<size_t>(gi.ny) + static_cast<size_t>(iy)) *
                   static_cast<size_t>(gi.nx) +
               static_cast<size_t>(ix);
    };
    GiSample out{0.0f, 0.0f};
    // Bits 0, 1 and 2 of k choose the upper corner on x, y and z, and the eight weights sum to 1.
    // With a point 2 cells from the origin, u = 1.5, which blends cells 1 and 2 half each.
    for (int k = 0; k < 8; ++k) {
        const int32_t ix = (k & 1) ? i1[0] : i0[0], iy = (k & 2) ? i1[1] : i0[1], iz = (k & 4) ? i1[2] : i0[2];
        const float w = ((k & 1) ? f[0] : 1.0f - f[0]) * ((k & 2) ? f[1] : 1.0f - f[1]) * ((k & 4) ? f[2] : 1.0f - f[2]);
        const size_t i = at(ix, iy, iz);
        out.sky += w * gi.sky[i];
        out.ground += w * gi.ground[i];
    }
    return out;
}

}  // namespace olcloud
