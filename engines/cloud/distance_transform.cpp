#include "engines/cloud/distance_transform.h"

#include <cstddef>

namespace olshape {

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
            s = (fq - fp) / static_cast<float>(2 * q - 2 * p);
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
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < static_cast<float>(q)) ++k;
        const float d = static_cast<float>(q - v[k]);
        out[q] = d * d + f[v[k]];
    }
}

namespace {

// Lines are transformed in blocks of this many neighbours along x, so the strided y
// and z passes still read whole cache lines.
constexpr int kBlock = 16;

struct LineRunner {
    float* grid;
    const uint8_t* flags;
    uint8_t bits;
    bool sourceWhenSet;
    std::vector<float> tile, result, z;
    std::vector<int> v;

    bool IsSource(size_t i) const { return ((flags[i] & bits) != 0) == sourceWhenSet; }

    // Lines first + i (i < count), each of n voxels `stride` apart: copy out, transform,
    // copy back. A line with nothing to write, or nothing but "infinite" values, keeps
    // its values as they are, which is what the transform would give.
    void Run(size_t first, int count, size_t stride, int n) {
        const size_t len = static_cast<size_t>(n);
        for (int b0 = 0; b0 < count; b0 += kBlock) {
            const int width = count - b0 < kBlock ? count - b0 : kBlock;
            bool targets[kBlock] = {};
            bool finite[kBlock] = {};
            size_t base = first + static_cast<size_t>(b0);
            for (size_t q = 0; q < len; ++q, base += stride) {
                for (int i = 0; i < width; ++i) {
                    const size_t at = base + static_cast<size_t>(i);
                    const bool source = IsSource(at);
                    const float value = source ? 0.0f : grid[at];
                    tile[static_cast<size_t>(i) * len + q] = value;
                    targets[i] = targets[i] || !source;
                    finite[i] = finite[i] || value < kFarSquared;
                }
            }
            bool work[kBlock];
            for (int i = 0; i < width; ++i) {
                work[i] = targets[i] && finite[i];
                if (work[i]) {
                    const size_t row = static_cast<size_t>(i) * len;
                    DistanceTransform1D(tile.data() + row, n, result.data() + row, v.data(), z.data());
                }
            }
            base = first + static_cast<size_t>(b0);
            for (size_t q = 0; q < len; ++q, base += stride) {
                for (int i = 0; i < width; ++i) {
                    const size_t at = base + static_cast<size_t>(i);
                    if (work[i] && !IsSource(at)) grid[at] = result[static_cast<size_t>(i) * len + q];
                }
            }
        }
    }
};

}  // namespace

void SquaredDistanceInPlace(float* grid, const uint8_t* flags, uint8_t bits, bool sourceWhenSet, int nx, int ny,
                            int nz) {
    const int longest = nx > ny ? (nx > nz ? nx : nz) : (ny > nz ? ny : nz);
    const size_t len = static_cast<size_t>(longest);
    LineRunner lines{grid, flags, bits, sourceWhenSet, std::vector<float>(len * kBlock),
                     std::vector<float>(len * kBlock), std::vector<float>(len + 1), std::vector<int>(len)};

    const size_t sy = static_cast<size_t>(nx);
    const size_t sz = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    for (int zi = 0; zi < nz; ++zi)
        for (int yi = 0; yi < ny; ++yi) lines.Run(static_cast<size_t>(yi) * sy + static_cast<size_t>(zi) * sz, 1, 1, nx);
    for (int zi = 0; zi < nz; ++zi) lines.Run(static_cast<size_t>(zi) * sz, nx, sy, ny);
    for (int yi = 0; yi < ny; ++yi) lines.Run(static_cast<size_t>(yi) * sy, nx, sz, nz);
}

bool DistanceTransform3D(const std::vector<uint8_t>& mask, int nx, int ny, int nz, std::vector<float>& out) {
    out.clear();
    if (nx <= 0 || ny <= 0 || nz <= 0) return false;
    const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
    if (mask.size() < count) return false;
    out.assign(count, kFarSquared);
    for (size_t i = 0; i < count; ++i) {
        if (mask[i] != 0) out[i] = 0.0f;
    }
    SquaredDistanceInPlace(out.data(), mask.data(), 0xFF, true, nx, ny, nz);
    return true;
}

}  // namespace olshape
