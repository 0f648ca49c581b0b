/*
 * Projects world points into window pixels for a view camera, with y growing downward, and builds
 * a view transform from an eye, a target and an up vector.
 */
#include "platform/host/viewport/view_camera.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kNearDepth = 1e-4f;
}

bool ProjectToWindow(const ViewCamera& camera, const Point3& world, float& x, float& y, float& depth) {
  const Point3 v = world * camera.viewTm;
  const float w = static_cast<float>(std::max(camera.width, 1));
  const float h = static_cast<float>(std::max(camera.height, 1));
  depth = -v.z;
  if (camera.perspective) {
    // For example, fov pi/2 gives f = 1; with width 800, v.x = 10 and depth 10, x = 400 * (1 + 1)
    // = 800, the right edge.
    const float f = 1.0f / std::tan(0.5f * std::clamp(camera.fov, 1e-3f, 3.1f));
    const float d = std::max(depth, kNearDepth);
    x = 0.5f * w * (1.0f + v.x * f / d);
    y = 0.5f * h - 0.5f * w * v.y * f / d;  // square pixels: the vertical scale follows the width
    // Points at or behind the near depth are still placed, clamped to that depth, but reported as
    // not in front.
    return depth > kNearDepth && std::isfinite(x) && std::isfinite(y);
  }
  // A non-positive ortho width is treated as 1.
  const float scale = w / (camera.orthoWidth > 0.0f ? camera.orthoWidth : 1.0f);
  x = 0.5f * w + v.x * scale;
  y = 0.5f * h - v.y * scale;
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(depth);
}

Matrix3 LookAtViewTm(const Point3& eye, const Point3& target, const Point3& up) {
  const Point3 back = (eye - target).Normalize();  // view z points away from the target
  const Point3 right = CrossProd(up, back).Normalize();
  const Point3 trueUp = CrossProd(back, right);
  // The matrix built from these axes maps camera space to world space; its inverse maps world
  // space to view space.
  return Inverse(Matrix3(right, trueUp, back, eye));
}
