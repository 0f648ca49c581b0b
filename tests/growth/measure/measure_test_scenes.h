// Small scenes for the measuring tests: quads and boxes in a 9-floats-per-triangle soup.
#pragma once

#include "growth/measure/surface_sample.h"

#include <vector>

namespace whtest {

struct P3 {
    float x, y, z;
};

// Two triangles a-b-c and a-c-d.
inline void AddQuad(std::vector<float>& soup, P3 a, P3 b, P3 c, P3 d) {
    for (const P3& p : {a, b, c, a, c, d}) soup.insert(soup.end(), {p.x, p.y, p.z});
}

// Horizontal rectangle [x0, x1] x [y0, y1] at height z.
inline void AddFlat(std::vector<float>& soup, float x0, float x1, float y0, float y1, float z) {
    AddQuad(soup, {x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z});
}

// Wall in the plane x = x0 over [y0, y1] x [z0, z1].
inline void AddWallX(std::vector<float>& soup, float x0, float y0, float y1, float z0, float z1) {
    AddQuad(soup, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1});
}

inline wh::Sample MakeSample(P3 p, P3 n) { return wh::Sample{{p.x, p.y, p.z}, {n.x, n.y, n.z}, 0, 1.0f}; }

// Every coordinate times s.
inline std::vector<float> Scaled(std::vector<float> soup, float s) {
    for (float& v : soup) v *= s;
    return soup;
}

}  // namespace whtest
