// Whether a viewport click or selection region hits the plant object: its
// logo outline, projected into the viewport, against the region.
#include "plants/display/logo.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/host/scene/create_mouse.h"
#include "platform/host/scene/inode.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Pick distance in pixels handed to MakeHitRegion; a click's test square is read back from the
// region's epsilon, so with an epsilon of 4 a click at (100, 50) tests 96..104 by 46..54.
constexpr int kHitEpsilon = 4;  // pixels

// A closed screen rectangle: Contains counts points on its edges as inside.
struct ScreenRect {
  float xmin, ymin, xmax, ymax;
  bool Contains(const Point2& p) const { return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax; }
};

// Whether p lies in triangle abc: the three edge functions have no two signs.
bool InTriangle(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
  // Twice the signed area of triangle u v q; its sign says on which side of the line u to v the
  // point q lies.
  auto edge = [](const Point2& u, const Point2& v, const Point2& q) {
    return (v.x - u.x) * (q.y - u.y) - (v.y - u.y) * (q.x - u.x);
  };
  const float e0 = edge(a, b, p), e1 = edge(b, c, p), e2 = edge(c, a, p);
  const bool negative = e0 < 0.0f || e1 < 0.0f || e2 < 0.0f;
  const bool positive = e0 > 0.0f || e1 > 0.0f || e2 > 0.0f;
  // A point on an edge gives a zero and still counts as inside, whichever way the triangle winds.
  return !(negative && positive);
}

// The triangle and rectangle overlap when the rectangle's centre lies in the triangle (a triangle
// covering the whole rectangle), a corner lies in the rectangle (a triangle inside it), or an edge
// crosses it.
bool TriangleMeetsRect(const Point2& a, const Point2& b, const Point2& c, const ScreenRect& r) {
  const Point2 centre{0.5f * (r.xmin + r.xmax), 0.5f * (r.ymin + r.ymax)};
  if (InTriangle(centre, a, b, c)) return true;
  if (r.Contains(a) || r.Contains(b) || r.Contains(c)) return true;
  auto edge = [&](const Point2& p0, const Point2& p1) {
    return SegmentHitsRect(p0, p1, r.xmin, r.ymin, r.xmax, r.ymax);
  };
  return edge(a, b) || edge(b, c) || edge(c, a);
}

// The fence and any other region the window tests itself: the logo's lines
// drawn for hit testing.
int HitTestByLines(GraphicsWindow& gw, HitRegion& region, const Matrix3& tm, float logoSize) {
  const std::vector<Point3> lines = BuildLogo(logoSize);
  gw.setHitRegion(&region);
  gw.clearHitCode();
  // The saved limits are put back after drawing; meanwhile the window picks instead of shading, so
  // the polylines only set the hit code.
  const DWORD saved = gw.getRndLimits();
  gw.setRndLimits((saved | GW_PICK) & ~GW_ILLUM);
  gw.setTransform(tm);
  // i + 1 < size drops a trailing point that has no partner.
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    Point3 segment[2] = {lines[i], lines[i + 1]};
    gw.polyline(2, segment, nullptr, nullptr, 0, nullptr);
  }
  // The hit code is read before it is cleared and the region detached, leaving the window as it
  // was found.
  const int hit = gw.checkHitCode() ? 1 : 0;
  gw.setRndLimits(saved);
  gw.clearHitCode();
  gw.setHitRegion(nullptr);
  return hit;
}

}  // namespace

float WildholdObj::LogoSizeAt(TimeValue t) {
  // No parameter block gives size 1; SaneLogoSize also maps NaN and out-of-range sizes to 1.
  return SaneLogoSize(pblock2 ? pblock2->GetFloat(pb_logoSize, t) : 1.0f);
}

int WildholdObj::HitTest(TimeValue t, INode* inode, int type, int crossing, int, IPoint2* p, ViewExp* vpt) {
  if (!vpt || !vpt->IsAlive() || !inode || !p) return 0;
  GraphicsWindow* gw = vpt->getGW();
  if (!gw) return 0;
  try {
    HitRegion region;
    MakeHitRegion(region, type, crossing, kHitEpsilon, p);
    ScreenRect rect{};
    bool crossingMode = crossing != 0;
    // Point, rectangle and circle regions become one screen rectangle tested against the outline;
    // other region types are drawn as lines by the window itself.
    switch (region.type) {
      case POINT_RGN: {
        const auto x = static_cast<float>(region.pt.x), y = static_cast<float>(region.pt.y);
        const auto e = static_cast<float>(region.epsilon);
        rect = {x - e, y - e, x + e, y + e};
        // A click cannot enclose the logo, so it always hits on any overlap, whatever crossing
        // says.
        crossingMode = true;
        break;
      }
      case RECT_RGN:
        rect = {static_cast<float>(std::min(region.corner[0].x, region.corner[1].x)),
                static_cast<float>(std::min(region.corner[0].y, region.corner[1].y)),
                static_cast<float>(std::max(region.corner[0].x, region.corner[1].x)),
                static_cast<float>(std::max(region.corner[0].y, region.corner[1].y))};
        break;
      case CIRCLE_RGN: {
        const auto x = static_cast<float>(region.pt.x), y = static_cast<float>(region.pt.y);
        const auto r = static_cast<float>(region.radius);
        // A circle is tested by its bounding square, so its corners also count.
        rect = {x - r, y - r, x + r, y + r};
        break;
      }
      default: return HitTestByLines(*gw, region, inode->GetObjectTM(t), LogoSizeAt(t));
    }

    const std::vector<Point3> outline = BuildLogoOutline(LogoSizeAt(t));
    // The outline is in object space; with the object TM set, transPoint yields screen pixels.
    gw->setTransform(inode->GetObjectTM(t));
    std::vector<Point2> screen(outline.size());
    for (std::size_t i = 0; i < outline.size(); ++i) {
      IPoint3 s;
      gw->transPoint(&outline[i], &s);
      screen[i] = {static_cast<float>(s.x), static_cast<float>(s.y)};
    }
    // Crossing: one outline triangle touching the rectangle is enough; k + 2 < size ignores a
    // trailing partial triangle.
    if (crossingMode) {
      for (std::size_t k = 0; k + 2 < screen.size(); k += 3)
        if (TriangleMeetsRect(screen[k], screen[k + 1], screen[k + 2], rect)) return 1;
      return 0;
    }
    // Window selection: every projected outline vertex must lie inside the rectangle.
    return std::all_of(screen.begin(), screen.end(), [&](const Point2& q) { return rect.Contains(q); }) ? 1 : 0;
  } catch (const std::exception&) {
    // Any std::exception, such as a failed allocation while building the outline, reports no hit.
    return 0;  // no room to test: not hit
  }
}
