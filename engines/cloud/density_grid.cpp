/*
 * Bakes the cloud density model into a bricked 8-bit grid and samples it back. SizeDensityGrid
 * picks voxel counts from the finest noise size, the quality and the voxel budget.
 * BuildDensityGrid calls it, zero-fills the bricks and fills them one row of bricks at a time
 * across threads. It then records the bounds and, when asked, calls BuildOccupancyMask. The mask
 * reads the baked grid through SampleBrickGrid, which interpolates trilinearly between voxel
 * centres and gives 0 outside.
 */
#include "engines/cloud/density_grid.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "common/fork_join.h"
#include "engines/cloud/cloud_density.h"

namespace olcloud {
namespace {

// Below this many voxels the fill runs on the calling thread.
constexpr size_t kFillSerialBelow = 4096;
// A cell is occupied when any of its samples reaches this density.
constexpr float kOccupiedDensity = 0.003f;

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

void SetError(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
}

// Splits the index with x fastest, then y, then z, and samples at the voxel centre. For nx 10 and
// ny 4, index 57 gives x 7, y 1 and z 1.
void FillGridVoxel(const CloudParams& params, DensityGrid& g, size_t index) {
    const size_t nx = static_cast<size_t>(g.nx), nxy = nx * static_cast<size_t>(g.ny);
    const auto x = static_cast<int32_t>(index % nx);
    const auto y = static_cast<int32_t>((index / nx) % static_cast<size_t>(g.ny));
    const auto z = static_cast<int32_t>(index / nxy);
    const float px = g.origin.x + (static_cast<float>(x) + 0.5f) * g.voxel.x;
    const float py = g.origin.y + (static_cast<float>(y) + 0.5f) * g.voxel.y;
    const float pz = g.origin.z + (static_cast<float>(z) + 0.5f) * g.voxel.z;
    const float d = SampleCloudDensity(px, py, pz, params, g.minVoxel);
    const size_t offset = BrickByteOffset(g, x, y, z);
    g.voxels[offset] = QuantiseDensity(d, g.densityScale);
    g.voxels[offset + 1] = 255;
}

// Fills one row of bricks (all x, the 8 y and 8 z of brick row `row`): rows are handed
// out one at a time, so workers that draw rows inside the cloud layer (far costlier than
// the air above it) take fewer, and no two workers write into one brick.
void GridFillWorker(const CloudParams& params, DensityGrid& g, size_t row, const std::atomic<bool>* cancel) {
    if (Cancelled(cancel)) return;
    // Row numbers run over bricksY x bricksZ with y fastest, matching the row count
    // BuildDensityGrid hands out.
    const auto by = static_cast<int32_t>(row % static_cast<size_t>(g.bricksY));
    const auto bz = static_cast<int32_t>(row / static_cast<size_t>(g.bricksY));
    const size_t nx = static_cast<size_t>(g.nx), nxy = nx * static_cast<size_t>(g.ny);
    for (int32_t z = bz * kBrickEdge; z < std::min(g.nz, (bz + 1) * kBrickEdge); ++z)
        for (int32_t y = by * kBrickEdge; y < std::min(g.ny, (by + 1) * kBrickEdge); ++y) {
            const size_t first = static_cast<size_t>(z) * nxy + static_cast<size_t>(y) * nx;
            for (size_t i = first; i < first + nx; ++i) FillGridVoxel(params, g, i);
        }
}

bool CellHasDensity(const DensityGrid& g, int32_t cx, int32_t cy, int32_t cz) {
    // 5 x 5 x 5 voxel centres at offsets 0, 2, 4, 6 and 8 from the cell's first voxel;
    // the last row reaches into the next cell so that blends across the border count.
    for (int k = 0; k <= 8; k += 2) {
        const float pz = g.origin.z + (static_cast<float>(cz * kBrickEdge + k) + 0.5f) * g.voxel.z;
        for (int j = 0; j <= 8; j += 2) {
            const float py = g.origin.y + (static_cast<float>(cy * kBrickEdge + j) + 0.5f) * g.voxel.y;
            for (int i = 0; i <= 8; i += 2) {
                const float px = g.origin.x + (static_cast<float>(cx * kBrickEdge + i) + 0.5f) * g.voxel.x;
                // Reads the baked grid, not the model, so the test sees quantised, interpolated
                // values. Samples beyond the grid's far faces read 0.
                if (SampleBrickGrid(g, px, py, pz) > kOccupiedDensity) return true;
            }
        }
    }
    return false;
}

}  // namespace

void BuildOccupancyMask(DensityGrid& g, unsigned threads) {
    threads = wh::ResolveThreadCount(threads);
    g.cellsX = g.bricksX;
    g.cellsY = g.bricksY;
    g.cellsZ = g.bricksZ;
    g.cellSize = g.voxel * static_cast<float>(kBrickEdge);
    g.minCellSize = std::min({g.cellSize.x, g.cellSize.y, g.cellSize.z});
    const size_t cx = static_cast<size_t>(g.cellsX), cy = static_cast<size_t>(g.cellsY);
    const size_t cz = static_cast<size_t>(g.cellsZ);
    // Marks are kept apart from the occupancy so the dilation reads only undilated marks. Dilating
    // in place would let marks spread further along the scan.
    std::vector<uint8_t> marks(cx * cy * cz, 0);
    // Rows of cells (one y and z) are handed out one at a time: cells in the cloud stop at
    // their first dense sample, empty ones test all 125.
    wh::ParallelChunks(cy * cz, 1, threads, [&](size_t row, size_t) {  // OccupancyWorker
        const size_t y = row % cy, z = row / cy;
        for (size_t x = 0; x < cx; ++x)
            marks[row * cx + x] =
                CellHasDensity(g, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)) ? 1 : 0;
    });
    // 3 x 3 x 3 dilation: a ray entering an empty cell next to cloud must not skip it.
    g.occupancy.assign(marks.size(), 0);
    wh::ParallelChunks(cy * cz, 1, threads, [&](size_t row, size_t) {
        const size_t y = row % cy, z = row / cy;
        for (size_t x = 0; x < cx; ++x) {
            uint8_t any = 0;
            // The neighbourhood is clipped at the edges. A lone mark at (5, 5, 5) sets the 27
            // cells from 4 to 6 on each axis.
            for (size_t zz = z > 0 ? z - 1 : 0; zz <= std::min(z + 1, cz - 1) && !any; ++zz)
                for (size_t yy = y > 0 ? y - 1 : 0; yy <= std::min(y + 1, cy - 1) && !any; ++yy)
                    for (size_t xx = x > 0 ? x - 1 : 0; xx <= std::min(x + 1, cx - 1); ++xx)
                        if (marks[(zz * cy + yy) * cx + xx]) {
                            any = 1;
                            break;
                        }
            g.occupancy[row * cx + x] = any;
        }
    });
}

