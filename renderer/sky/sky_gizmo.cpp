// The sky helper's gizmo in the viewport, drawn by Display and by HitTest: two
// circles of the icon size, a line towards the sun and a star of rays at its end,
// at the node's position and never turned or scaled with the node.
#include "platform/host/params/param_block.h"
#include "platform/host/scene/inode.h"
#include "platform/host/viewport/graphics_window.h"
#include "renderer/sky/sky_object.h"
#include "renderer/sky/sky_params.h"

#include <cmath>

namespace owsky {
namespace {

constexpr float kTwoPi = 6.283185307179586f;
constexpr float kDegToRad = 0.017453292519943295f;
constexpr int kCircleSegments = 32;
constexpr int kRays = 8;

// Takes only the node's world position, so the gizmo never rotates or scales with the node. It is
// the identity matrix when there is no node.
Matrix3 GizmoFrame(INode* node, TimeValue t) {
  return node ? TransMatrix(node->GetNodeTM(t).GetTrans()) : Matrix3();
}

// Draws in the window's current transform. The two circles of radius r lie in the XY and XZ
// planes, and each has 33 points because point 32 repeats point 0 to close it.
void DrawGizmo(GraphicsWindow* gw, float r, float azimuthDeg, float elevationDeg) {
  Point3 circle[kCircleSegments + 1];
  for (int j = 0; j <= kCircleSegments; ++j) {
    const float a = kTwoPi * static_cast<float>(j) / kCircleSegments;
    circle[j] = Point3(r * std::cos(a), r * std::sin(a), 0.0f);
  }
  gw->polyline(kCircleSegments + 1, circle, nullptr, nullptr, 0, nullptr);
  for (int j = 0; j <= kCircleSegments; ++j) {
    const float a = kTwoPi * static_cast<float>(j) / kCircleSegments;
    circle[j] = Point3(r * std::cos(a), 0.0f, r * std::sin(a));
  }
  gw->polyline(kCircleSegments + 1, circle, nullptr, nullptr, 0, nullptr);

  // Sun direction: azimuth turns from +Y towards +X, and elevation rises above XY. For example,
  // azimuth 90 and elevation 0 give (1, 0, 0), so the sun end sits at (4r, 0, 0).
  const float az = azimuthDeg * kDegToRad, el = elevationDeg * kDegToRad;
  const Point3 sun =
      Point3(std::sin(az) * std::cos(el), std::cos(az) * std::cos(el), std::sin(el)) * (4.0f * r);
  Point3 line[2] = {Point3(0.0f, 0.0f, 0.0f), sun};
  gw->polyline(2, line, nullptr, nullptr, 0, nullptr);
  // Eight rays of length r/2 spread out flat in the XY plane from the sun end.
  for (int j = 0; j < kRays; ++j) {
    const float b = kTwoPi * static_cast<float>(j) / kRays;
    Point3 ray[2] = {sun, sun + Point3(std::cos(b), std::sin(b), 0.0f) * (0.5f * r)};
    gw->polyline(2, ray, nullptr, nullptr, 0, nullptr);
  }
}

}  // namespace

// A half-extent of 4.6r covers the sun end at 4r plus rays of r/2 (4.5r) in any direction. For
// example, r = 500 gives a cube from -2300 to 2300.
void OWSkyObject::GetLocalBoundBox(TimeValue t, INode*, ViewExp*, Box3& box) {
  const float e = 4.6f * IconSize(t);
  box = Box3(Point3(-e, -e, -e), Point3(e, e, e));
}

// Moves the local box by the node's position only, matching the translation-only frame the gizmo
// is drawn in.
void OWSkyObject::GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
  GetLocalBoundBox(t, node, vpt, box);
  const Point3 at = GizmoFrame(node, t).GetTrans();
  box = Box3(box.pmin + at, box.pmax + at);
}

void OWSkyObject::DrawSkyGizmo(TimeValue t, INode* node, GraphicsWindow* gw) {
  gw->setTransform(GizmoFrame(node, t));
  // Without a block, the defaults azimuth 200 and elevation 30 are drawn.
  const float azimuth = pblock ? pblock->GetFloat(sky_sunAzimuth, t) : 200.0f;
  const float elevation = pblock ? pblock->GetFloat(sky_sunElevation, t) : 30.0f;
  DrawGizmo(gw, IconSize(t), azimuth, elevation);
}

// Draws white when the node is selected and (1, 0.78, 0.25) otherwise. It returns 0 whether or not
// it drew.
int OWSkyObject::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
  GraphicsWindow* gw = vpt && vpt->IsAlive() ? vpt->getGW() : nullptr;
  if (!gw) return 0;
  if (node && node->Selected()) gw->setColor(LINE_COLOR, 1.0f, 1.0f, 1.0f);
  else gw->setColor(LINE_COLOR, 1.0f, 0.78f, 0.25f);
  DrawSkyGizmo(t, node, gw);
  return 0;
}

// Redraws the gizmo in pick mode against a region of size 4 around p, and returns the window's hit
// code (nonzero on a hit).
int OWSkyObject::HitTest(TimeValue t, INode* node, int type, int crossing, int, IPoint2* p, ViewExp* vpt) {
  GraphicsWindow* gw = vpt && vpt->IsAlive() ? vpt->getGW() : nullptr;
  if (!gw || !p) return 0;
  HitRegion region;
  MakeHitRegion(region, type, crossing, 4, p);
  const DWORD saved = gw->getRndLimits();
  // Turns on picking and turns off lighting. The saved limits and the null hit region are restored
  // afterwards so later display draws normally.
  gw->setRndLimits((saved | GW_PICK) & ~GW_ILLUM);
  gw->setHitRegion(&region);
  gw->clearHitCode();
  DrawSkyGizmo(t, node, gw);
  gw->setRndLimits(saved);
  gw->setHitRegion(nullptr);
  return gw->checkHitCode();
}

}  // namespace owsky
