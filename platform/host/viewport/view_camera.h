// The camera of a simulated viewport and its projection to window pixels,
// shared by the graphics window and the viewport picture.
#pragma once

#include "platform/host/maths/matrix3.h"

// View space looks down -z with x to the right and y up; window pixels run
// right and down from the top-left corner.
struct ViewCamera {
  bool perspective = true;
  Matrix3 viewTm;              // world to view (the viewport's affine transform)
  float fov = 0.785398163f;    // perspective: horizontal field of view, radians
  float orthoWidth = 100.0f;   // orthographic: world units across the window
  int width = 640;
  int height = 480;
};

// Projects a world point to window pixels (x, y) and its distance in front of
// the camera (depth). False when the point is not in front of a perspective
// camera or does not project to finite pixels (x and y are then meaningless).
bool ProjectToWindow(const ViewCamera& camera, const Point3& world, float& x, float& y, float& depth);

// The world-to-view transform of a camera at eye looking at target, with up
// showing upward in the window (up must not be parallel to the view).
Matrix3 LookAtViewTm(const Point3& eye, const Point3& target, const Point3& up = Point3(0.0f, 0.0f, 1.0f));
