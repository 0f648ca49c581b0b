/*
 * Builds the logo as flat geometry from one size: an icon of circles, an ellipse and side
 * triangles, followed by the logo text drawn with a built-in stroke font. BuildLogo returns line
 * segments as point pairs; BuildLogoOutline returns triangles over the same icon shapes plus one
 * box around the text. LogoFrame derives every dimension from the size, so lines and outline stay
 * aligned. SegmentHitsRect clips a 2D segment against an axis-aligned rectangle.
 */
#include "plants/display/logo.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;
// BuildLogoOutline sizes the text box from this string's length, so the box always matches what
// DrawLogoText draws.
constexpr std::wstring_view kLogoText = L"OSTLUNEWILDHOLD";

// A glyph stroke in cell units: x across the glyph width, y up the cap height.
struct Stroke {
  // Cell units from 0 to 1, scaled by the frame's glyph width and height; kQ's tail alone goes
  // outside the cell.
  float x0, y0, x1, y1;
};

struct Glyph {
  const Stroke* strokes;
  int count;
};

constexpr Stroke kA[] = {{0, 0, 0.5f, 1}, {0.5f, 1, 1, 0}, {0.22f, 0.5f, 0.78f, 0.5f}};
constexpr Stroke kB[] = {{0, 0, 0, 1},          {0, 1, 1, 1},    {1, 1, 1, 0.5f},
                         {1, 0.5f, 0, 0.5f}, {1, 0.5f, 1, 0}, {1, 0, 0, 0}};
constexpr Stroke kC[] = {{1, 1, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
constexpr Stroke kD[] = {{0, 0, 0, 1}, {0, 1, 0.75f, 1}, {0.75f, 1, 1, 0.5f}, {1, 0.5f, 0.75f, 0}, {0.75f, 0, 0, 0}};
constexpr Stroke kE[] = {{1, 1, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0.5f, 0.8f, 0.5f}};
constexpr Stroke kF[] = {{0, 0, 0, 1}, {0, 1, 1, 1}, {0, 0.5f, 0.8f, 0.5f}};
constexpr Stroke kG[] = {{1, 1, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 0.5f}, {1, 0.5f, 0.5f, 0.5f}};
constexpr Stroke kH[] = {{0, 0, 0, 1}, {1, 0, 1, 1}, {0, 0.5f, 1, 0.5f}};
constexpr Stroke kI[] = {{0.5f, 1, 0.5f, 0}, {0, 1, 1, 1}, {0, 0, 1, 0}};
constexpr Stroke kL[] = {{0, 1, 0, 0}, {0, 0, 1, 0}};
constexpr Stroke kM[] = {{0, 0, 0, 1}, {0, 1, 0.5f, 0.5f}, {0.5f, 0.5f, 1, 1}, {1, 1, 1, 0}};
constexpr Stroke kN[] = {{0, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 1, 1}};
constexpr Stroke kO[] = {{0, 0, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 0}, {1, 0, 0, 0}};
constexpr Stroke kP[] = {{0, 0, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 0.5f}, {1, 0.5f, 0, 0.5f}};
constexpr Stroke kQ[] = {{0, 0, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 0}, {1, 0, 0, 0}, {0.5f, 0.25f, 1.15f, -0.12f}};
constexpr Stroke kR[] = {{0, 0, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 0.5f}, {1, 0.5f, 0, 0.5f}, {0, 0.5f, 1, 0}};
constexpr Stroke kS[] = {{1, 1, 0, 1}, {0, 1, 0, 0.5f}, {0, 0.5f, 1, 0.5f}, {1, 0.5f, 1, 0}, {1, 0, 0, 0}};
constexpr Stroke kT[] = {{0, 1, 1, 1}, {0.5f, 1, 0.5f, 0}};
constexpr Stroke kU[] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 1}};
constexpr Stroke kV[] = {{0, 1, 0.5f, 0}, {0.5f, 0, 1, 1}};
constexpr Stroke kW[] = {{0, 1, 0.25f, 0}, {0.25f, 0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.75f, 0}, {0.75f, 0, 1, 1}};
constexpr Stroke kX[] = {{0, 0, 1, 1}, {0, 1, 1, 0}};
constexpr Stroke kY[] = {{0, 1, 0.5f, 0.5f}, {1, 1, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0}};

template <int N>
constexpr Glyph G(const Stroke (&s)[N]) {
  return {s, N};
}

