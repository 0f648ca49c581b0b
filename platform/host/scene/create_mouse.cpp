/*
 * Maps a screen point onto the ground plane. Pixel (3, 2) at 0.5 units per pixel gives (1.5, -1,
 * 0), and a grid of 1 rounds that to (2, -1, 0).
 */
#include "platform/host/scene/create_mouse.h"

#include <cmath>

Point3 ViewExp::SnapPoint(const IPoint2& in, IPoint2& out, Matrix3*, DWORD) {
  out = in;
  float x = static_cast<float>(in.x) * worldPerPixel_;
  float y = -static_cast<float>(in.y) * worldPerPixel_;
  if (snapGrid_ > 0.0f) {
    x = std::round(x / snapGrid_) * snapGrid_;
    y = std::round(y / snapGrid_) * snapGrid_;
  }
  return Point3(x, y, 0.0f);
}
