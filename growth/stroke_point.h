// Points of painted strokes and vine paths, and the anchors a stroke places plants at.
#pragma once

#include <cstdint>

namespace wh {

// A point of a painted stroke or vine path; a path is an ordered array of these.
struct StrokePoint {
    float px = 0.0f, py = 0.0f, pz = 0.0f;  // position, scene units
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;  // surface normal (unit length when from a surface)
};

// A point at which a painted stroke places a plant; `id` is that plant's seed.
struct VineAnchor {
    float px = 0.0f, py = 0.0f, pz = 0.0f;
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    uint32_t id = 0;
};

}  // namespace wh
