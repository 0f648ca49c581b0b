// Camera objects: what a camera tells the host about its view at a time. A
// camera looks down its node's -z axis; its other settings are parameters,
// read by name.
#pragma once

#include "platform/host/scene/object.h"

struct CameraState {
  BOOL isOrtho = FALSE;
  float fov = 0.785398f;  // horizontal field of view in radians
  float tdist = 160.0f;   // target distance in scene units
};

class CameraObject : public Object {
public:
  SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  // REF_SUCCEED with the state filled, or REF_FAIL.
  virtual RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState* cs) = 0;
};
