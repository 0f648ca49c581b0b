// The plug-in's script functions. plugin_statics.cpp publishes them as static
// primitives, in this order, so they live from load to unload. A function raises
// only the script engine's errors; a node without a plant object gets -1, false
// or "not a OstluneWildhold", never an error.
#pragma once

#include "platform/host/script/script_values.h"

// wildholdBrushes(): the built-in brush names in table order.
Value* WildholdBrushes(Value** args, int count);
// wildholdPaintStroke node brush points [scale [density [unitsPerMetre]]]: the
// painted triangle count after a stroke along world points, or -1.
Value* WildholdPaintStroke(Value** args, int count);
// wildholdVersion(): the plug-in's version text.
Value* WildholdVersion(Value** args, int count);
// wildholdErase node centre radius [strength]: the painted triangle count after
// erasing around a world point, or -1.
Value* WildholdErase(Value** args, int count);
// wildholdCount node what: painted triangles for #triangles, else painted items; -1.
Value* WildholdCount(Value** args, int count);
// wildholdBrushSet node brush setting value: true when a brush setting was written.
Value* WildholdBrushSet(Value** args, int count);
// wildholdAutoGrow node preset [year]: painted plus grown triangles after re-planning, or -1.
Value* WildholdAutoGrow(Value** args, int count);
// wildholdInfo node: the object's state line.
Value* WildholdInfo(Value** args, int count);
// wildholdAgingInfo node: the node's aging status.
Value* WildholdAgingInfo(Value** args, int count);
// wildholdAgeMaterials node [channel]: true when the aged materials were applied.
Value* WildholdAgeMaterials(Value** args, int count);
// wildholdAgeTargets node: how many targets of the plant object now age with it.
Value* WildholdAgeTargets(Value** args, int count);
