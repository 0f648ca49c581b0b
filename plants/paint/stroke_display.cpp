// The two viewport items of painting: the stroke being painted, as triangles,
// and the brush circle, as lines.
#include "plants/paint/stroke_display.h"

#include "plants/display/point_item.h"
#include "plants/wildhold_obj.h"

#include <cmath>
#include <numbers>

std::vector<Point3> BrushCircleLines(const Point3& centre, const Point3& normal, float radius) {
  const Point3 n = normal.Normalize();
  // The helper axis is chosen not nearly parallel to n, so the cross product below cannot vanish.
  // z is used while |n.z| < 0.9, otherwise x.
  const Point3 a = std::fabs(n.z) < 0.9f ? Point3(0.0f, 0.0f, 1.0f) : Point3(1.0f, 0.0f, 0.0f);
  const Point3 u = CrossProd(a, n).Normalize();
  const Point3 v = CrossProd(n, u);
  // The circle is lifted off the surface along the normal by 2% of the radius.
  const Point3 p0 = centre + n * (0.02f * radius);
  std::vector<Point3> out;
  out.reserve(2 * kBrushCircleSegments + 2);
  const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(kBrushCircleSegments);
  for (int i = 0; i < kBrushCircleSegments; ++i) {
    const float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
    // Each segment adds its two endpoints as one line, giving 2 × kBrushCircleSegments points. The
    // two points after the loop add the normal tick.
    out.push_back(p0 + (u * std::cos(a0) + v * std::sin(a0)) * radius);
    out.push_back(p0 + (u * std::cos(a1) + v * std::sin(a1)) * radius);
  }
  out.push_back(p0);
  // The tick runs along the normal, half a radius long.
  out.push_back(p0 + n * (0.5f * radius));
  return out;
}

void WildholdObj::SetStrokePreview(const wh::PlantMesh* stroke) {
  // A null stroke clears the preview.
  if (stroke) previewMesh = *stroke;
  else previewMesh = wh::PlantMesh();
  ++previewCounter;
  PointItem& item = *strokePreviewItem.Ensure();
  item.triangles = 1;
  const std::size_t n = previewMesh.TriangleCount();
  // Exactly 9 floats per triangle are copied.
  item.positions.assign(previewMesh.positions.begin(),
                        previewMesh.positions.begin() + static_cast<std::ptrdiff_t>(9 * n));
  item.colours.resize(3 * n);
  for (std::size_t k = 0; k < n; ++k) {
    const float* c = &previewMesh.colours[3 * k];
    const uint32_t packed = PackColour(c[0], c[1], c[2]);
    // Each triangle's colour is packed once and repeated for its three vertices.
    item.colours[3 * k] = item.colours[3 * k + 1] = item.colours[3 * k + 2] = packed;
  }
  ++item.changeCounter;
}

void WildholdObj::SetBrushCircle(const Point3* centre, const Point3* normal, float radius) {
  PointItem& item = *brushCircleItem.Ensure();
  item.lines = 1;
  item.positions.clear();
  item.colours.clear();
  // When the circle is off or there is no centre, the item is left empty. Its counter is still
  // bumped, so the old circle is dropped from the viewport.
  if (centre && normal && paintSettings.showCircle != 0) {
    for (const Point3& p : BrushCircleLines(*centre, *normal, radius))
      item.positions.insert(item.positions.end(), {p.x, p.y, p.z});
    // One colour per vertex: three position floats for each.
    item.colours.assign(item.positions.size() / 3, kBrushCircleColour);
  }
  ++item.changeCounter;
}
