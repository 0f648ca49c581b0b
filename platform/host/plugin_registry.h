// The class directory: every class descriptor of the loaded plug-ins.
#pragma once

#include "platform/host/class_desc.h"

namespace simhost {

void RegisterClassDesc(ClassDesc* cd, const void* library);
void ForgetLibraryClasses(const void* library);
ClassDesc* FindRegisteredClass(SClass_ID superClass, Class_ID classId);
int RegisteredClassCount();
// Drops the notification registrations whose procedure lies in the module
// loaded at moduleBase, so that nothing calls into a library once it is gone.
void ForgetModuleNotifications(const void* moduleBase);

}  // namespace simhost
