/*
 * Clips a polygon against one half-plane and measures signed area, both treating the vertex list
 * as closed from the last vertex back to the first.
 */
#include "aging/engine/polygon_clip.h"

namespace wh {

void ClipPolygonHalfPlane(std::span<const Point2> polygon, double a, double b, double d, std::vector<Point2>& out) {
    out.clear();
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const Point2& p = polygon[i];
        const Point2& q = polygon[(i + 1) % n];
        const double vp = a * p.x + b * p.y + d;
        const double vq = a * q.x + b * q.y + d;
        if (vp >= 0.0) out.push_back(p);
        if ((vp >= 0.0) != (vq >= 0.0)) {
            // The sides differ, so vp - vq is never zero; vp 2 and vq -6 put the crossing at t
            // 0.25.
            const double t = vp / (vp - vq);
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
        }
    }
}

double PolygonArea(std::span<const Point2> polygon) {
    double twice = 0.0;
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const Point2& p = polygon[i];
        const Point2& q = polygon[(i + 1) % n];
        twice += p.x * q.y - q.x * p.y;
    }
    return 0.5 * twice;
}

}  // namespace wh
