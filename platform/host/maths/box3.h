// Axis-aligned box of the host; an initialised box is empty until points are added.
#pragma once

#include "platform/host/maths/matrix3.h"

class Box3 {
public:
  Point3 pmin, pmax;

  Box3() { Init(); }
  Box3(const Point3& a, const Point3& b) : pmin(a), pmax(b) {}

  void Init() {
    pmin = Point3(1e30f, 1e30f, 1e30f);
    pmax = Point3(-1e30f, -1e30f, -1e30f);
  }
  bool IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }
  Box3& operator+=(const Point3& p);
  Box3& operator+=(const Box3& b);
  Point3 Min() const { return pmin; }
  Point3 Max() const { return pmax; }
  Point3 Center() const { return (pmin + pmax) * 0.5f; }
  Point3 Width() const { return pmax - pmin; }
  bool Contains(const Point3& p) const;
  // Corner i (0..7): bit 0 picks max x, bit 1 max y, bit 2 max z.
  Point3 operator[](int i) const;
  // The box of the eight corners transformed by m.
  Box3 operator*(const Matrix3& m) const;
};
