#include "engines/cloud/distance_transform.h"

#include "common/fork_join.h"

#include <algorithm>
#include <atomic>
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

// Lines of the y and z passes are transformed in blocks of this many neighbours along
// x, so the strided passes still read whole cache lines.
constexpr int kBlock = 16;

// Which voxels get a distance: those outside the mask (to the nearest voxel in it), and
// with `signedField` also those inside (to the nearest voxel outside).
struct Sides {
    const uint8_t* flags;
    uint8_t bits;
    bool signedField;

    bool Inside(size_t i) const { return (flags[i] & bits) != 0; }
};

// The x pass reads only the mask: along a line the squared distance to the nearest
// voxel of the other side is the square of the nearest one found sweeping forward and
// backward, which is what the parabola envelope gives on a line of zeros and "infinite"
// values (every intersection is then a half-integer, exact in floats).
void SweepLine(float* line, const Sides& sides, size_t first, int n) {
    const auto len = static_cast<size_t>(n);
    for (int side = 0; side < 2; ++side) {
        const bool targetInside = side == 1;
        if (targetInside && !sides.signedField) {
            for (size_t q = 0; q < len; ++q)
                if (sides.Inside(first + q)) line[q] = 0.0f;
            continue;
        }
        // Distance (in voxels) to the nearest source so far; -1: none yet.
        long last = -1;
        for (size_t q = 0; q < len; ++q) {
            if (sides.Inside(first + q) != targetInside) {
                last = static_cast<long>(q);
                if (!targetInside) line[q] = 0.0f;
                continue;
            }
            line[q] = last < 0 ? kFarSquared : static_cast<float>((q - static_cast<size_t>(last)) * (q - static_cast<size_t>(last)));
        }
        last = -1;
        for (size_t q = len; q-- > 0;) {
            if (sides.Inside(first + q) != targetInside) {
                last = static_cast<long>(q);
                continue;
            }
            if (last < 0) continue;
            const auto d = static_cast<size_t>(last) - q;
            line[q] = std::min(line[q], static_cast<float>(d * d));
        }
    }
}

// One worker's buffers for the y and z passes.
struct LineRunner {
    float* grid;
    Sides sides;
    std::vector<float> tile, f, result, z;
    std::vector<int> v;
    std::vector<uint8_t> inside;

    LineRunner(float* g, const Sides& s, size_t longest)
        : grid(g), sides(s), tile(longest * kBlock), f(longest), result(longest), z(longest + 1), v(longest),
          inside(longest * kBlock) {}

    // One side of one gathered line: the voxels whose inside flag is `target` get their
    // transform (sources read as 0), when the side has such voxels and the line has a
    // finite value for it; otherwise they keep their values, which is what the
    // transform would give.
    void Side(float* values, const uint8_t* in, int n, size_t targets, uint8_t target) {
        const auto len = static_cast<size_t>(n);
        if (targets == 0) return;
        const float* source = values;
        if (targets != len) {
            for (size_t q = 0; q < len; ++q) f[q] = in[q] == target ? values[q] : 0.0f;
            source = f.data();
        } else if (!std::any_of(values, values + len, [](float x) { return x < kFarSquared; })) {
            return;
        }
        DistanceTransform1D(source, n, result.data(), v.data(), z.data());
        if (targets == len) {
            std::copy(result.begin(), result.begin() + n, values);
            return;
        }
        for (size_t q = 0; q < len; ++q)
            if (in[q] == target) values[q] = result[q];
    }

    // Lines first + i (i < count), each of n voxels `stride` apart: gathered once, each
    // side transformed, written back.
    void Run(size_t first, int count, size_t stride, int n) {
        const auto len = static_cast<size_t>(n);
        for (int b0 = 0; b0 < count; b0 += kBlock) {
            const int width = std::min(count - b0, kBlock);
            size_t insideCount[kBlock] = {};
            size_t base = first + static_cast<size_t>(b0);
            for (size_t q = 0; q < len; ++q, base += stride) {
                for (int i = 0; i < width; ++i) {
                    const size_t at = base + static_cast<size_t>(i);
                    const uint8_t in = sides.Inside(at) ? 1 : 0;
                    tile[static_cast<size_t>(i) * len + q] = grid[at];
                    inside[static_cast<size_t>(i) * len + q] = in;
                    insideCount[i] += in;
                }
            }
            for (int i = 0; i < width; ++i) {
                float* values = tile.data() + static_cast<size_t>(i) * len;
                const uint8_t* in = inside.data() + static_cast<size_t>(i) * len;
                Side(values, in, n, len - insideCount[i], 0);
                if (sides.signedField) Side(values, in, n, insideCount[i], 1);
            }
            base = first + static_cast<size_t>(b0);
            for (size_t q = 0; q < len; ++q, base += stride)
                for (int i = 0; i < width; ++i) grid[base + static_cast<size_t>(i)] = tile[static_cast<size_t>(i) * len + q];
        }
    }
};

// Runs job(runner, k) for k in [0, count) on `threads` workers, each with its own
// line buffers.
template <class Job>
void ForEachLineGroup(size_t count, unsigned threads, float* grid, const Sides& sides, size_t longest, const Job& job) {
    const auto workers = static_cast<unsigned>(std::min<size_t>(wh::ResolveThreadCount(threads), count));
    std::atomic<size_t> next{0};
    wh::RunWorkers(workers, [&](unsigned) {
        LineRunner runner(grid, sides, longest);
        for (size_t k = next.fetch_add(1, std::memory_order_relaxed); k < count;
             k = next.fetch_add(1, std::memory_order_relaxed))
            job(runner, k);
    });
}

void Transform(float* grid, const Sides& sides, int nx, int ny, int nz, unsigned threads) {
    const size_t longest = static_cast<size_t>(std::max({nx, ny, nz}));
    const size_t sy = static_cast<size_t>(nx);
    const size_t sz = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    // x: every line from the mask alone, a slab of lines (one z) per job.
    wh::ParallelChunks(static_cast<size_t>(nz), 1, threads, [&](size_t zi, size_t) {
        for (int yi = 0; yi < ny; ++yi) {
            const size_t first = static_cast<size_t>(yi) * sy + zi * sz;
            SweepLine(grid + first, sides, first, nx);
        }
    });
    // y: the lines of one z slab per job; z: the lines of one y row per job.
    ForEachLineGroup(static_cast<size_t>(nz), threads, grid, sides, longest,
                     [&](LineRunner& r, size_t zi) { r.Run(zi * sz, nx, sy, ny); });
    ForEachLineGroup(static_cast<size_t>(ny), threads, grid, sides, longest,
                     [&](LineRunner& r, size_t yi) { r.Run(yi * sy, nx, sz, nz); });
}

}  // namespace

void SignedSquaredDistances(float* grid, const uint8_t* flags, uint8_t bits, int nx, int ny, int nz,
                            unsigned threads) {
    if (nx <= 0 || ny <= 0 || nz <= 0) return;
    Transform(grid, Sides{flags, bits, true}, nx, ny, nz, threads);
}

bool DistanceTransform3D(const std::vector<uint8_t>& mask, int nx, int ny, int nz, std::vector<float>& out,
                         unsigned threads) {
    out.clear();
    if (nx <= 0 || ny <= 0 || nz <= 0) return false;
    const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
    if (mask.size() < count) return false;
    out.resize(count);
    Transform(out.data(), Sides{mask.data(), 0xFF, false}, nx, ny, nz, threads);
    return true;
}

}  // namespace olshape