namespace {

float CornerDensity(const DensityGrid& g, int32_t x, int32_t y, int32_t z) {
    if (x < 0 || y < 0 || z < 0 || x >= g.nx || y >= g.ny || z >= g.nz) return 0.0f;
    return static_cast<float>(g.voxels[BrickByteOffset(g, x, y, z)]);
}

}  // namespace

uint8_t QuantiseDensity(float density, float scale) {
    // For density 0.5 and scale 1, 0.5 x 255 + 0.5 is 128, floored to 128. A density at or above
    // the scale saturates at 255.
    return static_cast<uint8_t>(std::floor(wh::ClampNanLow(density / scale, 0.0f, 1.0f) * 255.0f + 0.5f));
}

float GridDetailSize(const CloudParams& params) {
    // MaxF and MinF take a NaN field as its floor, as the density model does, so a
    // corrupt deck still gets a grid of sane size.
    const float size = MaxF(params.noiseScale, 1.0f);
    // Each octave shrinks the feature by 2.02, so noiseScale 40 with 4 octaves gives 40 / 2.02^3,
    // about 4.85 m.
    float ds = params.octaves < 2 ? size : size / std::pow(2.02f, static_cast<float>(params.octaves - 1));
    // With erosionScale 0.05 and size 40, erosion gives 2 m, which is finer than 4.85 m and wins.
    if (params.erosion > 0.0f && params.erosionDetail > 0.0f) ds = MinF(ds, MaxF(params.erosionScale, 0.01f) * size);
    return ds;
}

