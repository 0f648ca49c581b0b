#include "apps/files/replace_rights.h"

#include "apps/files/output_folders.h"
#include "apps/files/replace_rights_test_control.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wh::app {
namespace {

// The error a test makes statx fail with; 0 asks the system.
int& StatxError() {
    static int err = 0;
    return err;
}

// The id maps a test reads in place of this process's (uid_map, gid_map); unset, the
// system's.
std::optional<std::string>& TestIdMap(bool groups) {
    static std::optional<std::string> maps[2];
    return maps[groups ? 1 : 0];
}

std::optional<std::string> ReadText(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether this process's user namespace maps the user id (or, for `groups`, the group
// id) it shows as `shown`. Where /proc cannot be read, the process is taken to be in
// the initial namespace, which maps every id.
bool Mapped(std::uint32_t shown, bool groups) {
    const std::optional<std::string> map =
        TestIdMap(groups) ? TestIdMap(groups) : ReadText(groups ? "/proc/self/gid_map" : "/proc/self/uid_map");
    if (!map) return true;
    const std::string overflowText =
        ReadText(groups ? "/proc/sys/kernel/overflowgid" : "/proc/sys/kernel/overflowuid").value_or("");
    std::uint32_t overflow = 65534;
    std::from_chars(overflowText.data(), overflowText.data() + overflowText.size(), overflow);
    return ShownIdMapped(shown, *map, overflow);
}

std::uint64_t EffectiveCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0 ? ~std::uint64_t{0} : 0;
    return data[0].effective | std::uint64_t{data[1].effective} << 32;
}

// The folder or file at `path` (a link followed or not, as `flags` say), as far as
// the system tells; nothing when it is not there or cannot be read.
std::optional<RenamedEntry> ReadEntry(const std::string& path, int flags) {
    RenamedEntry entry;
    gid_t group = 0;
    struct statx sx {};
    if (StatxError() == 0 &&
        ::statx(AT_FDCWD, path.c_str(), flags, STATX_MODE | STATX_UID | STATX_GID, &sx) == 0) {
        entry.mode = sx.stx_mode;
        entry.owner = sx.stx_uid;
        group = sx.stx_gid;
        // Only what the kernel says it reports counts (a mount root only from 5.8).
        const std::uint64_t set = sx.stx_attributes & sx.stx_attributes_mask;
        entry.immutable = (set & STATX_ATTR_IMMUTABLE) != 0;
        entry.appendOnly = (set & STATX_ATTR_APPEND) != 0;
        entry.mountRoot = (set & STATX_ATTR_MOUNT_ROOT) != 0;
    } else {
        // Without statx (older kernels, seccomp filters that refuse it), the mode and
        // owner still keep the sticky folder's rule; the attributes are left to the
        // rename to say.
        struct stat st {};
        if (::fstatat(AT_FDCWD, path.c_str(), &st, flags) != 0) return std::nullopt;
        entry.mode = st.st_mode;
        entry.owner = st.st_uid;
        group = st.st_gid;
    }
    entry.ownerMapped = Mapped(entry.owner, false);
    entry.groupMapped = Mapped(group, true);
    return entry;
}

// Why the capability to act for owners, held by `renamer`, does not reach `file`: the
// namespace leaves its owner or its group without an id. Empty when it holds none, or
// when that is not the cause.
std::string UnmappedCause(const RenamedEntry& file, const Renamer& renamer) {
    const char* const unmapped = !file.ownerMapped && !file.groupMapped ? "its owner and its group have"
                                 : !file.ownerMapped                     ? "its owner has"
                                 : !file.groupMapped                     ? "its group has"
                                                                         : nullptr;
    if (unmapped == nullptr || (renamer.capabilities >> CAP_FOWNER & 1) == 0) return {};
    return std::string(" (") + unmapped + " no id in this user namespace, so no capability held here acts for it)";
}

}  // namespace

