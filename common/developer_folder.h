// The developer folder: a fixed absolute path that exists only on developers' machines.
// When it exists, the renderer appends diagnostics to files inside it (the render log,
// the GPU sky line, the light list); elsewhere nothing is written.
#pragma once

#include <string>

namespace wh {

// The folder's fixed path. Only root can create it, so no other user can plant it.
inline constexpr const char* kDeveloperFolder = "/opt/OstluneWildholdDev/render_debug";

// True when the developer folder exists. Tested on the first call of the process and
// remembered; thread-safe.
bool DeveloperFolderExists();

// Appends `text` to the file `fileName` inside the developer folder. Does nothing when
// the folder does not exist or the file cannot be opened: the log never reports failures.
void AppendDeveloperLog(const char* fileName, const std::string& text);

}  // namespace wh
