// Exact squared Euclidean distance transforms on voxel grids (lower envelope of
// parabolas, run separably along x, then y, then z; every line of a pass is
// independent, so the lines of each pass run on several threads).
#pragma once

#include <cstdint>
#include <vector>

namespace olshape {

// Values along a line with no source voxel stay at this "infinite" distance.
inline constexpr float kFarSquared = 1e20f;

// out[q] = min over p of (q - p)^2 + f[p], where entries of kFarSquared or more are no
// sources (all of them: out is kFarSquared). Work arrays: v holds n ints, z n + 1
// floats. n <= 0 does nothing.
void DistanceTransform1D(const float* f, int n, float* out, int* v, float* z);

// Squared distance in voxel units from every voxel to the nearest voxel whose mask
// byte is non-zero (x fastest, then y, then z). False, with out emptied, when the
// dimensions are not positive or the mask is smaller than the grid. threads: 0 uses
// the hardware count; every count gives the same values.
bool DistanceTransform3D(const std::vector<uint8_t>& mask, int nx, int ny, int nz, std::vector<float>& out,
                         unsigned threads = 0);

// Both transforms of a mask at once: a voxel whose flag byte has any of `bits` set gets
// its squared distance to the nearest voxel without, every other voxel its squared
// distance to the nearest voxel with (kFarSquared where there is none). Every voxel of
// `grid` is written; its values on entry are not read.
void SignedSquaredDistances(float* grid, const uint8_t* flags, uint8_t bits, int nx, int ny, int nz,
                            unsigned threads = 0);

// The same, stored as signed distances to a surface half a voxel beyond the nearest
// voxel of the other side, for voxels of edge `voxel`: with d the squared distance,
// -(sqrt(d) - 0.5) voxel where a bit is set, (sqrt(d) + 0.5) voxel elsewhere. Returns
// the largest depth inside (at least half a voxel).
float SignedDistances(float* grid, const uint8_t* flags, uint8_t bits, int nx, int ny, int nz, float voxel,
                      unsigned threads = 0);

}  // namespace olshape
