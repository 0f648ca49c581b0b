// The sibling products' classes the renderer recognises in a scene: their cloud and
// tornado objects, drawn as volumes, and the cloud product's material.
#pragma once

#include "platform/host/core/class_id.h"

inline constexpr Class_ID kCloudObjectClassId(0x4F1C8E27, 0x63B2A95D);
inline constexpr Class_ID kCloudMaterialClassId(0x4F1C8E29, 0x5A3D61B7);
inline constexpr Class_ID kTornadoObjectClassId(0x5E2C1C01, 0x2B8E41D7);
