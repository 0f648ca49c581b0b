// A city-like triangle soup and two ray sets for the BVH benchmarks: a gently rolling
// terrain grid carrying buildings and small clutter boxes, so that triangle sizes span
// four orders of magnitude as in the scenes the plug-ins see.
#pragma once

#include "common/hash.h"
#include "common/vec_math.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace whbench {

inline constexpr float kCitySize = 2000.0f;  // metres

inline float TerrainHeight(float x, float y) { return 4.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f); }

inline void AddBox(std::vector<float>& soup, wh::Vec3 lo, wh::Vec3 hi) {
    const wh::Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                           {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    static const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& q : quads)
        for (int tri : {0, 1}) {
            const int idx[3] = {q[0], q[1 + tri], q[2 + tri]};
            for (int k : idx) soup.insert(soup.end(), {c[k].x, c[k].y, c[k].z});
        }
}

// About `triangles` triangles: half terrain, the rest boxes (12 triangles each), one
// in twenty a building, the others clutter of 0.2 to 2 metres.
inline std::vector<float> CitySoup(size_t triangles) {
    std::vector<float> soup;
    soup.reserve(9 * triangles + 16);
    const auto grid = static_cast<int>(std::sqrt(static_cast<double>(triangles) / 4.0));
    const float cell = kCitySize / static_cast<float>(grid);
    for (int j = 0; j < grid; ++j)
        for (int i = 0; i < grid; ++i) {
            const float x0 = static_cast<float>(i) * cell, y0 = static_cast<float>(j) * cell;
            const float x1 = x0 + cell, y1 = y0 + cell;
            const wh::Vec3 a{x0, y0, TerrainHeight(x0, y0)}, b{x1, y0, TerrainHeight(x1, y0)};
            const wh::Vec3 c{x1, y1, TerrainHeight(x1, y1)}, d{x0, y1, TerrainHeight(x0, y1)};
            soup.insert(soup.end(), {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z});
            soup.insert(soup.end(), {a.x, a.y, a.z, c.x, c.y, c.z, d.x, d.y, d.z});
        }
    wh::Xorshift32Rng rng{12345};
    for (size_t box = 0; soup.size() / 9 + 12 <= triangles; ++box) {
        const float x = rng.Next01() * kCitySize, y = rng.Next01() * kCitySize;
        const float z = TerrainHeight(x, y) - 0.5f;
        if (box % 20 == 0) {
            const float w = 5.0f + rng.Next01() * 25.0f, h = 5.0f + rng.Next01() * rng.Next01() * 100.0f;
            AddBox(soup, {x, y, z}, {x + w, y + w * (0.5f + rng.Next01()), z + h});
        } else {
            const float s = 0.2f + rng.Next01() * 1.8f;
            AddBox(soup, {x, y, z}, {x + s, y + s * (0.5f + rng.Next01()), z + s * (0.5f + rng.Next01() * 2.0f)});
        }
    }
    return soup;
}

struct RaySet {
    std::vector<wh::Vec3> origins, directions;
    size_t Size() const { return origins.size(); }
};

// Camera rays of a side x side image looking obliquely down over the city, in 16 x 16
// pixel tiles so that neighbouring rays in the array are neighbours in the image.
inline RaySet CoherentRays(int side) {
    RaySet rays;
    const wh::Vec3 eye{-200.0f, -200.0f, 300.0f};
    const wh::Vec3 forward = wh::Normalize(wh::Vec3{kCitySize * 0.5f, kCitySize * 0.5f, 0.0f} - eye);
    const wh::Vec3 right = wh::Normalize(wh::Cross(forward, {0, 0, 1}));
    const wh::Vec3 up = wh::Cross(right, forward);
    for (int ty = 0; ty < side; ty += 16)
        for (int tx = 0; tx < side; tx += 16)
            for (int y = ty; y < ty + 16 && y < side; ++y)
                for (int x = tx; x < tx + 16 && x < side; ++x) {
                    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;
                    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(side) * 2.0f - 1.0f;
                    rays.origins.push_back(eye);
                    rays.directions.push_back(wh::Normalize(forward + right * (0.6f * u) + up * (0.6f * v)));
                }
    return rays;
}

// Rays from random points among the buildings in uniformly random directions.
inline RaySet IncoherentRays(size_t count) {
    RaySet rays;
    wh::Xorshift32Rng rng{777};
    for (size_t i = 0; i < count; ++i) {
        const float x = rng.Next01() * kCitySize, y = rng.Next01() * kCitySize;
        rays.origins.push_back({x, y, TerrainHeight(x, y) + 1.0f + rng.Next01() * 60.0f});
        const float z = rng.Next01() * 2.0f - 1.0f, phi = rng.Next01() * 6.2831853f;
        const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
        rays.directions.push_back({r * std::cos(phi), r * std::sin(phi), z});
    }
    return rays;
}

}  // namespace whbench
