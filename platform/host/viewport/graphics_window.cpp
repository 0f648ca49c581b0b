/*
 * Hit-tests polylines against selection regions in window pixels and records the polylines drawn
 * outside pick mode. In pick mode, polyline projects each point through transPoint and splits the
 * result into segments. Each segment goes to SegmentTouches in crossing mode or SegmentInside in
 * window mode. Rectangles and fences are reduced to polygons for the geometry helpers. The outcome
 * builds up in hit_ and windowFailed_ across calls until clearHitCode resets them. The test
 * controls read and clear the recorded polylines through GraphicsWindowAccess.
 */
#include "platform/host/viewport/graphics_window.h"

#include "platform/host/scene/create_mouse.h"
#include "platform/host/viewport/viewport_test_control.h"

#include <algorithm>
#include <cmath>

namespace {

struct P2 {
  float x, y;
};

P2 ToP2(const IPoint2& p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// The sign tells which side of line o-a the point b lies on; zero means the three points are
// collinear.
float Cross(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// This only checks the bounding box, which is enough because every caller first requires the point
// to be collinear with a and b.
bool OnSegment(P2 a, P2 b, P2 p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// Whether segments ab and cd share a point.
bool SegmentsMeet(P2 a, P2 b, P2 c, P2 d) {
  // Segments cross properly when each one's ends lie strictly on opposite sides of the other.
  // Otherwise they meet only at a collinear end. With c == d every d1 and d2 is zero, so the call
  // tests whether point c lies on ab, which is how InPolygon finds points on an edge.
  const float d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) || (d3 == 0 && OnSegment(a, b, c)) ||
         (d4 == 0 && OnSegment(a, b, d));
}

// Even-odd rule; points on an edge count as inside.
bool InPolygon(const std::vector<P2>& poly, P2 p) {
  bool inside = false;
  // j trails i, so the loop visits every edge, including the closing edge from the last corner
  // back to the first.
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    if (SegmentsMeet(poly[j], poly[i], p, p)) return true;
    // This casts a ray toward +x. The half-open y test counts a shared vertex once, and it
    // guarantees the two y values differ, so the division is never by zero.
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      inside = !inside;
  }
  return inside;
}

// This catches segments whose ends both lie outside the polygon but pass through it.
bool CrossesPolygon(const std::vector<P2>& poly, P2 a, P2 b) {
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if (SegmentsMeet(poly[j], poly[i], a, b)) return true;
  return false;
}

float SegmentDistance(P2 a, P2 b, P2 p) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // A zero-length segment uses t = 0, so the result is the distance from p to a.
  float t = len2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// The region as a polygon: a rectangle's corners or the fence.
std::vector<P2> RegionPolygon(const HitRegion& r) {
  std::vector<P2> poly;
  if (r.type == RECT_RGN) {
    const P2 a = ToP2(r.corner[0]), b = ToP2(r.corner[1]);
    // Mixing the two corners' x and y values gives the same rectangle whichever corners were
    // passed, since only the winding changes and the even-odd test ignores winding.
    poly = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
  } else {
    for (const IPoint2& p : r.fence) poly.push_back(ToP2(p));
  }
  return poly;
}

}  // namespace

void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, IPoint2* p) {
  // Resetting first keeps fields from an earlier region from leaking into this one. A null p
  // leaves only type, crossing and epsilon set.
  hr = HitRegion();
  hr.type = type;
  hr.crossing = crossing;
  hr.epsilon = epsilon;
  if (!p) return;
  switch (type) {
    case POINT_RGN: hr.pt = p[0]; break;
    case RECT_RGN: hr.corner[0] = p[0]; hr.corner[1] = p[1]; break;
    case CIRCLE_RGN:
      hr.pt = p[0];
      // The radius is the rounded centre-to-rim distance; a centre at (0,0) with a rim point at
      // (3,4) gives 5.
      hr.radius = static_cast<int>(std::lround(std::hypot(static_cast<double>(p[1].x - p[0].x),
                                                          static_cast<double>(p[1].y - p[0].y))));
      break;
    case FENCE_RGN:
      // The caller's array must contain a point with a negative x, or this reads past its end.
      for (int i = 0; p[i].x >= 0; ++i) hr.fence.push_back(p[i]);
      break;
    default: break;
  }
}

DWORD GraphicsWindow::transPoint(const Point3* in, IPoint3* out) const {
  float x = 0.0f, y = 0.0f, depth = 0.0f;
  const bool front = ProjectToWindow(*camera_, *in * transform_, x, y, depth);
  // Far off-window points stay far off-window; NaN lands at the corner.
  auto pixel = [](float v) { return static_cast<int>(std::lround(v >= -1e9f ? std::min(v, 1e9f) : -1e9f)); };
  out->x = pixel(x);
  out->y = pixel(y);
  out->z = pixel(depth);
  // ProjectToWindow also reports failure for non-finite results, so those answer 1 as well.
  return front ? 0u : 1u;
}

