/*
 * Formats in two passes, first measuring and then writing, into a string one byte longer than the
 * text; that last byte becomes the newline. For example, "x=%d" with 5 measures 3 and appends
 * "x=5\n".
 */
#include "renderer/debug_log.h"

#include "common/developer_folder.h"

#include <cstdarg>
#include <cstdio>
#include <string>

void DebugLog(const char* format, ...) {
  if (format == nullptr || !wh::DeveloperFolderExists()) return;
  try {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf consumes args, so the second pass needs this copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0) {
      va_end(again);
      return;
    }
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, again);
    va_end(again);
    line.back() = '\n';
    wh::AppendDeveloperLog("render_debug.txt", line);
  } catch (...) {
    // A line that cannot be built is dropped.
  }
}
