/*
 * Turns a triangle soup into the samples a measuring pass uses. SoupArea totals the area, while
 * DropWaterSamples and ThinSamples edit a list that has already been scattered. ScatterKeptSamples
 * gives the same result as scattering, dropping and thinning in a row, but without building the
 * full list. It walks the soup twice with SampleTriangle: first to count, then to make only the
 * kept samples, picking thinning indices exactly as ThinSamples does.
 */
#include "growth/measure/sample_steps.h"

#include "growth/measure/surface_sampler.h"

#include <cmath>

namespace wh {

double SoupArea(std::span<const float> triangles) {
    double area = 0.0;
    // Only whole triangles count: a trailing run of fewer than 9 floats is skipped.
    for (std::size_t i = 0; i + 9 <= triangles.size(); i += 9) {
        const float* p = &triangles[i];
        // Widened before subtracting: corners far apart differ by more than a float holds.
        const double ax = p[0], ay = p[1], az = p[2];
        const double ex = p[3] - ax, ey = p[4] - ay, ez = p[5] - az;
        const double fx = p[6] - ax, fy = p[7] - ay, fz = p[8] - az;
        const double cx = ey * fz - ez * fy, cy = ez * fx - ex * fz, cz = ex * fy - ey * fx;
        area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    return area;
}

uint64_t DropWaterSamples(std::vector<Sample>& samples, std::span<const uint32_t> ids) {
    const std::size_t before = samples.size();
    std::erase_if(samples, [&](const Sample& s) {
        // A negative index or one past the end of ids keeps the sample; only a known water id
        // drops it.
        return s.triangle >= 0 && static_cast<std::size_t>(s.triangle) < ids.size() &&
               ids[static_cast<std::size_t>(s.triangle)] == kWaterMaterialId;
    });
    return before - samples.size();
}

void ThinSamples(std::vector<Sample>& samples, int maxPoints) {
    if (maxPoints <= 0 || samples.size() <= static_cast<std::size_t>(maxPoints)) return;
    // step is above 1 here. With 10 samples and 4 kept it is 2.5, so indices 0, 2, 5 and 7 are
    // taken and each weight is scaled by 2.5.
    const double step = static_cast<double>(samples.size()) / maxPoints;
    std::vector<Sample> kept;
    kept.reserve(static_cast<std::size_t>(maxPoints));
    for (std::size_t k = 0; kept.size() < static_cast<std::size_t>(maxPoints); ++k) {
        const auto index = static_cast<std::size_t>(std::floor(static_cast<double>(k) * step));
        // Guards against k times step rounding to an index past the end.
        if (index >= samples.size()) break;
        Sample s = samples[index];
        s.weight *= static_cast<float>(step);
        kept.push_back(s);
    }
    samples.swap(kept);
}

namespace {

bool OnWater(std::size_t triangle, std::span<const uint32_t> ids) {
    return triangle < ids.size() && ids[triangle] == kWaterMaterialId;
}

}  // namespace

KeptSamples ScatterKeptSamples(std::span<const float> triangles, std::span<const uint32_t> ids, float unitsPerMetre,
                               float density, float minArea, int maxPoints, std::vector<Sample>& samples) {
    samples.clear();
    KeptSamples counts;
    const std::size_t n = triangles.size() / 9;
    TriangleSampling t;
    for (std::size_t i = 0; i < n; ++i) {
        if (!SampleTriangle(triangles, i, unitsPerMetre, density, minArea, t)) continue;
        counts.scattered += static_cast<uint64_t>(t.count);
        if (OnWater(i, ids)) counts.waterDropped += static_cast<uint64_t>(t.count);
    }
    const uint64_t dry = counts.scattered - counts.waterDropped;
    const bool thin = maxPoints > 0 && dry > static_cast<uint64_t>(maxPoints);
    samples.reserve(static_cast<std::size_t>(thin ? static_cast<uint64_t>(maxPoints) : dry));
    // Sample `next` of the dry ones is the next kept: floor(k step), as ThinSamples takes them.
    const double step = thin ? static_cast<double>(dry) / maxPoints : 1.0;
    uint64_t first = 0;  // index among the dry samples of triangle i's first
    uint64_t taken = 0;
    uint64_t next = 0;
    for (std::size_t i = 0; i < n && (!thin || taken < static_cast<uint64_t>(maxPoints)); ++i) {
        // The water test is the same one DropWaterSamples makes, and water triangles never advance
        // first, so indices run over dry samples only. SampleTriangle is deterministic, so t.count
        // matches the first pass.
        if (OnWater(i, ids) || !SampleTriangle(triangles, i, unitsPerMetre, density, minArea, t)) continue;
        const uint64_t end = first + static_cast<uint64_t>(t.count);
        if (!thin) {
            for (int32_t k = 0; k < t.count; ++k) samples.push_back(TriangleSample(t, i, k));
        } else {
            // Example: 10 dry samples, maxPoints 4, step 2.5. A triangle with first 3 and count 4
            // makes next 5 as its sample k 2. Then next becomes floor(3 times 2.5) = 7, which
            // belongs to the following triangle.
            while (next < end && taken < static_cast<uint64_t>(maxPoints)) {
                Sample s = TriangleSample(t, i, static_cast<int32_t>(next - first));
                s.weight *= static_cast<float>(step);
                samples.push_back(s);
                ++taken;
                next = static_cast<uint64_t>(std::floor(static_cast<double>(taken) * step));
            }
        }
        first = end;
    }
    return counts;
}

}  // namespace wh
