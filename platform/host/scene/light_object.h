// Light objects: what a light tells the host about itself at a time.
#pragma once

#include "platform/host/scene/object.h"

inline constexpr int OMNI_LGT = 0;
inline constexpr int SPOT_LGT = 1;
inline constexpr int DIRECT_LGT = 2;
inline constexpr int FSPOT_LGT = 3;
inline constexpr int TSPOT_LGT = 4;

struct LightState {
  int type = OMNI_LGT;
  BOOL on = TRUE;
  Point3 color{1.0f, 1.0f, 1.0f};
  float intens = 1.0f;
};

// A light points down its node's -z axis.
class LightObject : public Object {
public:
  SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  // REF_SUCCEED with the state filled, or REF_FAIL.
  virtual RefResult EvalLightState(TimeValue t, Interval& valid, LightState* ls) = 0;
};
