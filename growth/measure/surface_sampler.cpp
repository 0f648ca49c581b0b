#include "growth/measure/surface_sampler.h"

#include "common/hash.h"
#include "common/vec_math.h"

#include <cmath>

namespace wh {

int32_t SurfaceSampleCount(float expected, uint32_t h) {
    constexpr auto kMax = static_cast<float>(kMaxSamplesPerTriangle);
    if (expected >= kMax) return kMaxSamplesPerTriangle;
    if (!(expected > -kMax)) return std::isnan(expected) ? 0 : -kMaxSamplesPerTriangle;
    auto count = static_cast<int32_t>(expected);
    if (expected - static_cast<float>(count) > Unit01(h)) ++count;
    return count;
}

void ScatterSurfaceSamples(std::span<const float> triangles, float unitsPerMetre, float density,
                           std::vector<Sample>& samples, float minArea) {
    samples.clear();
    const size_t n = triangles.size() / 9;
    const float unitsSq = unitsPerMetre * unitsPerMetre;
    for (size_t i = 0; i < n; ++i) {
        const float* p = triangles.data() + 9 * i;
        const Vec3 a{p[0], p[1], p[2]};
        const Vec3 e1 = Vec3{p[3], p[4], p[5]} - a;
        const Vec3 e2 = Vec3{p[6], p[7], p[8]} - a;
        const Vec3 cross = Cross(e1, e2);
        const float len = Length(cross);
        if (!(len > 0.0f)) continue;  // degenerate (or NaN) triangles are skipped
        const float area = 0.5f * len / unitsSq;
        if (!(area >= minArea)) continue;
        const Vec3 normal = cross / len;

        const uint32_t h = Lowbias32((static_cast<uint32_t>(i) * 0x9E3779B9u) ^ 11u);
        int32_t count = SurfaceSampleCount(area * density, h);
        if (count == 0) count = 1;
        if (count < 0) continue;  // a negative density asks for nothing
        const float weight = area / static_cast<float>(count);

        for (int32_t k = 0; k < count; ++k) {
            const uint32_t s = h + 1u + 2u * static_cast<uint32_t>(k);
            const uint32_t ha = Lowbias32(s);
            const uint32_t hb = Lowbias32(ha ^ 0x68BC21EBu);
            float u = Unit01(ha), v = Unit01(hb);
            if (u + v > 1.0f) {
                u = 1.0f - u;
                v = 1.0f - v;
            }
            const Vec3 pos = a + e1 * u + e2 * v;
            samples.push_back({{pos.x, pos.y, pos.z}, {normal.x, normal.y, normal.z}, static_cast<int32_t>(i), weight});
        }
    }
}

}  // namespace wh
