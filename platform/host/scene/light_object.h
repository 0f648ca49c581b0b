// Light objects: what a light tells the host about itself at a time, the
// standard lights with their decay, and the interfaces through which
// photometric lights and a light's custom attributes answer.
#pragma once

#include "platform/host/scene/object.h"

// Types of a light's state.
inline constexpr int OMNI_LGT = 0;
inline constexpr int SPOT_LGT = 1;
inline constexpr int DIRECT_LGT = 2;
inline constexpr int AMBIENT_LGT = 3;

struct LightState {
  int type = OMNI_LGT;
  BOOL on = TRUE;
  Point3 color{1.0f, 1.0f, 1.0f};
  float intens = 1.0f;  // the multiplier
  float hotsize = 43.0f;  // spot cone angles in degrees
  float fallsize = 45.0f;
  BOOL useAtten = FALSE;  // far attenuation
  float attenStart = 0.0f;
  float attenEnd = 0.0f;
  BOOL shadow = FALSE;
  BOOL affectSpecular = TRUE;
};

// A light points down its node's -z axis.
class LightObject : public Object {
public:
  SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  // REF_SUCCEED with the state filled, or REF_FAIL.
  virtual RefResult EvalLightState(TimeValue t, Interval& valid, LightState* ls) = 0;
};

// Decay of the standard lights.
inline constexpr int DECAY_NONE = 0;
inline constexpr int DECAY_INV = 1;
inline constexpr int DECAY_INVSQ = 2;

// Which attenuation distance SetAtten and GetAtten address.
inline constexpr int ATTEN_START = 2;
inline constexpr int ATTEN_END = 3;

// The host's standard lights (omni, spots, directional): their values are
// fixed over time and their state is made of them.
class GenLight : public LightObject {
public:
  GenLight(int type, MSTR className);

  Class_ID ClassID() override { return Class_ID(0x7A11, 0x1161); }
  void GetClassName(MSTR& s, bool localized = true) const override;
  RefResult EvalLightState(TimeValue t, Interval& valid, LightState* ls) override;

  virtual int Type() { return state_.type; }
  virtual void SetUseLight(int on) { state_.on = on ? TRUE : FALSE; }
  virtual BOOL GetUseLight() { return state_.on; }
  virtual void SetRGBColor(TimeValue, const Point3& c) { state_.color = c; }
  virtual Point3 GetRGBColor(TimeValue, Interval* valid = nullptr) { (void)valid; return state_.color; }
  virtual void SetIntensity(TimeValue, float f) { state_.intens = f; }
  virtual float GetIntensity(TimeValue, Interval* valid = nullptr) { (void)valid; return state_.intens; }
  virtual void SetHotspot(TimeValue, float f) { state_.hotsize = f; }
  virtual void SetFallsize(TimeValue, float f) { state_.fallsize = f; }
  virtual void SetUseAtten(int s) { state_.useAtten = s ? TRUE : FALSE; }
  virtual void SetAtten(TimeValue t, int which, float f);
  virtual void SetShadow(int s) { state_.shadow = s ? TRUE : FALSE; }
  virtual void SetAffectSpecular(BOOL on) { state_.affectSpecular = on; }
  virtual int GetDecayType() { return decayType_; }
  virtual void SetDecayType(int type) { decayType_ = type; }
  virtual float GetDecayRadius(TimeValue, Interval* valid = nullptr) { (void)valid; return decayRadius_; }
  virtual void SetDecayRadius(TimeValue, float f) { decayRadius_ = f; }
  // Lets the state evaluate or fail, as a broken light's does.
  void SetEvaluates(bool evaluates) { evaluates_ = evaluates; }

private:
  LightState state_;
  MSTR className_;
  int decayType_ = DECAY_NONE;
  float decayRadius_ = 40.0f;
  bool evaluates_ = true;
};

// The interface of photometric lights: the kind and size of their emitter and
// their real-world intensity in candela. Found with GetInterface on the light
// object or on one of its sub-animatables.
inline constexpr Interface_ID PHOTOMETRIC_LIGHT_INTERFACE{0x30331006, 0x2454BD3};

class IPhotometricLight {
public:
  virtual ~IPhotometricLight() = default;
  // The emitter's type code (534 to 543 for the emitters with a size).
  virtual int GetEmitterType() = 0;
  // The emitter's outline points in object space, at most bufSize of them into
  // points (which may be null); answers how many there are.
  virtual int GetShapePoints(Point3* points, int bufSize) = 0;
  virtual float GetRadius(TimeValue t) = 0;
  virtual float GetIntensity(TimeValue t) = 0;
};

// The interface of the custom attribute that says whether a light's emitter
// is seen by the camera.
inline constexpr Interface_ID LIGHT_CAMERA_VISIBILITY_INTERFACE{0x46AA0B9F, 0x64866FF3};

class ILightCameraVisibility {
public:
  virtual ~ILightCameraVisibility() = default;
  virtual BOOL GetVisibleToCamera(TimeValue t) = 0;
};
