// Whether a rename may put a new file in an output's place: what the system refuses
// only at the rename, after a run's work, told before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace wh::app {

// Empty when a file can be renamed over `target` (an existing file or a new name) in
// its folder; otherwise an error naming `path`, the output as it was given, and what
// to do: its folder is immutable or append-only, the file is, the file is a mount
// point (a file mounted over it, as containers mount single files), or it is another
// user's in a sticky folder whose owner this process is not (and it may not act for
// that owner). Where the system cannot say a file's attributes (statx fails, as on
// older kernels and under some seccomp filters), the sticky folder's rule still holds
// from the mode and owner.
std::string ReplaceRefusal(const std::string& path, const std::string& target);

// What a rename weighs of the output's folder, or of the file it replaces.
struct RenamedEntry {
    mode_t mode = 0;
    uid_t owner = 0;
    // Whether the owner and the group have ids in this process's user namespace: a
    // capability held in it reaches only files whose owner and group it both maps.
    bool ownerMapped = true;
    bool groupMapped = true;
    // The attributes that block a rename, as far as the system reports them.
    bool immutable = false;
    bool appendOnly = false;
    bool mountRoot = false;
};

// The process that renames: its file-system user id as its user namespace shows it,
// whether the namespace maps it (a namespace without a map shows every id as the
// overflow id, its own too), and its effective capabilities (bits 1 << CAP_...).
struct Renamer {
    uid_t uid = 0;
    bool mapped = true;
    std::uint64_t capabilities = 0;
};

enum class RenameBlock { None, FolderImmutable, FolderAppendOnly, FileImmutable, FileAppendOnly, MountPoint, Sticky };

// What keeps `renamer` from renaming a new file over `file` (none: a new name) in
// `folder`, by the system's rules. In a sticky folder a file may be replaced only by
// its owner, by the folder's (the owner's id alone: the group plays no part), or by a
// process with CAP_FOWNER in a user namespace that maps both the file's owner and its
// group; CAP_CHOWN alone is not enough. A renamer the namespace does not map cannot
// tell its own files from others': that rule is left to the rename.
RenameBlock RenameBlocked(const RenamedEntry& folder, const std::optional<RenamedEntry>& file,
                          const Renamer& renamer);

// Whether an owner id that the system reports as `shown` is mapped in a user
// namespace whose /proc/self/uid_map (or gid_map) reads `idMap`. An unmapped owner is
// shown as the overflow id (/proc/sys/kernel/overflowuid, `overflow`); where the map
// takes in the overflow id itself it may be that user's, and counts as mapped.
bool ShownIdMapped(std::uint32_t shown, std::string_view idMap, std::uint32_t overflow);

}  // namespace wh::app
