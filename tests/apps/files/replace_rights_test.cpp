// Whether a rename may put a new file in an output's place, told before the run: the
// system's rules as a function of the folder, the file and the process, for any user;
// read from the file system as root, also where statx is refused.
#include "apps/files/replace_rights.h"

#include "apps/files/replace_rights_test_control.h"
#include "tests/apps/folder_per_test.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using wh::app::RenameBlock;
using wh::app::RenamedEntry;
using wh::app::Renamer;

constexpr uid_t kUser = 1000, kOther = 1001, kShownUnmapped = 65534;
constexpr std::uint64_t kFowner = std::uint64_t{1} << CAP_FOWNER;
constexpr std::uint64_t kChown = std::uint64_t{1} << CAP_CHOWN;

RenamedEntry Folder(mode_t mode, uid_t owner, bool mapped = true, bool groupMapped = true) {
    return {S_IFDIR | mode, owner, mapped, groupMapped};
}
RenamedEntry File(uid_t owner, bool mapped = true, bool groupMapped = true) {
    return {S_IFREG | 0644, owner, mapped, groupMapped};
}

struct RenameCase {
    const char* what;
    RenamedEntry folder;
    std::optional<RenamedEntry> file;
    Renamer renamer;
    RenameBlock blocked;
};

void PrintTo(const RenamedEntry& e, std::ostream* os) {
    *os << "mode " << std::oct << e.mode << std::dec << ", owner " << e.owner << (e.ownerMapped ? "" : " unmapped")
        << (e.groupMapped ? "" : ", group unmapped") << (e.immutable ? ", immutable" : "")
        << (e.appendOnly ? ", append-only" : "") << (e.mountRoot ? ", a mount point" : "");
}

void PrintTo(const RenameCase& c, std::ostream* os) {
    *os << c.what << ": folder (";
    PrintTo(c.folder, os);
    *os << "), file (";
    if (c.file) PrintTo(*c.file, os);
    else *os << "none";
    *os << "), renamer uid " << c.renamer.uid << (c.renamer.mapped ? "" : " unmapped") << ", capabilities 0x"
        << std::hex << c.renamer.capabilities << std::dec;
}

}  // namespace

namespace wh::app {

void PrintTo(RenameBlock b, std::ostream* os) {
    static const char* const names[] = {"None",           "FolderImmutable", "FolderAppendOnly", "FileImmutable",
                                        "FileAppendOnly", "MountPoint",      "Sticky"};
    *os << names[static_cast<int>(b)];
}

}  // namespace wh::app

