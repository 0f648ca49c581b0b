#include "engines/cloud/shape_sdf.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <new>

#include "common/default_init_allocator.h"
#include "common/fork_join.h"
#include "engines/cloud/distance_transform.h"

namespace olshape {
namespace {

constexpr uint8_t kSurfaceBit = 1;
constexpr uint8_t kInsideShift = 1;  // bits 1-2: how many axes saw the centre inside
constexpr uint8_t kInsideMask = 6;
constexpr uint8_t kShapeBit = 8;     // inside or surface

struct MeshView {
    const float* points;
    size_t pointCount;
    const int32_t* triangles;
    size_t triangleCount;
};

bool CheckMesh(const std::vector<float>& points, const std::vector<int32_t>& triangles, MeshView& view,
               std::string& error) {
    if (triangles.empty()) {
        error = "the mesh has no triangles";
        return false;
    }
    if (triangles.size() % 3 != 0) {
        error = "the triangle list is not a whole number of triangles";
        return false;
    }
    if (points.size() % 3 != 0) {
        error = "the point list is not a whole number of points";
        return false;
    }
    const size_t pointCount = points.size() / 3;
    if (pointCount < 3) {
        error = "the mesh has fewer than three points";
        return false;
    }
    for (float c : points) {
        if (!std::isfinite(c)) {
            error = "the mesh has a point that is not finite";
            return false;
        }
    }
    for (int32_t index : triangles) {
        if (index < 0 || static_cast<size_t>(index) >= pointCount) {
            error = "a triangle refers to point " + std::to_string(index) + " of " + std::to_string(pointCount);
            return false;
        }
    }
    view = {points.data(), pointCount, triangles.data(), triangles.size() / 3};
    return true;
}

void Bounds(const MeshView& mesh, wh::Vec3& lo, wh::Vec3& hi) {
    lo = hi = wh::Vec3(mesh.points[0], mesh.points[1], mesh.points[2]);
    for (size_t i = 1; i < mesh.pointCount; ++i) {
        const wh::Vec3 p(mesh.points[3 * i], mesh.points[3 * i + 1], mesh.points[3 * i + 2]);
        lo = wh::Min(lo, p);
        hi = wh::Max(hi, p);
    }
}

float LargestExtent(const wh::Vec3& e) { return std::max(e.x, std::max(e.y, e.z)); }

int Sign(double v) { return (v > 0.0) - (v < 0.0); }

// One triangle edge, always evaluated from its lexicographically smaller endpoint so
// that two triangles sharing it compute exactly opposite values. A centre lying
// exactly on the edge belongs to the side that a tiny fixed nudge of the centre
// (+e along s, +e^2 along t) falls on; every triangle agrees on that nudge, so a
// ray through a shared edge or vertex of a closed surface is counted exactly once.
struct Edge {
    double as, at, ds, dt;
    int inside;  // sign of the triangle's own side
    int onEdge;  // sign of the nudged centre

    bool Contains(double s, double t) const {
        const double e = ds * (t - at) - dt * (s - as);
        const int side = Sign(e);
        return side != 0 ? side == inside : onEdge == inside;
    }
};

bool MakeEdge(double s0, double t0, double s1, double t1, double sOpp, double tOpp, Edge& edge) {
    if (s1 < s0 || (s1 == s0 && t1 < t0)) {
        std::swap(s0, s1);
        std::swap(t0, t1);
    }
    edge.as = s0;
    edge.at = t0;
    edge.ds = s1 - s0;
    edge.dt = t1 - t0;
    edge.inside = Sign(edge.ds * (tOpp - t0) - edge.dt * (sOpp - s0));
    edge.onEdge = edge.dt != 0.0 ? Sign(-edge.dt) : Sign(edge.ds);
    return edge.inside != 0 && edge.onEdge != 0;
}

struct Grid {
    int64_t o[3];  // index of voxel 0 in multiples of h from the world origin
    int n[3];
    double h;
    std::vector<double> centre[3];  // centre coordinate of every voxel along each axis