bool SizeDensityGrid(const CloudParams& params, const GridBox& box, float quality, uint64_t voxelBudget,
                     DensityGrid* out, bool* reduced, std::string* error) {
    if (out == nullptr) {
        SetError(error, "no density grid to fill");
        return false;
    }
    if (!wh::IsFinite(box.min) || !wh::IsFinite(box.max)) {
        SetError(error, "the density grid box is not finite");
        return false;
    }
    const wh::Vec3 extent = box.max - box.min;
    // The negated test also refuses NaN. The extent of a finite box can still overflow to
    // infinity, hence the second check.
    if (!(extent.x > 0.0f && extent.y > 0.0f && extent.z > 0.0f) || !wh::IsFinite(extent)) {
        SetError(error, "the density grid box is empty or inverted");
        return false;
    }

    const float ds = GridDetailSize(params);
    const float q = quality > 1.0f ? quality : 1.0f;
    // A ds of 4 and quality 2 give a 2 m edge, so a 1000 m extent needs 500 voxels. The edge is
    // never under 0.25 m.
    const float edge = MaxF(MaxF(ds, 1.0f) / q, 0.25f);

    int32_t n[3];
    for (int a = 0; a < 3; ++a) {
        const double cells = std::ceil(static_cast<double>(extent[a] / edge));
        n[a] = static_cast<int32_t>(std::clamp(cells, static_cast<double>(kGridMinCount), static_cast<double>(kGridMaxCount)));
    }
    bool shrunk = false;
    const double product = static_cast<double>(n[0]) * static_cast<double>(n[1]) * static_cast<double>(n[2]);
    if (product > static_cast<double>(voxelBudget)) {
        // One shared cube-root factor keeps the proportions. For example, 500 x 500 x 100 against
        // a budget of 3,125,000 scales by about 0.5, giving roughly 250 x 250 x 50 after
        // truncation, with each count floored at 2.
        const double k = std::cbrt(static_cast<double>(voxelBudget) / product);
        for (int32_t& c : n) c = std::max(static_cast<int32_t>(static_cast<double>(c) * k), kGridMinCount);
        shrunk = true;
    }

    out->nx = n[0];
    out->ny = n[1];
    out->nz = n[2];
    out->origin = box.min;
    out->voxel = {extent.x / static_cast<float>(n[0]), extent.y / static_cast<float>(n[1]),
                  extent.z / static_cast<float>(n[2])};
    // Brick counts round up. For example, 50 voxels need 7 bricks, whose last 6 voxel slots are
    // never written and stay 0.
    out->bricksX = (n[0] + 7) / 8;
    out->bricksY = (n[1] + 7) / 8;
    out->bricksZ = (n[2] + 7) / 8;
    out->densityScale = MaxF(params.density, 1.0f);
    out->minVoxel = std::min({out->voxel.x, out->voxel.y, out->voxel.z});
    if (reduced != nullptr) *reduced = shrunk;
    return true;
}

bool BuildDensityGrid(const CloudParams& params, const GridBox& box, float quality, uint64_t voxelBudget,
                      bool occupancy, const std::atomic<bool>* cancel, DensityGrid* out, std::string* error,
                      unsigned threads, bool* outOfMemory) {
    if (out == nullptr) {
        SetError(error, "no density grid to fill");
        return false;
    }
    *out = DensityGrid{};
    DensityGrid& g = *out;
    if (!SizeDensityGrid(params, box, quality, voxelBudget, &g, nullptr, error)) return false;
    try {
        const size_t bricks = static_cast<size_t>(g.bricksX) * static_cast<size_t>(g.bricksY) *
                              static_cast<size_t>(g.bricksZ);
        g.voxels.assign(bricks * kBrickBytes, 0);

        const unsigned t = wh::ResolveThreadCount(threads);
        const size_t count = static_cast<size_t>(g.nx) * static_cast<size_t>(g.ny) * static_cast<size_t>(g.nz);
        const size_t rows = static_cast<size_t>(g.bricksY) * static_cast<size_t>(g.bricksZ);
        // There is one work item per brick row, and grids under 4096 voxels run on one thread.
        wh::ParallelChunks(rows, 1, count < kFillSerialBelow ? 1 : t,
                           [&](size_t row, size_t) { GridFillWorker(params, g, row, cancel); });
        // Workers stop only at the start of a row, so cancellation is checked after the fill
        // returns. A partly filled grid is then reported as a failure.
        if (Cancelled(cancel)) {
            SetError(error, "cancelled");
            return false;
        }
        g.bounds[0] = g.origin.x;
        g.bounds[1] = g.origin.x + static_cast<float>(g.nx) * g.voxel.x;
        g.bounds[2] = g.origin.y;
        g.bounds[3] = g.origin.y + static_cast<float>(g.ny) * g.voxel.y;
        g.bounds[4] = g.origin.z;
        g.bounds[5] = g.origin.z + static_cast<float>(g.nz) * g.voxel.z;

        if (occupancy) BuildOccupancyMask(g, t);
    } catch (const std::bad_alloc&) {
        g.voxels = {};
        g.occupancy = {};
        SetError(error, "out of memory for the density grid");
        if (outOfMemory != nullptr) *outOfMemory = true;
        return false;
    } catch (const std::exception& e) {
        g.voxels = {};
        g.occupancy = {};
        SetError(error, e.what());
        return false;
    }
    g.valid = 1;
    return true;
}

