// Reading host materials, maps, lights and cameras by parameter name. None of
// their classes is known here, so every value is looked up through a list of
// candidate internal names: the first name the object has, compared ignoring
// letter case over all its parameter blocks, that reads at t wins; otherwise
// the caller's value stays as it was, so it is the default.
#pragma once

#include "platform/host/materials/texmap.h"
#include "platform/host/params/param_block.h"

#include <initializer_list>
#include <optional>
#include <span>

// A parameter found by name: its block, id and host type code.
struct ParamRef {
  IParamBlock2* block = nullptr;
  ParamID id = 0;
  int type = 0;
};

using ParamNames = std::span<const MCHAR* const>;

// The first parameter, over the object's blocks in order and each block's
// parameters in order, whose internal name equals name ignoring ASCII case.
std::optional<ParamRef> FindParamByName(Animatable* obj, const MCHAR* name);

// Float, angle, percentage and world parameters read as they are; integers
// and booleans convert.
bool GetFloatParam(Animatable* obj, TimeValue t, ParamNames names, float& value);
// Booleans and integers: nonzero is true.
bool GetBoolParam(Animatable* obj, TimeValue t, ParamNames names, bool& value);
// Colours of either colour code, and the red, green and blue of a colour with alpha.
bool GetColorParam(Animatable* obj, TimeValue t, ParamNames names, Color& value);
// The first texture-map parameter found whose value at t is not null.
Texmap* GetTexmapParam(Animatable* obj, TimeValue t, ParamNames names);

inline bool GetFloatParam(Animatable* obj, TimeValue t, std::initializer_list<const MCHAR*> names, float& value) {
  return GetFloatParam(obj, t, ParamNames(names.begin(), names.size()), value);
}
inline bool GetBoolParam(Animatable* obj, TimeValue t, std::initializer_list<const MCHAR*> names, bool& value) {
  return GetBoolParam(obj, t, ParamNames(names.begin(), names.size()), value);
}
inline bool GetColorParam(Animatable* obj, TimeValue t, std::initializer_list<const MCHAR*> names, Color& value) {
  return GetColorParam(obj, t, ParamNames(names.begin(), names.size()), value);
}
inline Texmap* GetTexmapParam(Animatable* obj, TimeValue t, std::initializer_list<const MCHAR*> names) {
  return GetTexmapParam(obj, t, ParamNames(names.begin(), names.size()));
}

// The text with ASCII letters lower-cased.
MSTR LowerAscii(MSTR text);
// The object's class name, lower-cased; empty for null.
MSTR LowerClassName(Animatable* obj);
