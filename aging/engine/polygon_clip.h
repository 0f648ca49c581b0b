// Convex clipping of small 2D polygons.
#pragma once

#include <span>
#include <vector>

namespace wh {

struct Point2 {
    double x = 0.0, y = 0.0;
};

// One Sutherland-Hodgman step: out (emptied first) gets the part of the closed polygon
// where a x + b y + d >= 0: each kept vertex in order, plus the crossing point of every
// edge whose ends lie on different sides.
void ClipPolygonHalfPlane(std::span<const Point2> polygon, double a, double b, double d, std::vector<Point2>& out);

// Signed shoelace area: positive for counter-clockwise order, 0 when empty.
double PolygonArea(std::span<const Point2> polygon);

}  // namespace wh
