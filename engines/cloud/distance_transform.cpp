#include "engines/cloud/distance_transform.h"

#include "common/fork_join.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

namespace olshape {

void DistanceTransform1D(const float* f, int n, float* out, int* v, float* z) {
    if (n <= 0) return;
    // The lower envelope of the finite entries' parabolas: an "infinite" one never wins
    // where a finite one exists, and lines are often mostly "infinite".
    int k = -1;
    for (int q = 0; q < n; ++q) {
        if (!(f[q] < kFarSquared)) continue;
        if (k < 0) {
            k = 0;
            v[0] = q;
            z[0] = -kFarSquared;
            z[1] = kFarSquared;
            continue;
        }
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
    if (k < 0) {
        std::fill(out, out + n, kFarSquared);
        return;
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
// values (every intersection is then a half-integer, exact in floats). Both sides are
// swept at once: each sweep keeps the last voxel seen of either side.
void SweepLine(float* line, const Sides& sides, size_t first, int n) {
    const auto len = static_cast<size_t>(n);
    auto squared = [](size_t d) { return static_cast<float>(d * d); };
    // Voxels without a distance of their own (the inside of an unsigned field) read 0.
    const float insideNone = sides.signedField ? kFarSquared : 0.0f;
    size_t lastIn = 0, lastOut = 0;
    bool seenIn = false, seenOut = false;
    for (size_t q = 0; q < len; ++q) {
        if (sides.Inside(first + q)) {
            line[q] = !sides.signedField ? 0.0f : seenOut ? squared(q - lastOut) : insideNone;
            lastIn = q;
            seenIn = true;
        } else {
            line[q] = seenIn ? squared(q - lastIn) : kFarSquared;
            lastOut = q;
            seenOut = true;
        }
    }
    seenIn = seenOut = false;
    for (size_t q = len; q-- > 0;) {
        if (sides.Inside(first + q)) {
            if (seenOut && sides.signedField) line[q] = std::min(line[q], squared(lastOut - q));
            lastIn = q;
            seenIn = true;
        } else {
            if (seenIn) line[q] = std::min(line[q], squared(lastIn - q));
            lastOut = q;
            seenOut = true;
        }
    }
}

// What the last pass writes: squared distances, or (with a voxel edge) signed
// distances as SignedDistances gives them, tracking the deepest inside voxel.
struct Finish {
    float voxel = 0.0f;  // 0: squared distances
    float deepest = 0.0f;

    float Store(float squared, bool inside) {
        const float d = std::sqrt(squared);
        const float v = inside ? -(d - 0.5f) * voxel : (d + 0.5f) * voxel;
        deepest = inside && deepest < -v ? -v : deepest;
        return v;
    }
};

// One worker's buffers for the y and z passes.
struct LineRunner {
    float* grid;
    Sides sides;
    Finish finish;
    std::vector<float> tile, f, result, z;
    std::vector<int> v;
    std::vector<uint8_t> inside;

    LineRunner(float* g, const Sides& s, size_t longest, const Finish& fin)
        : grid(g), sides(s), finish(fin), tile(longest * kBlock), f(longest), result(longest), z(longest + 1),
          v(longest), inside(longest * kBlock) {}

    // One side of one gathered line: the voxels whose inside flag is `target` get their
    // transform, when the side has such voxels and the line has a finite value for
    // them; otherwise they keep their values, which is what the transform would give.
    // On a line holding both sides, each run of target voxels is transformed on its own
    // with its neighbours of the other side as sources at 0: no voxel beyond them can
    // be nearer, so the runs of both sides together cost one transform of the line.
    void Side(float* values, const uint8_t* in, int n, size_t targets, uint8_t target) {
        const auto len = static_cast<size_t>(n);
        if (targets == 0) return;
        if (targets == len) {
            if (!std::any_of(values, values + len, [](float x) { return x < kFarSquared; })) return;
            DistanceTransform1D(values, n, result.data(), v.data(), z.data());
            std::copy(result.begin(), result.begin() + n, values);
            return;
        }
        for (size_t a = 0; a < len;) {
            if (in[a] != target) {
                ++a;
                continue;
            }
            size_t b = a;
            while (b + 1 < len && in[b + 1] == target) ++b;
            const size_t lo = a > 0 ? a - 1 : a, hi = b + 1 < len ? b + 1 : b;
            for (size_t q = lo; q <= hi; ++q) f[q - lo] = in[q] == target ? values[q] : 0.0f;
            DistanceTransform1D(f.data(), static_cast<int>(hi - lo + 1), result.data(), v.data(), z.data());
            std::copy(result.begin() + static_cast<std::ptrdiff_t>(a - lo),
                      result.begin() + static_cast<std::ptrdiff_t>(b - lo + 1), values + a);
            a = b + 1;
        }
    }

    // Lines first + i (i < count), each of n voxels `stride` apart: gathered once, each
    // side transformed, written back (finished, when `last`).
    void Run(size_t first, int count, size_t stride, int n, bool last) {
        const auto len = static_cast<size_t>(n);
        // Locals, so the loops below need not reload them after every byte they store.
        float* const out = grid;
        float* const lines = tile.data();
        uint8_t* const sidesOf = inside.data();
        const uint8_t* const flags = sides.flags;
        const uint8_t bits = sides.bits;
        for (int b0 = 0; b0 < count; b0 += kBlock) {
            const int width = std::min(count - b0, kBlock);
            size_t insideCount[kBlock] = {};
            size_t base = first + static_cast<size_t>(b0);
            for (size_t q = 0; q < len; ++q, base += stride) {
                for (int i = 0; i < width; ++i) {
                    const size_t at = base + static_cast<size_t>(i);
                    const uint8_t in = (flags[at] & bits) != 0 ? 1 : 0;
                    lines[static_cast<size_t>(i) * len + q] = out[at];
                    sidesOf[static_cast<size_t>(i) * len + q] = in;
                    insideCount[i] += in;
                }
            }
            for (int i = 0; i < width; ++i) {
                float* values = lines + static_cast<size_t>(i) * len;
                const uint8_t* in = sidesOf + static_cast<size_t>(i) * len;
                Side(values, in, n, len - insideCount[i], 0);
                if (sides.signedField) Side(values, in, n, insideCount[i], 1);
            }
            base = first + static_cast<size_t>(b0);
            if (last && finish.voxel > 0.0f) {
                Finish fin = finish;
                for (size_t q = 0; q < len; ++q, base += stride)
                    for (int i = 0; i < width; ++i) {
                        const size_t at = static_cast<size_t>(i) * len + q;
                        out[base + static_cast<size_t>(i)] = fin.Store(lines[at], sidesOf[at] != 0);
                    }
                finish = fin;
                continue;
            }
            for (size_t q = 0; q < len; ++q, base += stride)
                for (int i = 0; i < width; ++i) out[base + static_cast<size_t>(i)] = lines[static_cast<size_t>(i) * len + q];
        }
    }
};

// Runs job(runner, k) for k in [0, count) on `threads` workers, each with its own
// line buffers; returns the deepest inside voxel any of them finished.
template <class Job>
float ForEachLineGroup(size_t count, unsigned threads, float* grid, const Sides& sides, size_t longest,
                       const Finish& finish, const Job& job) {
    const auto workers = static_cast<unsigned>(std::min<size_t>(wh::ResolveThreadCount(threads), count));
    std::atomic<size_t> next{0};
    std::vector<float> deepest(workers, finish.deepest);
    wh::RunWorkers(workers, [&](unsigned w) {
        LineRunner runner(grid, sides, longest, finish);
        for (size_t k = next.fetch_add(1, std::memory_order_relaxed); k < count;
             k = next.fetch_add(1, std::memory_order_relaxed))
            job(runner, k);
        deepest[w] = runner.finish.deepest;
    });
    return *std::max_element(deepest.begin(), deepest.end());
}

float Transform(float* grid, const Sides& sides, int nx, int ny, int nz, const Finish& finish, unsigned threads) {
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
    ForEachLineGroup(static_cast<size_t>(nz), threads, grid, sides, longest, finish,
                     [&](LineRunner& r, size_t zi) { r.Run(zi * sz, nx, sy, ny, false); });
    return ForEachLineGroup(static_cast<size_t>(ny), threads, grid, sides, longest, finish,
                            [&](LineRunner& r, size_t yi) { r.Run(yi * sy, nx, sz, nz, true); });
}

}  // namespace

void SignedSquaredDistances(float* grid, const uint8_t* flags, uint8_t bits, int nx, int ny, int nz,
                            unsigned threads) {
    if (nx <= 0 || ny <= 0 || nz <= 0) return;
    Transform(grid, Sides{flags, bits, true}, nx, ny, nz, Finish{}, threads);
}

float SignedDistances(float* grid, const uint8_t* flags, uint8_t bits, int nx, int ny, int nz, float voxel,
                      unsigned threads) {
    if (nx <= 0 || ny <= 0 || nz <= 0) return 0.5f * voxel;
    return Transform(grid, Sides{flags, bits, true}, nx, ny, nz, Finish{voxel, 0.5f * voxel}, threads);
}

bool DistanceTransform3D(const std::vector<uint8_t>& mask, int nx, int ny, int nz, std::vector<float>& out,
                         unsigned threads) {
    out.clear();
    if (nx <= 0 || ny <= 0 || nz <= 0) return false;
    const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
    if (mask.size() < count) return false;
    out.resize(count);
    Transform(out.data(), Sides{mask.data(), 0xFF, false}, nx, ny, nz, Finish{}, threads);
    return true;
}

}  // namespace olshape
