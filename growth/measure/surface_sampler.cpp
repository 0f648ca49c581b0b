/*
 * Places samples on a triangle soup deterministically. SampleTriangle works out one triangle's
 * count, per-sample weight and hash from its own corners and index, and TriangleSample places
 * sample k from that hash. ScatterSurfaceSamples runs them over every triangle in order, triangle
 * by triangle and k by k. Because no triangle depends on another, a caller can sample any triangle
 * again later and get the same points.
 */
#include "growth/measure/surface_sampler.h"

#include "common/hash.h"

#include <cmath>
#include <limits>

namespace wh {

int32_t SurfaceSampleCount(double expected, uint32_t h) {
    constexpr auto kMax = static_cast<double>(kMaxSamplesPerTriangle);
    if (expected >= kMax) return kMaxSamplesPerTriangle;
    if (!(expected > -kMax)) return std::isnan(expected) ? 0 : -kMaxSamplesPerTriangle;
    auto count = static_cast<int32_t>(expected);
    // Truncation toward zero, then a hash-picked round up: expected 2.3 gives 2, or 3 when 0.3
    // exceeds Unit01(h).
    if (expected - static_cast<double>(count) > static_cast<double>(Unit01(h))) ++count;
    return count;
}

bool SampleTriangle(std::span<const float> triangles, size_t i, float unitsPerMetre, float density, float minArea,
                    TriangleSampling& out) {
    const float* p = triangles.data() + 9 * i;
    out.corner = Vec3{p[0], p[1], p[2]};
    out.edge1 = Vec3{p[3], p[4], p[5]} - out.corner;
    out.edge2 = Vec3{p[6], p[7], p[8]} - out.corner;
    // In double: the cross product of edges beyond about 1e10 units overflows a float,
    // and an infinite area would ask for the most samples a triangle may have.
    const double ax = p[0], ay = p[1], az = p[2];
    const double ex = p[3] - ax, ey = p[4] - ay, ez = p[5] - az;
    const double fx = p[6] - ax, fy = p[7] - ay, fz = p[8] - az;
    const double cx = ey * fz - ez * fy, cy = ez * fx - ex * fz, cz = ex * fy - ey * fx;
    const double len = std::sqrt(cx * cx + cy * cy + cz * cz);
    if (!(len > 0.0) || !std::isfinite(len)) return false;  // degenerate, NaN or unbounded
    const double upm = unitsPerMetre;
    // Dividing by unitsPerMetre squared turns squared scene units into square metres. A zero
    // unitsPerMetre gives an infinite area, which the next check rejects.
    const double area = 0.5 * len / (upm * upm);
    // The weights are floats: an area no float holds is skipped like a degenerate one.
    if (!(area <= static_cast<double>(std::numeric_limits<float>::max())) || !(area >= minArea)) return false;
    out.normal = Vec3{static_cast<float>(cx / len), static_cast<float>(cy / len), static_cast<float>(cz / len)};

    // The hash depends only on the triangle's index, so a triangle's count and points do not
    // depend on the other triangles' shapes.
    out.hash = Lowbias32((static_cast<uint32_t>(i) * 0x9E3779B9u) ^ 11u);
    int32_t count = SurfaceSampleCount(area * static_cast<double>(density), out.hash);
    if (count == 0) count = 1;
    if (count < 0) return false;  // a negative density asks for nothing
    out.count = count;
    // Weights are area over count, so the triangle's samples together stand for its whole area.
    out.weight = static_cast<float>(area / static_cast<double>(count));
    return true;
}

Sample TriangleSample(const TriangleSampling& t, size_t i, int32_t k) {
    // The offsets 1 + 2k give each sample of the triangle its own seed.
    const uint32_t s = t.hash + 1u + 2u * static_cast<uint32_t>(k);
    const uint32_t ha = Lowbias32(s);
    const uint32_t hb = Lowbias32(ha ^ 0x68BC21EBu);
    float u = Unit01(ha), v = Unit01(hb);
    // A point with u + v above 1 lies in the far half of the parallelogram the edges span;
    // mirroring both folds it back into the triangle.
    if (u + v > 1.0f) {
        u = 1.0f - u;
        v = 1.0f - v;
    }
    const Vec3 pos = t.corner + t.edge1 * u + t.edge2 * v;
    return {{pos.x, pos.y, pos.z}, {t.normal.x, t.normal.y, t.normal.z}, static_cast<int32_t>(i), t.weight};
}

void ScatterSurfaceSamples(std::span<const float> triangles, float unitsPerMetre, float density,
                           std::vector<Sample>& samples, float minArea) {
    samples.clear();
    const size_t n = triangles.size() / 9;
    TriangleSampling t;
    for (size_t i = 0; i < n; ++i) {
        if (!SampleTriangle(triangles, i, unitsPerMetre, density, minArea, t)) continue;
        for (int32_t k = 0; k < t.count; ++k) samples.push_back(TriangleSample(t, i, k));
    }
}

}  // namespace wh
