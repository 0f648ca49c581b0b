// Test control of the replace check; never used by the command's own code.
#pragma once

#include <optional>
#include <string>

namespace wh::app::testcontrol {

// Makes every statx call of ReplaceRefusal fail with `err`, as older kernels (ENOSYS)
// and some seccomp filters (EPERM) make it fail; 0 (the default) asks the system.
void SetStatxError(int err);

// Makes ReplaceRefusal read `uidMap` and `gidMap` as this process's /proc/self/uid_map
// and gid_map, as in a user namespace that maps only those ids: a file's owner or group
// shown as the overflow id is then unmapped unless the map takes that id in. Null (the
// default) reads the system's.
void SetIdMaps(std::optional<std::string> uidMap, std::optional<std::string> gidMap);

}  // namespace wh::app::testcontrol
