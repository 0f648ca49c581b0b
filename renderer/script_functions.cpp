/*
 * Implements the script functions over the process-wide RenderSettings. Writes go through
 * SetSettingByName. Reads walk kSettingTable and copy the field at the matching row's byte offset.
 * Preset and reset rewrite the whole settings and then refresh every rollout. Set, get and version
 * wrap their bodies in OutOfMemoryAs, so an allocation failure surfaces as a script exception.
 */
#include "renderer/script_functions.h"

#include "common/out_of_memory.h"
#include "engines/records/render_settings.h"
#include "renderer/playback/playback_window.h"
#include "renderer/setup/rend_dlg.h"
#include "renderer/version.h"

#include <cstring>
#include <string>

namespace {


// Only rows of these kinds hold a value that WhdGet can read; rows of other kinds are skipped
// while matching a name.
bool Valued(const SettingDesc& row) {
  switch (row.kind) {
    case kSettingFloat:
    case kSettingInt:
    case kSettingChoice:
    case kSettingBool:
    case kSettingColour: return true;
    default: return false;
  }
}

// Shared by both playback functions; name only labels the argument-count error.
Value* OpenPlayback(const MCHAR* name, int count) {
  check_arg_count(name, 0, count);
  OpenPlaybackWindow();
  return &ok;
}

}  // namespace

Value* WhdSet(Value** args, int count) {
  check_arg_count(L"whdSet", 2, count);
  // Script errors are the engine's to report; running out of memory becomes one.
  return wh::OutOfMemoryAs<MAXScriptException>("whdSet", [&]() -> Value* {
    const std::wstring name = args[0]->to_string();
    Value* v = args[1];
    float values[3] = {0.0f, 0.0f, 0.0f};
    // n counts the floats passed: 3 for a colour or point3, else 1, with a boolean sent as 1 or 0.
    int n = 1;
    if (v->is_color()) {
      const Point3 c = v->to_color();
      values[0] = c.x, values[1] = c.y, values[2] = c.z;
      n = 3;
    } else if (v->is_point3()) {
      const Point3 p = v->to_point3();
      values[0] = p.x, values[1] = p.y, values[2] = p.z;
      n = 3;
    } else if (v->is_bool()) {
      values[0] = v->to_bool() ? 1.0f : 0.0f;
    } else {
      values[0] = v->to_float();
    }
    return BooleanValue(SetSettingByName(name.c_str(), values, n));
  });
}

Value* WhdGet(Value** args, int count) {
  check_arg_count(L"whdGet", 1, count);
  return wh::OutOfMemoryAs<MAXScriptException>("whdGet", [&]() -> Value* {
    const std::wstring name = args[0]->to_string();
    for (const SettingDesc& row : kSettingTable) {
      if (!Valued(row) || !SettingNameMatches(row, name.c_str())) continue;
      // offset is a byte offset into the settings struct, and memcpy copies the bytes out without
      // casting the pointer to the field's type.
      const auto* field = reinterpret_cast<const unsigned char*>(&GlobalRenderSettings()) + row.offset;
      if (row.kind == kSettingColour) {
        float rgb[3];
        std::memcpy(rgb, field, sizeof rgb);
        return new Point3Value(Point3(rgb[0], rgb[1], rgb[2]));
      }
      if (row.kind == kSettingFloat) {
        float f;
        std::memcpy(&f, field, sizeof f);
        return new Float(f);
      }
      // Int, choice and bool rows are read as int32 and returned as a Float, so a choice of 2
      // reads back as 2.0.
      int32_t i;
      std::memcpy(&i, field, sizeof i);
      return new Float(static_cast<float>(i));
    }
    // No valued row matched the name.
    return &undefined;
  });
}

Value* WhdPreset(Value** args, int count) {
  check_arg_count(L"whdPreset", 1, count);
  const int preset = args[0]->to_int();
  ApplyQualityPreset(&GlobalRenderSettings(), preset);
  RefreshAllRollouts();
  return &ok;
}

Value* WhdReset(Value**, int count) {
  check_arg_count(L"whdReset", 0, count);
  InitRenderSettings(&GlobalRenderSettings());
  RefreshAllRollouts();
  return &ok;
}

Value* WhdCloudPlayback(Value**, int count) { return OpenPlayback(L"whdCloudPlayback", count); }

Value* WhdPlayback(Value**, int count) { return OpenPlayback(L"whdPlayback", count); }

Value* WhdVersion(Value**, int count) {
  check_arg_count(L"whdVersion", 0, count);
  return wh::OutOfMemoryAs<MAXScriptException>("whdVersion", [&]() -> Value* { return new String(kRendererVersion); });
}
