// Points of painted strokes and vine paths, and the anchors a stroke places plants at.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wh {

// A point of a painted stroke or vine path; a path is an ordered array of these.
// Saved raw in scene files: 24 bytes, position then normal.
struct StrokePoint {
    float position[3] = {0.0f, 0.0f, 0.0f};  // scene units
    float normal[3] = {0.0f, 0.0f, 0.0f};    // unit length when it comes from a surface
};
static_assert(sizeof(StrokePoint) == 24 && offsetof(StrokePoint, normal) == 12);

// A point at which a painted stroke places a plant; `id` is that plant's seed.
struct VineAnchor {
    float position[3] = {0.0f, 0.0f, 0.0f};  // scene units
    float normal[3] = {0.0f, 0.0f, 0.0f};
    uint32_t id = 0;
};
static_assert(sizeof(VineAnchor) == 28 && offsetof(VineAnchor, id) == 24);

}  // namespace wh
