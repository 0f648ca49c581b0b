// The host's debug output: printf-style lines for a debugger's output window.
#pragma once

#include "platform/host/core/strings.h"

void DebugPrint(const MCHAR* format, ...);