float SampleBrickGrid(const DensityGrid& g, float x, float y, float z) {
    if (g.voxels.empty()) return 0.0f;
    // The half-voxel shift puts integer coordinates on voxel centres, so u equal to 3 reads voxel
    // 3 alone.
    const float ux = (x - g.origin.x) / g.voxel.x - 0.5f;
    const float uy = (y - g.origin.y) / g.voxel.y - 0.5f;
    const float uz = (z - g.origin.z) / g.voxel.z - 0.5f;
    const float fx0 = std::floor(ux), fy0 = std::floor(uy), fz0 = std::floor(uz);
    // Compared as floats first so that NaN and huge values never reach an int.
    if (!(fx0 >= -1.0f && fx0 < static_cast<float>(g.nx) && fy0 >= -1.0f && fy0 < static_cast<float>(g.ny) &&
          fz0 >= -1.0f && fz0 < static_cast<float>(g.nz)))
        return 0.0f;
    // fx0 may be -1 or n - 1, and the side of the blend that lies outside reads 0 through
    // CornerDensity. Density therefore fades to 0 half a voxel past each face.
    const auto ix = static_cast<int32_t>(fx0), iy = static_cast<int32_t>(fy0), iz = static_cast<int32_t>(fz0);
    const float fx = ux - fx0, fy = uy - fy0, fz = uz - fz0;

    float c[8];
    // All eight corners share a brick when every index is in range and none has low bits 7.
    const bool oneBrick = ix >= 0 && iy >= 0 && iz >= 0 && ix + 1 < g.nx && iy + 1 < g.ny && iz + 1 < g.nz &&
                          (ix & 7) != 7 && (iy & 7) != 7 && (iz & 7) != 7;
    if (oneBrick) {
        const uint8_t* b = g.voxels.data() + BrickByteOffset(g, ix, iy, iz);
        // Each voxel takes 2 bytes, so the +x, +y and +z neighbours lie 2, 16 and 128 bytes on.
        // Corner k keeps the slow path's bit order: x in bit 0, y in bit 1 and z in bit 2.
        c[0] = b[0];
        c[1] = b[2];
        c[2] = b[16];
        c[3] = b[18];
        c[4] = b[128];
        c[5] = b[130];
        c[6] = b[144];
        c[7] = b[146];
    } else {
        for (int k = 0; k < 8; ++k) c[k] = CornerDensity(g, ix + (k & 1), iy + ((k >> 1) & 1), iz + ((k >> 2) & 1));
    }
    const float x00 = c[0] + (c[1] - c[0]) * fx, x10 = c[2] + (c[3] - c[2]) * fx;
    const float x01 = c[4] + (c[5] - c[4]) * fx, x11 = c[6] + (c[7] - c[6]) * fx;
    const float y0 = x00 + (x10 - x00) * fy, y1 = x01 + (x11 - x01) * fy;
    // Lerps along x, then y, then z, and undoes the quantising. For example, byte 128 with scale 2
    // gives about 1.004.
    return (y0 + (y1 - y0) * fz) * (1.0f / 255.0f) * g.densityScale;
}

}  // namespace olcloud