    size_t Index(int x, int y, int z) const {
        return static_cast<size_t>(x) + static_cast<size_t>(n[0]) * (static_cast<size_t>(y) +
                                                                    static_cast<size_t>(n[1]) * static_cast<size_t>(z));
    }
    // Voxel range [first, last] whose centres lie in [lo, hi], widened by `widen` voxels
    // on each side and clipped to the grid (empty when first > last).
    void CentreRange(int axis, double lo, double hi, int& first, int& last, double widen = 0.0) const {
        const double a = std::ceil(lo / h - 0.5) - static_cast<double>(o[axis]) - widen;
        const double b = std::floor(hi / h - 0.5) - static_cast<double>(o[axis]) + widen;
        if (a > static_cast<double>(n[axis] - 1) || b < 0.0 || a > b) {
            first = 1;
            last = 0;
            return;
        }
        first = static_cast<int>(std::max(a, 0.0));
        last = static_cast<int>(std::min(b, static_cast<double>(n[axis] - 1)));
    }
};

struct Hit {
    uint32_t cell;
    double coordinate;
};

// Below these counts the work stays on the calling thread.
constexpr size_t kSerialTrianglesBelow = 2048;
constexpr size_t kSerialVoxelsBelow = 1 << 16;

// The hits of triangles [first, end) on the rays along `axis` (through the voxel
// centres of the other two axes), appended to `hits`.
void GatherHits(const MeshView& mesh, const Grid& g, int axis, size_t first, size_t end, std::vector<Hit>& hits) {
    const int sa = (axis + 1) % 3;  // (y, z) for x, (z, x) for y, (x, y) for z
    const int ta = (axis + 2) % 3;
    const int ns = g.n[sa];
    const double* cs = g.centre[sa].data();
    const double* ct = g.centre[ta].data();
    for (size_t tri = first; tri < end; ++tri) {
        double p[3][3];
        for (int c = 0; c < 3; ++c) {
            const float* src = mesh.points + 3 * static_cast<size_t>(mesh.triangles[3 * tri + c]);
            p[c][0] = src[sa];
            p[c][1] = src[ta];
            p[c][2] = src[axis];
        }
        const double d = (p[2][1] - p[0][1]) * (p[1][0] - p[0][0]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
        if (std::fabs(d) < 1e-20) continue;
        Edge edges[3];
        if (!MakeEdge(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], edges[0]) ||
            !MakeEdge(p[1][0], p[1][1], p[2][0], p[2][1], p[0][0], p[0][1], edges[1]) ||
            !MakeEdge(p[2][0], p[2][1], p[0][0], p[0][1], p[1][0], p[1][1], edges[2]))
            continue;

        const double sLo = std::min(p[0][0], std::min(p[1][0], p[2][0]));
        const double sHi = std::max(p[0][0], std::max(p[1][0], p[2][0]));
        const double tLo = std::min(p[0][1], std::min(p[1][1], p[2][1]));
        const double tHi = std::max(p[0][1], std::max(p[1][1], p[2][1]));
        // One more centre on each side: a centre on the box's edge must not be lost to
        // rounding in the range, since the edge test is what decides.
        int s0, s1, t0, t1;
        g.CentreRange(sa, sLo, sHi, s0, s1, 1.0);
        g.CentreRange(ta, tLo, tHi, t0, t1, 1.0);
        if (s0 > s1 || t0 > t1) continue;
        for (int kt = t0; kt <= t1; ++kt) {
            const double y = ct[kt];
            for (int ks = s0; ks <= s1; ++ks) {
                const double x = cs[ks];
                if (!edges[0].Contains(x, y) || !edges[1].Contains(x, y) || !edges[2].Contains(x, y)) continue;
                const double u = ((x - p[0][0]) * (p[2][1] - p[0][1]) - (y - p[0][1]) * (p[2][0] - p[0][0])) / d;
                const double w = ((y - p[0][1]) * (p[1][0] - p[0][0]) - (x - p[0][0]) * (p[1][1] - p[0][1])) / d;
                const double a = p[0][2] + u * (p[1][2] - p[0][2]) + w * (p[2][2] - p[0][2]);
                hits.push_back({static_cast<uint32_t>(ks) + static_cast<uint32_t>(ns) * static_cast<uint32_t>(kt), a});
            }
        }
    }
}

// Casts one family of rays along `axis` through the voxel centres of the other two
// axes and records, per voxel, whether it holds a hit and how many axes saw it inside.
// The triangles are split between workers, each gathering hits of its own; the rays
// are then walked in slabs, each ray writing only the voxels of its own line.
void CastAxis(const MeshView& mesh, const Grid& g, int axis, uint8_t* flags, unsigned threads) {
    const int sa = (axis + 1) % 3;
    const int ta = (axis + 2) % 3;
    const int ns = g.n[sa];
    const int nt = g.n[ta];

    std::vector<std::vector<Hit>> parts(threads);
    wh::ParallelRanges(mesh.triangleCount, threads, kSerialTrianglesBelow, [&](size_t first, size_t end, unsigned part) {
        GatherHits(mesh, g, axis, first, end, parts[part]);
    });

    // Group the hits by ray (counting sort), then sort each ray's hits along it.
    const size_t cells = static_cast<size_t>(ns) * static_cast<size_t>(nt);
    std::vector<size_t> start(cells + 1, 0);
    size_t hitCount = 0;
    for (const std::vector<Hit>& hits : parts) {
        hitCount += hits.size();
        for (const Hit& hit : hits) ++start[hit.cell + 1];
    }
    for (size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
    std::vector<double> sorted(hitCount);
    {
        std::vector<size_t> fill(start.begin(), start.end() - 1);
        for (std::vector<Hit>& hits : parts) {
            for (const Hit& hit : hits) sorted[fill[hit.cell]++] = hit.coordinate;
            hits = {};
        }
    }

    const int na = g.n[axis];
    const double oa = static_cast<double>(g.o[axis]);
    // A job walks the rays of one slab of the grid's outer axis of the two, so that the
    // voxels it writes lie together and no two jobs write the same cache lines.
    const bool rowsAlongT = ta > sa;
    wh::ParallelChunks(static_cast<size_t>(rowsAlongT ? nt : ns), 1, threads, [&](size_t row, size_t) {
        int k[3];
        for (int col = 0; col < (rowsAlongT ? ns : nt); ++col) {
            const int ks = rowsAlongT ? col : static_cast<int>(row);
            const int kt = rowsAlongT ? static_cast<int>(row) : col;
            const size_t cell = static_cast<size_t>(ks) + static_cast<size_t>(ns) * static_cast<size_t>(kt);
            double* first = sorted.data() + start[cell];
            double* last = sorted.data() + start[cell + 1];
            if (first == last) continue;
            std::sort(first, last);
            k[sa] = ks;
            k[ta] = kt;
            for (const double* hp = first; hp != last; ++hp) {
                const double v = std::floor(*hp / g.h) - oa;
                if (v < 0.0 || v > static_cast<double>(na - 1)) continue;
                k[axis] = static_cast<int>(v);
                flags[g.Index(k[0], k[1], k[2])] |= kSurfaceBit;
            }
            int next = 0;  // a centre shared by touching spans counts once for this axis
            for (const double* hp = first; hp + 1 < last; hp += 2) {
                int a0, a1;
                g.CentreRange(axis, hp[0], hp[1], a0, a1);
                if (a0 > a1) continue;
                for (int ka = std::max(a0, next); ka <= a1; ++ka) {
                    k[axis] = ka;
                    flags[g.Index(k[0], k[1], k[2])] += 1 << kInsideShift;
                }
                next = std::max(next, a1 + 1);
            }
        }
    });
}

bool Voxelise(const MeshView& mesh, float hIn, float band, ShapeSDF* out, std::string& error, unsigned threads) {
    wh::Vec3 lo, hi;
    Bounds(mesh, lo, hi);
    if (!(LargestExtent(hi - lo) > 1e-6f)) {
        error = "the mesh has no extent";
        return false;
    }
    if (!std::isfinite(band)) {
        error = "the band is not a finite number";
        return false;
    }
    if (!(hIn > 0.0f) || !std::isfinite(hIn)) {
        error = "the voxel size is not a positive number";
        return false;
    }

    // Size the grid and check the voxel limit before anything large is allocated.
    Grid g;
    g.h = hIn;
    const double limit = static_cast<double>(kMaxShapeVoxels);
    double total = 1.0;
    for (int a = 0; a < 3; ++a) {
        const double oa = std::floor((static_cast<double>(lo[a]) - band) / g.h);
        const double top = std::ceil((static_cast<double>(hi[a]) + band) / g.h);
        const double n = std::max(top - oa + 1.0, 4.0);
        if (!(std::fabs(oa) < 2147483647.0) || !(n <= limit)) {
            total = limit + 1.0;
            break;
        }
        g.o[a] = static_cast<int64_t>(oa);
        g.n[a] = static_cast<int>(n);
        total *= n;
    }
    if (total > limit) {
        error = "the shape grid would need more than " + std::to_string(kMaxShapeVoxels) + " voxels";
        return false;
    }
    for (int a = 0; a < 3; ++a) {
        g.centre[a].resize(static_cast<size_t>(g.n[a]));
        for (int k = 0; k < g.n[a]; ++k) g.centre[a][k] = (static_cast<double>(g.o[a] + k) + 0.5) * g.h;
    }

    const size_t count = static_cast<size_t>(total);
    const unsigned T = wh::ResolveThreadCount(threads);
    // Buffers filled on several threads, not zeroed first on one.
    std::vector<uint8_t, wh::DefaultInitAllocator<uint8_t>> flags(count);
    wh::ParallelRanges(count, T, kSerialVoxelsBelow,
                       [&](size_t b, size_t e, unsigned) { std::fill(flags.data() + b, flags.data() + e, uint8_t{0}); });
    for (int axis = 0; axis < 3; ++axis) CastAxis(mesh, g, axis, flags.data(), T);

    struct Counts {
        int64_t inside = 0, surface = 0;
    };
    std::vector<Counts> counts(T);
    wh::ParallelRanges(count, T, kSerialVoxelsBelow, [&](size_t b, size_t e, unsigned part) {
        Counts c;
        for (size_t i = b; i < e; ++i) {
            const unsigned f = flags[i];
            const unsigned inside = ((f & kInsideMask) >> kInsideShift) >= 2 ? 1u : 0u;
            const unsigned surface = f & kSurfaceBit;
            c.inside += inside;
            c.surface += surface;
            flags[i] = static_cast<uint8_t>((inside | surface) * kShapeBit);
        }
        counts[part] = c;
    });
    int64_t insideCount = 0, surfaceCount = 0;
    for (const Counts& c : counts) {
        insideCount += c.inside;
        surfaceCount += c.surface;
    }
    if (insideCount == 0 && surfaceCount == 0) {
        error = "the mesh marks no voxel of its grid";
        return false;
    }

    // Both transforms in one: shape voxels get their distance to the outside, the others
    // their distance to the shape, stored as signed distances in metres.
    const float h = hIn;
    decltype(ShapeSDF::distances) dist(count);
    const float deepest = SignedDistances(dist.data(), flags.data(), kShapeBit, g.n[0], g.n[1], g.n[2], h, T);

    out->nx = g.n[0];
    out->ny = g.n[1];
    out->nz = g.n[2];
    for (int a = 0; a < 3; ++a) out->origin[a] = static_cast<float>((static_cast<double>(g.o[a]) + 0.5) * g.h);
    out->voxel = h;
    out->meshMin = lo;
    out->meshMax = hi;
    out->distances = std::move(dist);
    out->insideCount = insideCount;
    out->surfaceCount = surfaceCount;
    out->thickness = deepest;
    return true;
}

// The checks both builders make before any work: a record to fill and a valid mesh.
bool CheckInputs(const std::vector<float>& points, const std::vector<int32_t>& triangles, const ShapeSDF* out,
                 MeshView& mesh, std::string& error) {
    if (out == nullptr) {
        error = "no shape record to fill";
        return false;
    }
    return CheckMesh(points, triangles, mesh, error);
}

}  // namespace

std::shared_ptr<ShapeSDF> MakeShapeSDF() { return std::make_shared<ShapeSDF>(); }

float ThinShapeVoxelSize(float thickness, float h, float band, const wh::Vec3& extent) {
    if (!(thickness > 0.0f) || !(thickness < 5.0f * h)) return 0.0f;
    float m = std::max(0.2f * h, thickness / 5.0f);
    const double b2 = 2.0 * static_cast<double>(band);
    const double volume = (b2 + extent.x) * (b2 + extent.y) * (b2 + extent.z);
    const double m3 = static_cast<double>(m) * m * m;
    if (volume / m3 > kThinPassVoxelBudget) m = static_cast<float>(std::cbrt(volume / kThinPassVoxelBudget));
    return m < 0.95f * h ? m : 0.0f;
}

bool VoxeliseMeshSDF(const std::vector<float>& points, const std::vector<int32_t>& triangles, float h, float band,
                     ShapeSDF* out, std::string& error, unsigned threads) {
    MeshView mesh{};
    if (!CheckInputs(points, triangles, out, mesh, error)) return false;
    try {
        ShapeSDF result;
        if (!Voxelise(mesh, h, band, &result, error, threads)) return false;
        *out = std::move(result);
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory while building the shape grid";
    } catch (const std::exception& e) {
        error = std::string("the shape grid could not be built: ") + e.what();
    }
    return false;
}

bool BuildShapeSDF(const std::vector<float>& points, const std::vector<int32_t>& triangles, int resolution, float band,
                   ShapeSDF* out, std::string& error, unsigned threads) {
    MeshView mesh{};
    if (!CheckInputs(points, triangles, out, mesh, error)) return false;
    wh::Vec3 lo, hi;
    Bounds(mesh, lo, hi);
    const wh::Vec3 extent = hi - lo;
    const float largest = LargestExtent(extent);
    if (!(largest > 1e-6f)) {
        error = "the mesh has no extent";
        return false;
    }
    int r = std::min(resolution, kMaxShapeResolution);
    if (r <= kMinShapeResolution) r = kMinShapeResolution;
    const float h = (2.0f * band + largest) / static_cast<float>(r);

    try {
        ShapeSDF result;
        if (!Voxelise(mesh, h, band, &result, error, threads)) return false;
        const float m = ThinShapeVoxelSize(result.thickness, h, band, extent);
        if (m > 0.0f) {
            // The finer field only improves on the coarse one: when it cannot be built
            // (even for lack of memory) the coarse field stands.
            try {
                ShapeSDF finer;
                std::string ignored;
                if (Voxelise(mesh, m, band, &finer, ignored, threads)) result = std::move(finer);
            } catch (const std::bad_alloc&) {
            }
        }
        *out = std::move(result);
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory while building the shape grid";
    } catch (const std::exception& e) {
        error = std::string("the shape grid could not be built: ") + e.what();
    }
    return false;
}

}  // namespace olshape
