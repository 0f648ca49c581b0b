// Helper objects: scene objects without geometry that the user places to
// control something (grids, dummies, sky helpers).
#pragma once

#include "platform/host/scene/object.h"

class HelperObject : public Object {
public:
  SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
  int IsRenderable() override { return 0; }
};
