// The host's Standard material (Class_ID (2, 0)) through its StdMat2 calls:
// simple colours and amounts, two-sidedness, self-illumination, and twelve map
// slots, each with a switch and an amount. Its values do not animate: the
// times the calls take are accepted and ignored.
#pragma once

#include "platform/host/materials/mtl.h"

// Map slots of the Standard material; slot i is sub-texture-map i.
inline constexpr int ID_AM = 0;   // ambient
inline constexpr int ID_DI = 1;   // diffuse
inline constexpr int ID_SP = 2;   // specular
inline constexpr int ID_SH = 3;   // specular level
inline constexpr int ID_SS = 4;   // glossiness
inline constexpr int ID_SI = 5;   // self-illumination
inline constexpr int ID_OP = 6;   // opacity
inline constexpr int ID_FI = 7;   // filter colour
inline constexpr int ID_BU = 8;   // bump
inline constexpr int ID_RL = 9;   // reflection
inline constexpr int ID_RR = 10;  // refraction
inline constexpr int ID_DP = 11;  // displacement
inline constexpr int STD_NUM_MAPS = 12;

inline constexpr Class_ID STANDARD_MTL_CLASS_ID{2, 0};

class StdMat2 : public Mtl {
public:
  virtual void SetDiffuse(const Color& c, TimeValue t) = 0;
  virtual void SetShininess(float v, TimeValue t) = 0;
  virtual void SetOpacity(float v, TimeValue t) = 0;
  virtual float GetOpacity(TimeValue t) = 0;
  virtual void SetSelfIllum(float v, TimeValue t) = 0;
  virtual void SetSelfIllumColorOn(BOOL on) = 0;
  virtual void SetSelfIllumColor(const Color& c, TimeValue t) = 0;
  virtual void SetTwoSided(BOOL on) = 0;
  virtual BOOL GetTwoSided() = 0;

  // Map slot switches and amounts. Putting a map into a slot switches it on.
  virtual void EnableMap(int id, BOOL on) = 0;
  virtual BOOL MapEnabled(int id) = 0;
  virtual void SetTexmapAmt(int id, float amount, TimeValue t) = 0;
  virtual float GetTexmapAmt(int id, TimeValue t) = 0;
};

StdMat2* NewDefaultStdMat();
