#include "apps/files/replace_rights.h"

#include <filesystem>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wh::app {
namespace {

// Whether this process may act as the owner of any file (CAP_FOWNER), as the sticky
// folder's rule allows.
bool ActsForAnyOwner() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// The attributes that refuse a rename over the file or in the folder, as a word, or
// null. A system that cannot tell (no statx) leaves the rename to say.
const char* Fixed(const struct statx& st) {
    const auto set = st.stx_attributes & st.stx_attributes_mask;
    if (set & STATX_ATTR_IMMUTABLE) return "immutable";
    if (set & STATX_ATTR_APPEND) return "append-only";
    return nullptr;
}

}  // namespace

std::string ReplaceRefusal(const std::string& path, const std::string& target) {
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    const std::string dir = parent.empty() ? "." : parent.string();
    struct statx folder {};
    if (::statx(AT_FDCWD, dir.c_str(), 0, STATX_MODE | STATX_UID, &folder) != 0) return {};
    // An immutable folder takes no new name and an append-only one gives none up: no
    // temporary can be renamed into place there.
    if (const char* fixed = Fixed(folder)) return "cannot write '" + path + "': the folder '" + dir + "' is " + fixed;
    struct statx file {};
    if (::statx(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MODE | STATX_UID, &file) != 0) return {};
    if (const char* fixed = Fixed(file)) return "cannot replace '" + path + "': the file is " + fixed;
    const uid_t me = ::geteuid();
    if ((folder.stx_mode & S_ISVTX) && file.stx_uid != me && folder.stx_uid != me && !ActsForAnyOwner())
        return "cannot replace '" + path + "': another user's file in the sticky folder '" + dir + "'";
    return {};
}

}  // namespace wh::app