RenameBlock RenameBlocked(const RenamedEntry& folder, const std::optional<RenamedEntry>& file,
                          const Renamer& renamer) {
    // An immutable folder takes no new name and an append-only one gives none up: no
    // temporary can be renamed into place there.
    if (folder.immutable) return RenameBlock::FolderImmutable;
    if (folder.appendOnly) return RenameBlock::FolderAppendOnly;
    if (!file) return RenameBlock::None;
    if (file->immutable) return RenameBlock::FileImmutable;
    if (file->appendOnly) return RenameBlock::FileAppendOnly;
    // Owning is the owner's id alone. An owner the namespace does not map is shown
    // under the overflow id, never the renamer's own.
    auto owns = [&renamer](const RenamedEntry& e) { return e.ownerMapped && e.owner == renamer.uid; };
    // The capability reaches a file only where the namespace maps its owner and its
    // group, both.
    const bool actsForOwner =
        (renamer.capabilities >> CAP_FOWNER & 1) != 0 && file->ownerMapped && file->groupMapped;
    if ((folder.mode & S_ISVTX) && renamer.mapped && !owns(*file) && !owns(folder) && !actsForOwner)
        return RenameBlock::Sticky;
    if (file->mountRoot) return RenameBlock::MountPoint;
    return RenameBlock::None;
}

bool ShownIdMapped(std::uint32_t shown, std::string_view idMap, std::uint32_t overflow) {
    if (shown != overflow) return true;
    // Lines of "first-inside first-outside count".
    while (!idMap.empty()) {
        const std::size_t end = idMap.find('\n');
        std::string_view line = idMap.substr(0, end);
        idMap = end == std::string_view::npos ? std::string_view() : idMap.substr(end + 1);
        std::uint64_t figures[3] = {};
        const char* at = line.data();
        const char* const stop = line.data() + line.size();
        bool read = true;
        for (std::uint64_t& figure : figures) {
            while (at != stop && *at == ' ') ++at;
            const auto [next, ec] = std::from_chars(at, stop, figure);
            read = read && ec == std::errc();
            at = next;
        }
        if (read && shown >= figures[0] && shown - figures[0] < figures[2]) return true;
    }
    return false;
}

std::string ReplaceRefusal(const std::string& path, const std::string& target) {
    const std::string dir = OutputFolder(target);
    const std::optional<RenamedEntry> folder = ReadEntry(dir, 0);
    if (!folder) return {};
    const std::optional<RenamedEntry> file = ReadEntry(target, AT_SYMLINK_NOFOLLOW);
    const std::string intoFolder = "cannot write '" + path + "': the folder '" + dir + "' is ";
    const std::string overFile = "cannot replace '" + path + "': ";
    const Renamer renamer{::geteuid(), Mapped(::geteuid(), false), EffectiveCapabilities()};
    switch (RenameBlocked(*folder, file, renamer)) {
        case RenameBlock::None: return {};
        case RenameBlock::FolderImmutable:
            return intoFolder + "immutable; write elsewhere, or clear its attribute (chattr -i)";
        case RenameBlock::FolderAppendOnly:
            return intoFolder + "append-only; write elsewhere, or clear its attribute (chattr -a)";
        case RenameBlock::FileImmutable:
            return overFile + "the file is immutable; write elsewhere, or clear its attribute (chattr -i)";
        case RenameBlock::FileAppendOnly:
            return overFile + "the file is append-only; write elsewhere, or clear its attribute (chattr -a)";
        case RenameBlock::MountPoint:
            return overFile + "a file is mounted over it, and a rename cannot replace a mount point; write elsewhere";
        case RenameBlock::Sticky:
            return overFile + "another user's file in the sticky folder '" + dir + "'" + UnmappedCause(*file, renamer) +
                   "; have its owner remove it, or write elsewhere";
    }
    return {};
}

namespace testcontrol {

void SetStatxError(int err) { StatxError() = err; }

void SetIdMaps(std::optional<std::string> uidMap, std::optional<std::string> gidMap) {
    TestIdMap(false) = std::move(uidMap);
    TestIdMap(true) = std::move(gidMap);
}

}  // namespace testcontrol
}  // namespace wh::app
