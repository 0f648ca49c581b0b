#include "apps/files/replace_rights.h"

#include "apps/files/output_folders.h"
#include "apps/files/replace_rights_test_control.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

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

std::optional<std::string> ReadText(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether this process's user namespace maps the id it shows as `shown`, by the map
// at `mapPath` and the overflow id at `overflowPath`. Where /proc cannot be read, the
// process is taken to be in the initial namespace, which maps every id.
bool Mapped(std::uint32_t shown, const char* mapPath, const char* overflowPath) {
    const std::optional<std::string> map = ReadText(mapPath);
    if (!map) return true;
    const std::string overflowText = ReadText(overflowPath).value_or("");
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
    entry.ownerMapped = Mapped(entry.owner, "/proc/self/uid_map", "/proc/sys/kernel/overflowuid") &&
                        Mapped(group, "/proc/self/gid_map", "/proc/sys/kernel/overflowgid");
    return entry;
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
    // An owner the namespace does not map is shown under the overflow id, never the
    // renamer's own.
    auto owns = [&renamer](const RenamedEntry& e) { return e.ownerMapped && e.owner == renamer.uid; };
    const bool actsForOwners = (renamer.capabilities >> CAP_FOWNER & 1) != 0;
    if ((folder.mode & S_ISVTX) && renamer.mapped && !owns(*file) && !owns(folder) &&
        !(actsForOwners && file->ownerMapped))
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
    const Renamer renamer{::geteuid(), Mapped(::geteuid(), "/proc/self/uid_map", "/proc/sys/kernel/overflowuid"),
                          EffectiveCapabilities()};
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
            return overFile + "another user's file in the sticky folder '" + dir + "'" +
                   (file->ownerMapped ? ""
                                      : " (its owner has no id in this user namespace, so no capability held here "
                                        "acts for it)") +
                   "; have its owner remove it, or write elsewhere";
    }
    return {};
}

namespace testcontrol {

void SetStatxError(int err) { StatxError() = err; }

}  // namespace testcontrol
}  // namespace wh::app