bool GraphicsWindow::SegmentTouches(float x0, float y0, float x1, float y1) const {
  const P2 a{x0, y0}, b{x1, y1};
  const HitRegion& r = *region_;
  switch (r.type) {
    // A point region hits any segment within epsilon pixels of it.
    case POINT_RGN: return SegmentDistance(a, b, ToP2(r.pt)) <= static_cast<float>(r.epsilon);
    case CIRCLE_RGN: return SegmentDistance(a, b, ToP2(r.pt)) <= static_cast<float>(r.radius);
    default: {
      const std::vector<P2> poly = RegionPolygon(r);
      // A fence with fewer than three corners has no area and never hits.
      if (poly.size() < 3) return false;
      return InPolygon(poly, a) || InPolygon(poly, b) || CrossesPolygon(poly, a, b);
    }
  }
}

bool GraphicsWindow::SegmentInside(float x0, float y0, float x1, float y1) const {
  const P2 a{x0, y0}, b{x1, y1};
  const HitRegion& r = *region_;
  switch (r.type) {
    // Point regions have no inside, so window mode falls back to touching; polyline also forces
    // crossing for them.
    case POINT_RGN: return SegmentTouches(x0, y0, x1, y1);
    case CIRCLE_RGN: {
      const P2 c = ToP2(r.pt);
      const auto rad = static_cast<float>(r.radius);
      return std::hypot(a.x - c.x, a.y - c.y) <= rad && std::hypot(b.x - c.x, b.y - c.y) <= rad;
    }
    case RECT_RGN: {
      const std::vector<P2> poly = RegionPolygon(r);
      return InPolygon(poly, a) && InPolygon(poly, b);  // a rectangle is convex
    }
    default: {
      const std::vector<P2> poly = RegionPolygon(r);
      if (poly.size() < 3 || !InPolygon(poly, a) || !InPolygon(poly, b)) return false;
      // Both ends inside a concave fence: the segment must not leave it between them.
      for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const float d1 = Cross(a, b, poly[j]), d2 = Cross(a, b, poly[i]);
        const float d3 = Cross(poly[j], poly[i], a), d4 = Cross(poly[j], poly[i], b);
        // Only strict crossings of a fence edge count as leaving it; grazing a corner does not.
        if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return false;
      }
      return true;
    }
  }
}

void GraphicsWindow::setColor(ColorType t, float r, float g, float b) {
  // Only the line colour is kept; the other colour types are ignored.
  if (t == LINE_COLOR) lineColour_ = Point3(r, g, b);
}

void GraphicsWindow::polyline(int ct, Point3* xyz, Point3*, Point3*, int closed, int*) {
  if (!xyz || ct < 1) return;
  if (!(limits_ & GW_PICK)) {
    DrawnPolyline line;
    // Points are stored in world space through the transform current at this call, so a later
    // setTransform does not move them.
    for (int i = 0; i < ct; ++i) line.points.push_back(xyz[i] * transform_);
    line.colour = lineColour_;
    line.closed = closed != 0;
    drawn_.push_back(std::move(line));
    return;
  }
  // In pick mode with no region set, the polyline is ignored.
  if (!region_) return;
  std::vector<P2> pts(static_cast<std::size_t>(ct));
  for (int i = 0; i < ct; ++i) {
    IPoint3 s;
    transPoint(&xyz[i], &s);
    pts[static_cast<std::size_t>(i)] = {static_cast<float>(s.x), static_cast<float>(s.y)};
  }
  if (closed && ct > 1) pts.push_back(pts.front());
  // A single point becomes a zero-length segment so that it is still tested. For example, ct = 1
  // gives the segment (p, p).
  if (pts.size() == 1) pts.push_back(pts.front());
  const bool crossing = region_->crossing || region_->type == POINT_RGN;
  bool touches = false, inside = true;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const P2 a = pts[i], b = pts[i + 1];
    if (crossing) touches = touches || SegmentTouches(a.x, a.y, b.x, b.y);
    else inside = inside && SegmentInside(a.x, a.y, b.x, b.y);
  }
  // In window mode, one polyline outside the region sets windowFailed_, and checkHitCode then
  // stays false until clearHitCode, even if other polylines lay inside.
  if (crossing) {
    if (touches) hit_ = true;
  } else if (inside) {
    hit_ = true;
  } else {
    windowFailed_ = true;
  }
}

struct GraphicsWindowAccess {
  static std::vector<DrawnPolyline>& Drawn(GraphicsWindow& gw) { return gw.drawn_; }
};

namespace simhost::testcontrol {

std::vector<DrawnPolyline> DrawnPolylines(ViewExp& vp) {
  GraphicsWindow* gw = vp.getGW();
  // This returns a copy; a viewport without a graphics window gives an empty list.
  return gw ? GraphicsWindowAccess::Drawn(*gw) : std::vector<DrawnPolyline>();
}

void ClearDrawnPolylines(ViewExp& vp) {
  if (GraphicsWindow* gw = vp.getGW()) GraphicsWindowAccess::Drawn(*gw).clear();
}

}  // namespace simhost::testcontrol
