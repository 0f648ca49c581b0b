/*
 * Places a corner's object point in its box as -1 to 1 per axis, 0 on a flat axis.
 */
#include "renderer/materials/shade_contexts.h"

namespace owmesh {

Point3 CornerSC::PObjRelBox() {
  const Point3 centre = box.Center();
  const Point3 size = box.Width();
  Point3 r;
  for (int a = 0; a < 3; ++a) r[a] = size[a] != 0.0f ? (pObj[a] - centre[a]) / (size[a] * 0.5f) : 0.0f;
  return r;
}

}  // namespace owmesh
