// The renderer's developer log: printf-style lines appended to "render_debug.txt" in the
// developer folder, only on machines where that folder exists. Failures are never reported.
#pragma once

void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