// The stroke font's capitals; J, K, Z and every other character draw nothing.
Glyph GlyphOf(wchar_t c) {
  switch (c) {
    case L'A': return G(kA);
    case L'B': return G(kB);
    case L'C': return G(kC);
    case L'D': return G(kD);
    case L'E': return G(kE);
    case L'F': return G(kF);
    case L'G': return G(kG);
    case L'H': return G(kH);
    case L'I': return G(kI);
    case L'L': return G(kL);
    case L'M': return G(kM);
    case L'N': return G(kN);
    case L'O': return G(kO);
    case L'P': return G(kP);
    case L'Q': return G(kQ);
    case L'R': return G(kR);
    case L'S': return G(kS);
    case L'T': return G(kT);
    case L'U': return G(kU);
    case L'V': return G(kV);
    case L'W': return G(kW);
    case L'X': return G(kX);
    case L'Y': return G(kY);
    default: return {nullptr, 0};
  }
}

// n segments round an ellipse, from angle 0 counter-clockwise.
void DrawLogoEllipse(std::vector<Point3>& lines, const Point3& origin, float cx, float cy, float rx, float ry, int n) {
  // Segment i runs from angle i/n to (i+1)/n of a full turn; the last one ends at the first point,
  // closing the shape with 2n points.
  for (int i = 0; i < n; ++i) {
    const float a0 = kTwoPi * static_cast<float>(i) / static_cast<float>(n);
    const float a1 = kTwoPi * static_cast<float>(i + 1) / static_cast<float>(n);
    DrawLogoSegment(lines, origin, cx + rx * std::cos(a0), cy + ry * std::sin(a0), cx + rx * std::cos(a1),
                    cy + ry * std::sin(a1));
  }
}

// The geometry of the logo at scale s = 3.5 x the logo size.
struct LogoFrame {
  float s, h, w, advance, baseline, penStart;
  // The members are initialised in declaration order, each from the ones before. Example: size 1
  // gives s 3.5, h 1.05, w 0.651, advance 1.008, baseline -1.47 and penStart 4.025.
  explicit LogoFrame(float size)
      : s(3.5f * SaneLogoSize(size)), h(0.3f * s), w(0.62f * h), advance(w + 0.34f * h), baseline(-0.42f * s),
        penStart(1.15f * s) {}
  // Five angles from 0.14 to 0.86 of pi, symmetric about a quarter turn. The minus on the cosine
  // puts i = 0 on the left and i = 2 on the centre line, 0.82 s up.
  float LeafAngle(int i) const { return (0.14f + 0.18f * static_cast<float>(i)) * kPi; }
  float LeafX(int i) const { return -0.62f * s * std::cos(LeafAngle(i)); }
  float LeafY(int i) const { return 0.62f * s * std::sin(LeafAngle(i)) + 0.2f * s; }
};

void DrawLogoIcon(std::vector<Point3>& lines, const Point3& origin, const LogoFrame& f) {
  const float s = f.s;
  // 5 circles of 14 segments, a 24-segment ellipse, 2 triangles of 3 segments and 2 circles of 8:
  // 116 segments.
  for (int i = 0; i < 5; ++i) DrawLogoCircle(lines, origin, f.LeafX(i), f.LeafY(i), 0.34f * s, 14);
  DrawLogoEllipse(lines, origin, 0.0f, -0.3f * s, 0.52f * s, 0.74f * s, 24);
  for (const float k : {-1.0f, 1.0f}) {
    DrawLogoSegment(lines, origin, 0.5f * k * s, -0.18f * s, 0.95f * k * s, -0.52f * s);
    DrawLogoSegment(lines, origin, 0.95f * k * s, -0.52f * s, 0.48f * k * s, -0.46f * s);
    DrawLogoSegment(lines, origin, 0.48f * k * s, -0.46f * s, 0.5f * k * s, -0.18f * s);
  }
  DrawLogoCircle(lines, origin, -0.22f * s, -0.3f * s, 0.06f * s, 8);
  DrawLogoCircle(lines, origin, 0.22f * s, -0.3f * s, 0.06f * s, 8);
}

void DrawLogoText(std::vector<Point3>& lines, const Point3& origin, const LogoFrame& f, std::wstring_view text) {
  float pen = f.penStart;
  for (const wchar_t c : text) {
    const Glyph g = GlyphOf(c);
    for (int i = 0; i < g.count; ++i) {
      const Stroke& st = g.strokes[i];
      DrawLogoSegment(lines, origin, pen + st.x0 * f.w, f.baseline + st.y0 * f.h, pen + st.x1 * f.w,
                      f.baseline + st.y1 * f.h);
    }
    // The pen advances even for characters with no glyph, so they leave a gap.
    pen += f.advance;
  }
}

