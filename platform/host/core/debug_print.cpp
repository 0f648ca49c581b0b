// The simulated host records its debug output for tests to read.
#include "platform/host/core/debug_print.h"

#include "platform/host/core/host_test_control.h"

#include <cstdarg>
#include <cwchar>
#include <mutex>
#include <vector>

namespace {

std::mutex gMutex;
std::vector<MSTR> gLines;

}  // namespace

void DebugPrint(const MCHAR* format, ...) {
  if (!format) return;
  wchar_t text[2048];
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(text, sizeof text / sizeof text[0], format, args);
  va_end(args);
  // A text too long for the buffer is cut, as the host's own buffer cuts it.
  if (n < 0) text[sizeof text / sizeof text[0] - 1] = L'\0';
  std::lock_guard lock(gMutex);
  gLines.emplace_back(text);
}

namespace simhost::testcontrol {

std::vector<MSTR> DebugOutput() {
  std::lock_guard lock(gMutex);
  return gLines;
}

void ClearDebugOutput() {
  std::lock_guard lock(gMutex);
  gLines.clear();
}

}  // namespace simhost::testcontrol