namespace {

TEST(RenameBlockedTest, FollowsTheSystemsRules) {
    RenamedEntry immutable = Folder(0755, kUser), appendOnly = Folder(0755, kUser);
    immutable.immutable = true;
    appendOnly.appendOnly = true;
    RenamedEntry immutableFile = File(kUser), appendOnlyFile = File(kUser), mounted = File(kUser);
    immutableFile.immutable = true;
    appendOnlyFile.appendOnly = true;
    mounted.mountRoot = true;
    const Renamer user{kUser, true, 0}, root{0, true, ~std::uint64_t{0}};
    // In a user namespace (a rootless container): root there, with every capability.
    const Renamer nsRoot{0, true, ~std::uint64_t{0}};
    const RenameCase cases[] = {
        {"a new name", Folder(0755, kUser), std::nullopt, user, RenameBlock::None},
        {"own file", Folder(0755, kUser), File(kUser), user, RenameBlock::None},
        {"another's file, no sticky bit", Folder(0777, kOther), File(kOther), user, RenameBlock::None},
        {"immutable folder, new name", immutable, std::nullopt, root, RenameBlock::FolderImmutable},
        {"append-only folder, new name", appendOnly, std::nullopt, root, RenameBlock::FolderAppendOnly},
        {"immutable file", Folder(0755, kUser), immutableFile, root, RenameBlock::FileImmutable},
        {"append-only file", Folder(0755, kUser), appendOnlyFile, root, RenameBlock::FileAppendOnly},
        {"a file mounted over it", Folder(0755, kUser), mounted, root, RenameBlock::MountPoint},
        {"sticky, a new name", Folder(01777, kOther), std::nullopt, user, RenameBlock::None},
        {"sticky, own file", Folder(01777, kOther), File(kUser), user, RenameBlock::None},
        {"sticky, own folder", Folder(01777, kUser), File(kOther), user, RenameBlock::None},
        {"sticky, another's file", Folder(01777, 0), File(kOther), user, RenameBlock::Sticky},
        {"sticky, CAP_FOWNER", Folder(01777, 0), File(kOther), Renamer{kUser, true, kFowner}, RenameBlock::None},
        {"sticky, CAP_CHOWN alone", Folder(01777, 0), File(kOther), Renamer{kUser, true, kChown},
         RenameBlock::Sticky},
        {"sticky, root", Folder(01777, kOther), File(kOther), root, RenameBlock::None},
        // The namespace maps the file's owner: its CAP_FOWNER reaches the file.
        {"sticky, namespace root, owner mapped", Folder(01777, kShownUnmapped, false), File(kOther), nsRoot,
         RenameBlock::None},
        // Neither the root-owned folder's owner nor the file's is mapped: both are
        // shown as the overflow id, and the capability reaches neither.
        {"sticky, namespace root, owner unmapped", Folder(01777, kShownUnmapped, false),
         File(kShownUnmapped, false), nsRoot, RenameBlock::Sticky},
        // The overflow id shown for an unmapped folder owner is not the renamer's own.
        {"sticky, renamer shown as the overflow id", Folder(01777, kShownUnmapped, false), File(kOther),
         Renamer{kShownUnmapped, true, 0}, RenameBlock::Sticky},
        // A namespace without a map shows every owner, its own too, as the overflow id.
        {"sticky, renamer unmapped", Folder(01777, kShownUnmapped, false), File(kShownUnmapped, false),
         Renamer{kShownUnmapped, false, ~std::uint64_t{0}}, RenameBlock::None},
        // Owning is the owner's id alone: a group the namespace does not map (a team's,
        // a set-group-id folder's) takes nothing from the owner.
        {"sticky, own file, group unmapped", Folder(01777, kOther), File(kUser, true, false), user, RenameBlock::None},
        {"sticky, namespace root, own file, group unmapped", Folder(01777, kShownUnmapped, false),
         File(0, true, false), nsRoot, RenameBlock::None},
        {"sticky, namespace root, own folder, group unmapped", Folder(01777, 0, true, false),
         File(kShownUnmapped, false, false), nsRoot, RenameBlock::None},
        // The capability reaches only a file whose owner and group the namespace both maps.
        {"sticky, namespace root, another's file, group unmapped", Folder(01777, kShownUnmapped, false),
         File(kOther, true, false), nsRoot, RenameBlock::Sticky},
    };
    for (const RenameCase& c : cases)
        EXPECT_EQ(wh::app::RenameBlocked(c.folder, c.file, c.renamer), c.blocked) << ::testing::PrintToString(c);
}

TEST(ShownIdMappedTest, AnOwnerShownAsTheOverflowIdIsMappedOnlyWhereTheMapTakesItIn) {
    const char* const initial = "         0          0 4294967295\n";
    const char* const rootless = "         0       1001          1\n";
    const char* const subordinate = "0 1001 1\n1 100000 65536\n";
    const struct Case {
        std::uint32_t shown;
        const char* map;
        std::uint32_t overflow;
        bool mapped;
    } cases[] = {
        {65534, initial, 65534, true},     {0, rootless, 65534, true},        {65534, rootless, 65534, false},
        {65534, rootless, 65000, true},    {65000, rootless, 65000, false},   {65534, subordinate, 65534, true},
        {65534, "", 65534, false},         {5, "", 65534, true},              {65534, "0 1001 65534\n", 65534, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wh::app::ShownIdMapped(c.shown, c.map, c.overflow), c.mapped)
            << "shown " << c.shown << ", overflow " << c.overflow << ", map '" << c.map << "'";
}

class ReplaceRefusalTest : public whtest::FolderPerTest {};

// This thread's effective capabilities, set for the test and restored after it.
class EffectiveCapabilities {
public:
    EffectiveCapabilities() { ::syscall(SYS_capget, &header_, saved_); }
    ~EffectiveCapabilities() { ::syscall(SYS_capset, &header_, saved_); }
    EffectiveCapabilities(const EffectiveCapabilities&) = delete;
    EffectiveCapabilities& operator=(const EffectiveCapabilities&) = delete;
    bool Drop(int capability) {
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {saved_[0], saved_[1]};
        data[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
        return ::syscall(SYS_capset, &header_, data) == 0;
    }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
};

// Another user's file in a sticky folder of a third: refused to a process that may not
// act for its owner, also where statx is refused and only the mode and owner are told.
TEST_F(ReplaceRefusalTest, AnotherUsersFileInAStickyFolderIsRefusedAlsoWithoutStatx) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
    const std::string folder = At("st"), file = At("st/g.obj");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::ofstream(file) << "old";
    ASSERT_EQ(::chown(folder.c_str(), 65533, 65533), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    EXPECT_EQ(wh::app::ReplaceRefusal(file, file), "") << "root acts for any owner";
    EffectiveCapabilities capabilities;
    ASSERT_TRUE(capabilities.Drop(CAP_FOWNER));
    const std::string refused = "cannot replace '" + file + "': another user's file in the sticky folder '" +
                                folder + "'; have its owner remove it, or write elsewhere";
    for (const int err : {0, ENOSYS, EPERM}) {
        wh::app::testcontrol::SetStatxError(err);
        EXPECT_EQ(wh::app::ReplaceRefusal(file, file), refused) << "statx failing with " << err;
    }
    wh::app::testcontrol::SetStatxError(0);
}

// Root in a user namespace that maps only its own ids (as `unshare -r` makes), told by
// the id maps it reads; the files' ids the maps leave out are those shown as the
// overflow id. A file or folder of its own is its own whatever its group; the
// refusal names as the cause only what the namespace does not map, and only where a
// capability would otherwise have acted for the owner.
TEST_F(ReplaceRefusalTest, InAUserNamespaceOwnFilesAreOwnAndTheRefusalNamesWhatIsUnmapped) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make other users' files";
    const std::uint32_t overflow = 65534, mapped = 65532, folderOwner = 65533;
    const std::string unmappedCause = " no id in this user namespace, so no capability held here acts for it)";
    const struct Case {
        const char* what;
        uid_t folderUid;
        gid_t folderGid;
        uid_t fileUid;
        gid_t fileGid;
        bool fowner;
        std::string cause;  // "-": not refused
    } cases[] = {
        {"own file, group unmapped", folderOwner, folderOwner, 0, overflow, true, "-"},
        {"own folder, group unmapped", 0, overflow, overflow, overflow, true, "-"},
        {"another's file, both mapped", folderOwner, folderOwner, mapped, mapped, true, "-"},
        {"another's file, group unmapped", folderOwner, folderOwner, mapped, overflow, true,
         " (its group has" + unmappedCause},
        {"another's file, owner unmapped", folderOwner, folderOwner, overflow, 0, true,
         " (its owner has" + unmappedCause},
        {"another's file, both unmapped", folderOwner, folderOwner, overflow, overflow, true,
         " (its owner and its group have" + unmappedCause},
        // Without the capability, the ids are not what keeps the file.
        {"another's file, both unmapped, no CAP_FOWNER", folderOwner, folderOwner, overflow, overflow, false, ""},
    };
    const std::string folder = At("st"), file = At("st/g.obj");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    std::ofstream(file) << "old";
    wh::app::testcontrol::SetIdMaps("         0          0          1\n", "         0          0          1\n");
    for (const Case& c : cases) {
        ASSERT_EQ(::chown(folder.c_str(), c.folderUid, c.folderGid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
        ASSERT_EQ(::chown(file.c_str(), c.fileUid, c.fileGid), 0);
        EffectiveCapabilities capabilities;
        if (!c.fowner) {
            ASSERT_TRUE(capabilities.Drop(CAP_FOWNER));
        }
        const std::string expected =
            c.cause == "-" ? ""
                           : "cannot replace '" + file + "': another user's file in the sticky folder '" + folder +
                                 "'" + c.cause + "; have its owner remove it, or write elsewhere";
        EXPECT_EQ(wh::app::ReplaceRefusal(file, file), expected) << c.what;
    }
    wh::app::testcontrol::SetIdMaps(std::nullopt, std::nullopt);
}

}  // namespace
