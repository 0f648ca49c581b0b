// The class directory: every class descriptor of the loaded plug-ins.
#pragma once

#include "platform/host/core/class_desc.h"
#include "platform/host/core/notifications.h"

#include <vector>

class Interface;
class RedrawViewsCallback;

namespace simhost {

void RegisterClassDesc(ClassDesc* cd, const void* library);
void ForgetLibraryClasses(const void* library);
ClassDesc* FindRegisteredClass(SClass_ID superClass, Class_ID classId);
int RegisteredClassCount();
// The registered notification procedures that lie in the module loaded at
// moduleBase; and dropping every registration of the given procedures, so that
// nothing calls into a library once its code is gone.
std::vector<NOTIFYPROC> ModuleNotificationProcs(const void* moduleBase);
void ForgetNotificationProcs(const std::vector<NOTIFYPROC>& procs);
// Runs every registered redraw-views callback (after each viewport redraw).
void RunRedrawViewsCallbacks(Interface* ip);
// The same as above for redraw-views callbacks whose objects lie in the module.
std::vector<RedrawViewsCallback*> ModuleRedrawCallbacks(const void* moduleBase);
void ForgetRedrawCallbacks(const std::vector<RedrawViewsCallback*>& callbacks);

}  // namespace simhost