void AddTriangle(std::vector<Point3>& triangles, float x0, float y0, float x1, float y1, float x2, float y2) {
  // Triangles are stored as three consecutive points in the z = 0 plane.
  triangles.insert(triangles.end(), {Point3(x0, y0, 0.0f), Point3(x1, y1, 0.0f), Point3(x2, y2, 0.0f)});
}

}  // namespace

// Sizes outside 0.01 to 100000, NaN included since every comparison with it fails, fall back to 1.
float SaneLogoSize(float size) { return size >= 0.01f && size <= 100000.0f ? size : 1.0f; }

void DrawLogoSegment(std::vector<Point3>& lines, const Point3& origin, float x0, float y0, float x1, float y1) {
  // Each segment adds two points, so the result is a flat list of line-segment pairs.
  lines.emplace_back(origin.x + x0, origin.y + y0, 0.0f);
  lines.emplace_back(origin.x + x1, origin.y + y1, 0.0f);
}

void DrawLogoCircle(std::vector<Point3>& lines, const Point3& origin, float cx, float cy, float r, int n) {
  DrawLogoEllipse(lines, origin, cx, cy, r, r, n);
}

void AddEllipse(std::vector<Point3>& triangles, float cx, float cy, float rx, float ry) {
  // A 16-triangle fan around the centre.
  for (int i = 0; i < 16; ++i) {
    const float a0 = kTwoPi * static_cast<float>(i) / 16.0f;
    const float a1 = kTwoPi * static_cast<float>(i + 1) / 16.0f;
    AddTriangle(triangles, cx, cy, cx + rx * std::cos(a0), cy + ry * std::sin(a0), cx + rx * std::cos(a1),
                cy + ry * std::sin(a1));
  }
}

std::vector<Point3> BuildLogo(float size) {
  const LogoFrame f(size);
  const Point3 origin(0.0f, 0.0f, 0.0f);
  std::vector<Point3> lines;
  // 116 icon segments plus 51 strokes for the glyphs of the logo text gives 167 segments of two
  // points each.
  lines.reserve(2 * 167);
  DrawLogoIcon(lines, origin, f);
  DrawLogoText(lines, origin, f, kLogoText);
  return lines;
}

std::vector<Point3> BuildLogoOutline(float size) {
  const LogoFrame f(size);
  const float s = f.s;
  std::vector<Point3> triangles;
  // 5 small ellipses and the large one at 16 triangles each, 2 side triangles and 2 for the text
  // box: 100 triangles.
  triangles.reserve(3 * 100);
  for (int i = 0; i < 5; ++i) AddEllipse(triangles, f.LeafX(i), f.LeafY(i), 0.34f * s, 0.34f * s);
  AddEllipse(triangles, 0.0f, -0.3f * s, 0.52f * s, 0.74f * s);
  for (const float k : {-1.0f, 1.0f})
    AddTriangle(triangles, 0.5f * k * s, -0.18f * s, 0.95f * k * s, -0.52f * s, 0.48f * k * s, -0.46f * s);
  const float m = 0.15f * f.h;
  const auto chars = static_cast<float>(kLogoText.size());
  // The text ends at the last glyph's right edge, penStart + (n - 1) * advance + w, which equals n
  // * advance - 0.34 h past penStart. A margin of 0.15 h is added on every side.
  const float x0 = f.penStart - m, x1 = f.penStart + chars * f.advance - 0.34f * f.h + m;
  const float y0 = f.baseline - m, y1 = f.baseline + f.h + m;
  AddTriangle(triangles, x0, y0, x1, y0, x1, y1);
  AddTriangle(triangles, x0, y0, x1, y1, x0, y1);
  return triangles;
}

// Keeps the part of the segment, between parameters t0 and t1, that lies inside each of the four
// edges in turn. p is the segment's direction and q the start's distance inside each edge. A
// segment parallel to an edge and outside it is rejected. Edges count as inside. Example: (-1,
// 0.5) to (2, 0.5) against the unit square gives t0 1/3 and t1 2/3, a hit.
bool SegmentHitsRect(const Point2& p0, const Point2& p1, float xmin, float ymin, float xmax, float ymax) {
  const float dx = p1.x - p0.x, dy = p1.y - p0.y;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {p0.x - xmin, xmax - p0.x, p0.y - ymin, ymax - p0.y};
  float t0 = 0.0f, t1 = 1.0f;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0f) {
      // With zero direction on this axis, the segment is either wholly outside this edge or never
      // crosses it.
      if (q[i] < 0.0f) return false;
      continue;
    }
    const float r = q[i] / p[i];
    // A negative p means the segment enters through this edge, which can only raise t0; a positive
    // p means it leaves, which can only lower t1. An empty interval means no overlap.
    if (p[i] < 0.0f) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  return true;
}
