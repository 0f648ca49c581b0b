// The material and map classes the host itself offers. The class directory
// answers them after the loaded plug-ins' classes.
#pragma once

#include "platform/host/core/class_desc.h"

class Mtl;
class Texmap;

namespace simhost {

Mtl* NewPhysicalMtl();
Texmap* NewCheckerMap();
Texmap* NewNoiseMap();
Texmap* NewNormalBumpMap();

// The built-in class, or null (also for the Physical Material while a test
// has taken it away).
ClassDesc* FindBuiltInClass(SClass_ID superClass, Class_ID classId);

}  // namespace simhost
