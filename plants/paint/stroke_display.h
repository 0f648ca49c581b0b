// The brush circle as the paint mode shows it.
#pragma once

#include "platform/host/maths/point3.h"

#include <cstdint>
#include <vector>

inline constexpr int kBrushCircleSegments = 48;
// A pale green (red 224, green 255, blue 180), opaque, packed 0xAABBGGRR.
inline constexpr uint32_t kBrushCircleColour = 0xFFB4FFE0u;

// Line vertices, pairs forming lines: the circle of the radius around centre
// in the plane normal to `normal`, floated 0.02 radius off the surface, in 48
// segments, then the normal tick of half the radius: 98 vertices.
std::vector<Point3> BrushCircleLines(const Point3& centre, const Point3& normal, float radius);
