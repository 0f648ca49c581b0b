// Vector views of stroke points, anchors and samples for the vine, ivy and planner code.
#pragma once

#include "common/vec_math.h"
#include "growth/generator/stroke_point.h"
#include "growth/measure/surface_sample.h"

#include <cstdint>

namespace wh {

// Copies the three floats into a Vec3 as they are; PointNormal does the same for the normal, so a
// zero or non-unit normal is passed on unchanged.
inline Vec3 PointPosition(const StrokePoint& p) { return {p.position[0], p.position[1], p.position[2]}; }
inline Vec3 PointNormal(const StrokePoint& p) { return {p.normal[0], p.normal[1], p.normal[2]}; }

// The reverse of PointPosition and PointNormal: the normal is stored as given, not normalised.
inline StrokePoint MakeStrokePoint(const Vec3& position, const Vec3& normal) {
    return {{position.x, position.y, position.z}, {normal.x, normal.y, normal.z}};
}

// The id is stored unchanged; SampleVineAnchors passes either a random draw or seed * 7919 +
// anchor index.
inline VineAnchor MakeAnchor(const Vec3& position, const Vec3& normal, uint32_t id) {
    return {{position.x, position.y, position.z}, {normal.x, normal.y, normal.z}, id};
}

// The same copy as PointPosition and PointNormal, for a measured Sample.
inline Vec3 SamplePosition(const Sample& s) { return {s.position[0], s.position[1], s.position[2]}; }
inline Vec3 SampleNormal(const Sample& s) { return {s.normal[0], s.normal[1], s.normal[2]}; }

}  // namespace wh
