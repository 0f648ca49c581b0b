// A ray of the host: an origin and a direction (not necessarily unit length).
#pragma once

#include "platform/host/maths/point3.h"

class Ray {
public:
  Point3 p;
  Point3 dir;
};
