/*
 * Finds material, map, light and camera parameters by internal name and reads them with type
 * checks. FindParamByName walks each parameter block's definitions and returns the first name
 * match; each Get function tries its name list in order, skipping names that are absent, of a type
 * it does not read, or fail to read at t, and writes the caller's value only on success.
 */
#include "renderer/materials/param_lookup.h"

namespace {

// ASCII letters only; other characters, accented ones included, pass unchanged.
wchar_t LowerChar(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// b must end exactly where a does: "Base_Color" matches "base_color", but "base" does not match
// "base_color".
bool EqualIgnoringCase(const MSTR& a, const MCHAR* b) {
  std::size_t i = 0;
  for (; i < a.size(); ++i)
    if (b[i] == L'\0' || LowerChar(a[i]) != LowerChar(b[i])) return false;
  return b[i] == L'\0';
}

bool IsFloatType(int type) {
  return type == TYPE_FLOAT || type == TYPE_ANGLE || type == TYPE_PCNT_FRAC || type == TYPE_WORLD;
}
bool IsIntType(int type) { return type == TYPE_INT || type == TYPE_BOOL; }

}  // namespace

std::optional<ParamRef> FindParamByName(Animatable* obj, const MCHAR* name) {
  if (!obj || !name) return std::nullopt;
  const int blocks = obj->NumParamBlocks();
  for (int b = 0; b < blocks; ++b) {
    IParamBlock2* pb = obj->GetParamBlock(b);
    // Blocks that are null or have no description are skipped.
    if (!pb || !pb->GetDesc()) continue;
    const ParamBlockDesc2* desc = pb->GetDesc();
    for (int j = 0; j < desc->Count(); ++j) {
      const ParamDef& d = desc->GetParamDefByIndex(j);
      if (EqualIgnoringCase(d.int_name, name)) return ParamRef{pb, d.ID, d.type};
    }
  }
  return std::nullopt;
}

bool GetFloatParam(Animatable* obj, TimeValue t, ParamNames names, float& value) {
  for (const MCHAR* name : names) {
    const auto ref = FindParamByName(obj, name);
    if (!ref) continue;
    Interval valid = FOREVER;
    // A name of another type, such as a colour, falls through to the next name.
    if (IsFloatType(ref->type)) {
      float v = 0.0f;
      if (ref->block->GetValue(ref->id, t, v, valid)) {
        value = v;
        return true;
      }
    } else if (IsIntType(ref->type)) {
      int v = 0;
      if (ref->block->GetValue(ref->id, t, v, valid)) {
        // Integers and booleans convert, so true reads as 1.
        value = static_cast<float>(v);
        return true;
      }
    }
  }
  return false;
}

bool GetBoolParam(Animatable* obj, TimeValue t, ParamNames names, bool& value) {
  for (const MCHAR* name : names) {
    const auto ref = FindParamByName(obj, name);
    if (!ref || !IsIntType(ref->type)) continue;
    Interval valid = FOREVER;
    int v = 0;
    if (ref->block->GetValue(ref->id, t, v, valid)) {
      // Any nonzero integer, such as 2, is true.
      value = v != 0;
      return true;
    }
  }
  return false;
}

bool GetColorParam(Animatable* obj, TimeValue t, ParamNames names, Color& value) {
  for (const MCHAR* name : names) {
    const auto ref = FindParamByName(obj, name);
    if (!ref) continue;
    Interval valid = FOREVER;
    if (ref->type == TYPE_RGBA || ref->type == TYPE_COLOR) {
      Color c;
      if (ref->block->GetValue(ref->id, t, c, valid)) {
        value = c;
        return true;
      }
    } else if (ref->type == TYPE_FRGBA) {
      AColor c;
      if (ref->block->GetValue(ref->id, t, c, valid)) {
        // The alpha is dropped.
        value = Color(c.r, c.g, c.b);
        return true;
      }
    }
  }
  return false;
}

Texmap* GetTexmapParam(Animatable* obj, TimeValue t, ParamNames names) {
  for (const MCHAR* name : names) {
    const auto ref = FindParamByName(obj, name);
    if (!ref || ref->type != TYPE_TEXMAP) continue;
    Interval valid = FOREVER;
    Texmap* map = nullptr;
    // A parameter holding no map lets the next name be tried.
    if (ref->block->GetValue(ref->id, t, map, valid) && map) return map;
  }
  return nullptr;
}

MSTR LowerAscii(MSTR text) {
  for (wchar_t& c : text) c = LowerChar(c);
  return text;
}

MSTR LowerClassName(Animatable* obj) {
  if (!obj) return MSTR();
  MSTR name;
  obj->GetClassName(name, false);
  return LowerAscii(std::move(name));
}
