// The class directory: every class descriptor of the loaded plug-ins.
#pragma once

#include "platform/host/class_desc.h"

namespace simhost {

void RegisterClassDesc(ClassDesc* cd, const void* library);
void ForgetLibraryClasses(const void* library);
ClassDesc* FindRegisteredClass(SClass_ID superClass, Class_ID classId);
int RegisteredClassCount();

}  // namespace simhost
