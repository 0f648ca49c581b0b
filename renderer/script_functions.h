// The renderer's script functions: read and change the process-wide settings,
// apply a preset, reset, open the playback window, ask for the version. Each checks
// its argument count and throws the script engine's errors.
#pragma once

#include "platform/host/script/script_values.h"

// whdSet name value: true when the setting took the value.
Value* WhdSet(Value** args, int count);
// whdGet name: a Float, a Point3 for a colour, else undefined.
Value* WhdGet(Value** args, int count);
// whdPreset index, whdReset: ok.
Value* WhdPreset(Value** args, int count);
Value* WhdReset(Value** args, int count);
// whdCloudPlayback and whdPlayback open the playback window: ok.
Value* WhdCloudPlayback(Value** args, int count);
Value* WhdPlayback(Value** args, int count);
// whdVersion: "0.2.0".
Value* WhdVersion(Value** args, int count);
