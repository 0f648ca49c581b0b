// Exact squared Euclidean distance transforms on voxel grids (lower envelope of
// parabolas, run separably along x, then y, then z).
#pragma once

#include <cstdint>
#include <vector>

namespace olshape {

// Values along a line with no source voxel stay at this "infinite" distance.
inline constexpr float kFarSquared = 1e20f;

// out[q] = min over p of (q - p)^2 + f[p]. Work arrays: v holds n ints, z n + 1 floats.
// n = 1 copies f; n <= 0 does nothing.
void DistanceTransform1D(const float* f, int n, float* out, int* v, float* z);

// Squared distance in voxel units from every voxel to the nearest voxel whose mask
// byte is non-zero (x fastest, then y, then z). False, with out emptied, when the
// dimensions are not positive or the mask is smaller than the grid.
bool DistanceTransform3D(const std::vector<uint8_t>& mask, int nx, int ny, int nz, std::vector<float>& out);

// The same transform in place: voxels whose flag byte has any of `bits` set (or none
// of them, when sourceWhenSet is false) are the sources; they read as 0 and are never
// written, so their slots may hold anything. Every other voxel must start at
// kFarSquared (or a smaller bound) and ends at its squared distance.
void SquaredDistanceInPlace(float* grid, const uint8_t* flags, uint8_t bits, bool sourceWhenSet, int nx, int ny,
                            int nz);

}  // namespace olshape
