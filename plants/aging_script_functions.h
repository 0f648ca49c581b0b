// The plug-in's three aging script functions, registered with the others at load.
#pragma once

#include "platform/host/script/script_values.h"

// wildholdAgingInfo node: the node's aging status as a string.
Value* WildholdAgingInfo(Value** args, int count);
// wildholdAgeMaterials node [channel]: true when the aged materials were applied.
Value* WildholdAgeMaterials(Value** args, int count);
// wildholdAgeTargets node: how many targets of the plant object now age with it.
Value* WildholdAgeTargets(Value** args, int count);
