/*
 * Computes exact squared Euclidean distances on a voxel grid by running a one-dimensional
 * transform along every x line, then every y line, then every z line. Each pass takes the minimum
 * over the previous pass's values, which yields the full 3D result. The 1D step builds the lower
 * envelope of parabolas (q - p)^2 + f[p] and then reads the envelope back in order. The caller
 * provides scratch arrays: v needs n ints and z needs n + 1 floats.
 */
#include "engines/distance_transform.h"

#include <cstddef>

namespace olshape {

// Computes out[q] = min over p of (q - p)^2 + f[p]. For example, f = {0, F, F, 0} with F large
// gives out = {0, 1, 1, 0}.
void DistanceTransform1D(const float* f, int n, float* out, int* v, float* z) {
    if (n <= 0) return;
    if (n == 1) {
        out[0] = f[0];
        return;
    }
    int k = 0;
    v[0] = 0;
    z[0] = -kFarSquared;
    z[1] = kFarSquared;
    for (int q = 1; q < n; ++q) {
        const float fq = f[q] + static_cast<float>(q) * static_cast<float>(q);
        float s;
        for (;;) {
            const int p = v[k];
            const float fp = f[p] + static_cast<float>(p) * static_cast<float>(p);
            // s is the abscissa where the parabola rooted at q overtakes the one rooted at v[k].
            s = (fq - fp) / static_cast<float>(2 * q - 2 * p);
            // Parabolas are popped while their region starts at or after s, because the new
            // parabola hides them completely.
            if (s > z[k] || k == 0) break;
            --k;
        }
        // With k at 0 the first parabola may still lose everywhere: replace it.
        if (s <= z[k]) {
            v[0] = q;
            z[0] = -kFarSquared;
            z[1] = kFarSquared;
            continue;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = kFarSquared;
    }
    // The second pass walks q and the envelope together. Each position takes the parabola whose
    // interval [z[k], z[k+1]] contains it.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < static_cast<float>(q)) ++k;
        const float d = static_cast<float>(q - v[k]);
        out[q] = d * d + f[v[k]];
    }
}

// Source voxels are those whose flag bits match sourceWhenSet. They enter each line as 0 and are
// never written back. Every other voxel starts from its current grid value and receives the
// minimum.
void SquaredDistanceInPlace(float* grid, const uint8_t* flags, uint8_t bits, bool sourceWhenSet, int nx, int ny,
                            int nz) {
    const int longest = nx > ny ? (nx > nz ? nx : nz) : (ny > nz ? ny : nz);
    std::vector<float> row(static_cast<size_t>(longest));
    std::vector<float> result(static_cast<size_t>(longest));
    std::vector<int> v(static_cast<size_t>(longest));
    // z holds one more boundary than there are parabolas.
    std::vector<float> z(static_cast<size_t>(longest) + 1);

    const size_t sx = 1;
    const size_t sy = static_cast<size_t>(nx);
    const size_t sz = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    auto isSource = [&](size_t i) { return ((flags[i] & bits) != 0) == sourceWhenSet; };

    // One line of n voxels starting at `first`, `stride` apart: copy out, transform, copy back.
    auto line = [&](size_t first, size_t stride, int n) {
        size_t i = first;
        for (int q = 0; q < n; ++q, i += stride) row[q] = isSource(i) ? 0.0f : grid[i];
        DistanceTransform1D(row.data(), n, result.data(), v.data(), z.data());
        i = first;
        for (int q = 0; q < n; ++q, i += stride) {
            if (!isSource(i)) grid[i] = result[q];
        }
    };

    // The passes run in order x, y, z. Each pass reads the result of the one before it.
    for (int zi = 0; zi < nz; ++zi)
        for (int yi = 0; yi < ny; ++yi) line(static_cast<size_t>(yi) * sy + static_cast<size_t>(zi) * sz, sx, nx);
    for (int zi = 0; zi < nz; ++zi)
        for (int xi = 0; xi < nx; ++xi) line(static_cast<size_t>(xi) + static_cast<size_t>(zi) * sz, sy, ny);
    for (int yi = 0; yi < ny; ++yi)
        for (int xi = 0; xi < nx; ++xi) line(static_cast<size_t>(xi) + static_cast<size_t>(yi) * sy, sz, nz);
}

// Returns false and leaves out empty when a dimension is not positive or the mask is shorter than
// the grid. Any nonzero mask byte is a source, because the bits are 0xFF.
bool DistanceTransform3D(const std::vector<uint8_t>& mask, int nx, int ny, int nz, std::vector<float>& out) {
    out.clear();
    if (nx <= 0 || ny <= 0 || nz <= 0) return false;
    const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
    if (mask.size() < count) return false;
    // Non-source voxels start at kFarSquared, so they only take smaller values from a nearby
    // source.
    out.assign(count, kFarSquared);
    for (size_t i = 0; i < count; ++i) {
        if (mask[i] != 0) out[i] = 0.0f;
    }
    SquaredDistanceInPlace(out.data(), mask.data(), 0xFF, true, nx, ny, nz);
    return true;
}

}  // namespace olshape
