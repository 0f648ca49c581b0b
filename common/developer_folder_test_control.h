// Test control of the developer folder; never used by plug-in code.
#pragma once

#include <string>

namespace wh::testcontrol {

// Points the developer folder at `path` (an empty path restores the fixed one) and
// forgets the remembered answer, so the next call tests the new path.
void SetDeveloperFolder(const std::string& path);

// The folder's path as it stands (the fixed one unless a test repointed it).
std::string DeveloperFolderPath();

}  // namespace wh::testcontrol
