// Writing files whole or not at all: temporaries beside their places, renamed together.
#include "apps/files/atomic_file.h"
#include "apps/files/atomic_file_test_control.h"
#include "common/count_text.h"
#include "common/ending_signals.h"
#include "common/fork_join.h"

#include "tests/apps/files/rename_set_fixture.h"
#include "tests/apps/files/signal_death_test.h"
#include "tests/apps/folder_per_test.h"
#include "tests/common/guarded_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using whtest::ReadFile;

class AtomicFileTest : public whtest::FolderPerTest {};

TEST_F(AtomicFileTest, FailedSecondFileLeavesNoTemporaries) {
    std::string error;
    const fs::path good = dir_ / "a.txt";
    const fs::path bad = dir_ / "missing" / "b.txt";
    EXPECT_FALSE(wh::app::WriteFilesAtomically({{good.string(), "a"}, {bad.string(), "b"}}, error));
    EXPECT_NE(error.find(bad.string()), std::string::npos) << error;
    EXPECT_EQ(FileCount(), 0u) << "the first file is not renamed into place either";
}

// A file whose text is made while it is written: its pieces in order; when the maker
// fails part-way, nothing is replaced, no temporary is left and the error says why.
TEST_F(AtomicFileTest, AStreamedFileIsWrittenWholeOrNotAtAll) {
    const fs::path a = dir_ / "a.txt", b = dir_ / "b.txt";
    std::ofstream(b) << "old";
    auto pieces = [](const wh::app::TextSink& put) {
        for (int i = 0; i < 1000; ++i)
            if (!put(std::to_string(i) + ",")) return;
    };
    std::string want;
    pieces([&](std::string_view p) {
        want += p;
        return true;
    });
    std::string error;
    ASSERT_TRUE(wh::app::WriteFilesAtomically({{a.string(), "A"}, {b.string(), pieces}}, error)) << error;
    EXPECT_EQ(ReadFile(b), want);

    std::ofstream(b) << "old";
    EXPECT_FALSE(wh::app::WriteFilesAtomically(
        {{a.string(), "new"}, {b.string(), [](const wh::app::TextSink& put) {
                                   put("partial");
                                   throw std::runtime_error("the mesh went away");
                               }}},
        error));
    EXPECT_EQ(error, "cannot write '" + b.string() + "': the mesh went away");
    EXPECT_EQ(ReadFile(a), "A");
    EXPECT_EQ(ReadFile(b), "old");
    EXPECT_EQ(FileCount(), 2u) << "no temporaries";
}

// A streamed file's maker that runs out of memory fails the write in the same words as
// before, and marks it so beside them, for the caller to say what the run can lower;
// no other failure is marked.
TEST_F(AtomicFileTest, AMakerOutOfMemoryIsMarkedBesideTheWords) {
    const fs::path b = dir_ / "b.txt";
    const struct {
        const char* what;
        fs::path path;
        std::function<void(const wh::app::TextSink&)> maker;
        std::string error;
        bool outOfMemory;
    } cases[] = {
        {"out of memory", b,
         [](const wh::app::TextSink& put) {
             put("partial");
             throw std::bad_alloc();
         },
         "cannot write '" + b.string() + "': out of memory", true},
        {"another exception", b,
         [](const wh::app::TextSink& put) {
             put("partial");
             throw std::runtime_error("the mesh went away");
         },
         "cannot write '" + b.string() + "': the mesh went away", false},
        {"a folder that is not there", dir_ / "missing" / "b.txt", [](const wh::app::TextSink&) {},
         "cannot write '" + (dir_ / "missing" / "b.txt").string() + "': there is no directory '" +
             (dir_ / "missing").string() + "'",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(b) << "old";
        std::string error;
        bool outOfMemory = false;
        EXPECT_FALSE(wh::app::WriteFilesAtomically({{c.path.string(), c.maker}}, error, {}, &outOfMemory));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(outOfMemory, c.outOfMemory);
        EXPECT_EQ(ReadFile(b), "old");
        EXPECT_EQ(FileCount(), 1u) << "no temporaries";
    }
    std::string error;
    bool outOfMemory = false;
    ASSERT_TRUE(wh::app::WriteFilesAtomically({{b.string(), [](const wh::app::TextSink& put) { put("new"); }}}, error,
                                              {}, &outOfMemory))
        << error;
    EXPECT_FALSE(outOfMemory);
    EXPECT_EQ(ReadFile(b), "new");
}

bool TakesUserAttributes(const fs::path& dir);

// Only a temporary of exactly this writer's form, of a process that no longer runs,
// goes when the same output is checked next; anything a user may have named alike, a
// run's input under any name, or an old file that a failed run marked as kept, stays.
TEST_F(AtomicFileTest, OnlyTemporariesOfDeadRunsAreCleared) {
    const std::string dead = "2147483000";  // beyond any process id in use
    const std::string stale = ".p.obj.wildhold-" + dead + "-aB3xY9.tmp";
    const std::string kept[] = {
        ".p.obj.wildhold-" + std::to_string(::getppid()) + "-aB3xY9.tmp",  // a run that still runs
        ".p.obj.wildhold-" + std::to_string(::getpid()) + "-aB3xY9.tmp",   // this process
        "p.obj.tmp" + dead,                                                 // a user's name
        ".p.obj.wildhold-" + dead + "-aB3xY.tmp",
        ".p.obj.wildhold-" + dead + "-aB3xY99.tmp",
        ".p.obj.wildhold-" + dead + "-aB3x-9.tmp",
        ".p.obj.wildhold-" + dead + "-aB3xY9.tmp~",
        ".p.obj.wildhold--aB3xY9.tmp",
        ".p.obj.wildhold-x" + dead + "-aB3xY9.tmp",
        ".q.obj.wildhold-" + dead + "-aB3xY9.tmp",  // another output's
        "p.obj.wildhold-" + dead + "-aB3xY9.tmp",
        ".p.obj.wildhold-2147483001-aB3xY9.tmp",  // an input
        ".p.obj.wildhold-2147483002-aB3xY9.tmp",  // an input through a link
        ".p.obj.wildhold-2147483003-aB3xY9.tmp",  // an input under another name
    };
    for (const std::string& name : kept) std::ofstream(dir_ / name) << "keep";
    const fs::path sticky = dir_ / ".p.obj.wildhold-2147483006-aB3xY9.tmp";
    const fs::path attribute = dir_ / ".p.obj.wildhold-2147483007-aB3xY9.tmp";
    std::ofstream(sticky) << "keep";
    ASSERT_EQ(::chmod(sticky.c_str(), 01644), 0);
    const bool attributes = TakesUserAttributes(dir_);
    if (attributes) {
        std::ofstream(attribute) << "keep";
        ASSERT_EQ(::setxattr(attribute.c_str(), "user.wildhold.kept", "1", 1, 0), 0);
    }
    std::ofstream(dir_ / stale) << "partial";
    fs::create_directories(dir_ / ".p.obj.wildhold-2147483004-aB3xY9.tmp" / "inside");
    fs::create_symlink("p.obj.tmp" + dead, dir_ / ".p.obj.wildhold-2147483005-aB3xY9.tmp");
    fs::create_symlink(".p.obj.wildhold-2147483002-aB3xY9.tmp", dir_ / "linked.whp");
    fs::create_hard_link(dir_ / ".p.obj.wildhold-2147483003-aB3xY9.tmp", dir_ / "hard.whp");
    const size_t before = FileCount();

    std::string error;
    ASSERT_TRUE(wh::app::CheckOutputPath((dir_ / "p.obj").string(), error,
                                         {(dir_ / ".p.obj.wildhold-2147483001-aB3xY9.tmp").string(),
                                          (dir_ / "linked.whp").string(), (dir_ / "hard.whp").string()}))
        << error;
    EXPECT_FALSE(fs::exists(dir_ / stale));
    for (const std::string& name : kept) EXPECT_EQ(ReadFile(dir_ / name), "keep") << name;
    EXPECT_EQ(ReadFile(sticky), "keep");
    if (attributes) {
        EXPECT_EQ(ReadFile(attribute), "keep");
    }
    EXPECT_TRUE(fs::is_directory(dir_ / ".p.obj.wildhold-2147483004-aB3xY9.tmp" / "inside"));
    EXPECT_TRUE(fs::is_symlink(dir_ / ".p.obj.wildhold-2147483005-aB3xY9.tmp"));
    EXPECT_EQ(FileCount(), before - 1) << "only the stale temporary went; checking writes nothing";
}

// A process id may name no process here and still a live run, in another pid namespace
// or on another machine sharing the folder: its temporary, locked by its writer, stays;
// once the lock goes, so does the temporary.
TEST_F(AtomicFileTest, ALockedTemporaryOfAnUnknownProcessStays) {
    const fs::path temp = dir_ / ".p.obj.wildhold-2147483000-aB3xY9.tmp";
    std::ofstream(temp) << "another run's";
    const int writer = ::open(temp.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    std::string error;
    ASSERT_TRUE(wh::app::CheckOutputPath((dir_ / "p.obj").string(), error)) << error;
    EXPECT_EQ(ReadFile(temp), "another run's");
    ::close(writer);
    ASSERT_TRUE(wh::app::CheckOutputPath((dir_ / "p.obj").string(), error)) << error;
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(FileCount(), 0u);
}

// Each temporary of a write is locked from its making until it is renamed, the time
// spent waiting for the folders included; so is each old file the renames exchange out
// under a temporary's name, until the set is in place: a sweep by a run in another pid
// namespace would take it for a dead run's temporary, and it may yet be put back.
TEST_F(AtomicFileTest, EveryTemporaryIsLockedUntilItsRename) {
    for (const char* name : {"a.mtl", "a.obj"}) std::ofstream(dir_ / name) << "old";
    std::vector<std::string> unlocked;
    size_t seen = 0;
    wh::app::testcontrol::SetBeforeRename([&](size_t i) {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".wildhold-") == std::string::npos) continue;
            ++seen;
            const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                unlocked.push_back(name + " before rename " + std::to_string(i) + ": " + ReadFile(entry.path()));
            if (fd >= 0) ::close(fd);
        }
    });
    std::string error;
    const bool written = wh::app::WriteFilesAtomically(
        {{(dir_ / "a.mtl").string(), "m"}, {(dir_ / "a.obj").string(), "o"}, {(dir_ / "a.png").string(), "p"}}, error);
    wh::app::testcontrol::SetBeforeRename(nullptr);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(seen, 9u) << "three temporaries, then old files in their places, before each rename";
    EXPECT_TRUE(unlocked.empty()) << unlocked.front();
    EXPECT_EQ(FileCount(), 3u);
}

// The temporaries are hidden beside their files, with the program's name, the process
// and a random part; they take the place of nothing, not even an older temporary.
TEST_F(AtomicFileTest, TemporariesHaveNamesNoUserPicks) {
    const std::regex form("\\.a\\.obj\\.wildhold-" + std::to_string(::getpid()) + "-[A-Za-z0-9]{6}\\.tmp");
    std::vector<std::string> seen;
    wh::app::testcontrol::SetBeforeRename([&](size_t i) {
        if (i != 0) return;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name != "a.obj" && name != "a.obj.tmp" + std::to_string(::getpid())) seen.push_back(name);
        }
    });
    std::ofstream(dir_ / ("a.obj.tmp" + std::to_string(::getpid()))) << "a user's";
    std::string error;
    for (int write = 0; write < 2; ++write)
        ASSERT_TRUE(wh::app::WriteFilesAtomically({{(dir_ / "a.obj").string(), "A"}}, error)) << error;
    wh::app::testcontrol::SetBeforeRename(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    for (const std::string& name : seen) EXPECT_TRUE(std::regex_match(name, form)) << name;
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(ReadFile(dir_ / ("a.obj.tmp" + std::to_string(::getpid()))), "a user's");
    EXPECT_EQ(FileCount(), 2u);
}

// An output whose temporary would not fit the system's limits on a name or a path is
// refused before anything is made, naming it and saying by how much.
TEST_F(AtomicFileTest, AnOutputTooLongForItsTemporaryIsRefused) {
    const size_t extra = std::string(".wildhold--XXXXXX.tmp").size() + 1 + std::to_string(::getpid()).size();
    const std::string fits((NAME_MAX - extra), 'f'), tooLong(NAME_MAX - extra + 1, 'n');
    // The folder written as "./" over and over, so that the path nears its limit.
    std::string deep = dir_.string();
    while (deep.size() + 2 + 20 < PATH_MAX) deep += "/.";
    struct Case {
        std::string path, says;
    };
    const Case cases[] = {
        {(dir_ / fits).string(), ""},
        {(dir_ / tooLong).string(),
         "the name is too long for its temporary (256 of " + std::to_string(NAME_MAX) + " bytes)"},
        {deep + "/p.obj",
         "the path is too long for its temporary (" + wh::Count(deep.size() + 1 + extra + 5) + " of " +
             wh::Count(PATH_MAX - 1) + " bytes)"},
    };
    for (const Case& c : cases) {
        const std::string expected = c.says.empty() ? "" : "cannot write '" + c.path + "': " + c.says;
        // Shown by their ends: the paths are long.
        auto tail = [](const std::string& text) { return text.substr(text.size() > 120 ? text.size() - 120 : 0); };
        std::string error;
        EXPECT_EQ(wh::app::CheckOutputPath(c.path, error), c.says.empty()) << tail(error);
        EXPECT_TRUE(error == expected) << tail(error) << "\nwanted " << tail(expected);
        error.clear();
        EXPECT_EQ(wh::app::WriteFilesAtomically({{c.path, "x"}}, error), c.says.empty()) << tail(error);
        EXPECT_TRUE(error == expected) << tail(error) << "\nwanted " << tail(expected);
    }
    EXPECT_EQ(FileCount(), 1u) << "only the name that fits";
}

// A replaced file keeps its mode, so a private file stays private, and its owner where
// this process may give it; a new file takes the mode files are made with.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsModeAndOwner) {
    const mode_t umask = ::umask(022);
    for (const mode_t mode : {0600, 0640, 0755, 0444}) {
        const fs::path p = dir_ / "paint.whp";
        fs::remove(p);
        std::ofstream(p) << "old";
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
        std::string error;
        ASSERT_TRUE(wh::app::WriteFilesAtomically({{p.string(), "new"}}, error)) << error;
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(ReadFile(p), "new");
    }
    std::string error;
    ASSERT_TRUE(wh::app::WriteFilesAtomically({{(dir_ / "new.whp").string(), "new"}}, error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "new.whp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::umask(umask);
    if (::geteuid() == 0) {
        const fs::path p = dir_ / "theirs.whp";
        std::ofstream(p) << "old";
        ASSERT_EQ(::chown(p.c_str(), 4321, 4322), 0);
        ASSERT_TRUE(wh::app::WriteFilesAtomically({{p.string(), "new"}}, error)) << error;
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
}

class RenameSetTest : public whtest::RenameSetFixture {};

using whtest::Held;

// Rename k of the set fails (each in turn, then none): every file replaced before it is
// put back, the very file, with its bytes and mode; a new name is removed again; no
// temporary is left, and the error names the output and says nothing was replaced.
// Where the file system cannot exchange two files, the files before k stay replaced,
// as they always were there, and the error and a note before it say so.
TEST_F(RenameSetTest, AFailedRenamePutsBackEveryFileReplacedBeforeIt) {
    MakeOld();
    const std::map<std::string, std::string> old = Held(dir_);
    const std::vector<wh::app::FileContents> set = Set();
    const mode_t umask = ::umask(0);
    ::umask(umask);
    std::ostringstream newModeText;
    newModeText << "mode " << std::oct << (0666 & ~umask);
    const std::string newMode = newModeText.str();
    for (const bool exchange : {true, false}) {
        wh::app::testcontrol::SetNoExchange(!exchange);
        for (size_t k = 0; k <= outputs_.size(); ++k) {
            const std::string row = std::string(exchange ? "exchanging" : "without exchange") + ", rename " +
                                    std::to_string(k) + " failing";
            const std::map<std::string, ino_t> inodes = MakeOld();
            wh::app::testcontrol::SetRenameError([k](size_t i, bool back) { return !back && i == k ? EBUSY : 0; });
            std::string error;
            std::vector<std::string> notes;
            const bool written = wh::app::WriteFilesAtomically(
                set, error, [&notes](const std::string& note) { notes.push_back(note); });
            EXPECT_EQ(written, k == outputs_.size()) << row;

            std::map<std::string, std::string> expected = old;
            std::string replaced;
            for (size_t j = 0; j < k && j < outputs_.size(); ++j) {
                const Output& o = outputs_[j];
                // A new name is removed again, also without exchange.
                if (o.file == nullptr && k < outputs_.size()) continue;
                const std::string file = o.file != nullptr ? o.file : o.name;
                const auto had = old.find(file);
                const std::string mode = had != old.end() ? had->second.substr(0, had->second.find(':')) : newMode;
                if (!exchange || k == outputs_.size()) expected[file] = mode + ": new " + o.name;
                if (!exchange && o.file != nullptr) replaced += (replaced.empty() ? "'" : ", '") + set[j].path + "'";
            }
            EXPECT_EQ(Held(dir_), expected) << row;
            if (exchange && k < outputs_.size()) {
                for (const auto& [file, inode] : inodes) EXPECT_EQ(Inode(dir_ / file), inode) << row << ": " << file;
            }
            if (k < outputs_.size()) {
                const std::string failed = "cannot replace '" + set[k].path + "': " + std::strerror(EBUSY);
                const std::string kept = "; already replaced, as their file system cannot exchange two files to keep "
                                         "the old ones: " + replaced + "; the others are as they were";
                EXPECT_EQ(error, failed + (replaced.empty() ? "; nothing was replaced" : kept)) << row;
            }
            // Without exchange, each folder is told of once, where a later rename may fail.
            std::vector<std::string> toldOf;
            for (const fs::path& folder : {dir_, fs::canonical(dir_ / "real")}) {
                if (!exchange && k > (folder == dir_ ? 0u : 2u))
                    toldOf.push_back("the file system of '" + folder.string() +
                                         "' cannot exchange two files, so should a later rename fail, what was "
                                         "replaced there stays replaced; write to another file system to have a "
                                     "failed run put every old file back");
            }
            EXPECT_EQ(notes, toldOf) << row;
        }
    }
}

// Runs `write` in a child process that then ends, as a run does, so that its
// temporaries are a dead run's to the sweeps that follow: what the write said.
std::string InARunThatEnds(const std::function<std::string()>& write) {
    int said[2];
    if (::pipe(said) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        const std::string error = write();
        const bool written = ::write(said[1], error.data(), error.size()) == static_cast<ssize_t>(error.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(said[1]);
    std::string error;
    char buffer[4096];
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<size_t>(n));
    ::close(said[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return error;
}

// The temporaries (and kept old files) in `dir` of the file named `name`.
std::vector<std::string> TemporariesOf(const fs::path& dir, const std::string& name) {
    std::vector<std::string> temps;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with("." + name + ".wildhold-")) temps.push_back(entry.path());
    return temps;
}

bool HasKeptAttribute(const std::string& path) {
    return ::getxattr(path.c_str(), "user.wildhold.kept", nullptr, 0) >= 0;
}

bool IsSticky(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) != 0;
}

// Whether files in `dir` take user extended attributes here.
bool TakesUserAttributes(const fs::path& dir) {
    const fs::path probe = dir / "attribute_probe";
    std::ofstream(probe) << "";
    const bool takes = ::setxattr(probe.c_str(), "user.wildhold.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return takes;
}

// A putting back that fails itself says which file, and where its old file is: under
// its temporary's name, whole, marked on the file itself so that the next run's sweep
// keeps it once this run has ended (an extended attribute, else the sticky bit of its
// mode); where neither can be set, the error says that a sweep would take it. The
// other files are put back.
TEST_F(RenameSetTest, AnOldFileNotPutBackIsMarkedAndOutlivesTheNextRunsSweep) {
    const struct {
        const char* what;
        int attributeError, modeError;
        bool attribute, sticky;
        std::string words;  // after the temporary's name
    } cases[] = {
        {"an attribute", 0, 0, true, false, "': rename it back"},
        {"no user attributes", ENOTSUP, 0, false, true,
         "', marked by its sticky bit: rename it back, then clear the bit (chmod -t)"},
        {"no sign", ENOTSUP, EPERM, false, false,
         "', which could not be marked as kept, so that another run writing there would take it for a dead run's "
         "temporary: rename it back before one does"},
    };
    const bool attributes = TakesUserAttributes(dir_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.attribute && !attributes) {
            std::printf("the file system of %s takes no user attributes: the attribute is not tried\n", dir_.c_str());
            continue;
        }
        MakeOld();
        const std::vector<wh::app::FileContents> set = Set();
        const std::string error = InARunThatEnds([&] {
            wh::app::testcontrol::SetRenameError(
                [](size_t i, bool back) { return (i == 3 && !back) || (i == 0 && back) ? EIO : 0; });
            wh::app::testcontrol::SetKeepSignErrors(c.attributeError, c.modeError);
            std::string e;
            wh::app::WriteFilesAtomically(set, e);
            return e;
        });
        const std::vector<std::string> temps = TemporariesOf(dir_, "g.obj");
        ASSERT_EQ(temps.size(), 1u) << error;
        const std::string& kept = temps[0];
        EXPECT_TRUE(std::regex_match(fs::path(kept).filename().string(),
                                     std::regex("\\.g\\.obj\\.wildhold-[0-9]+-[A-Za-z0-9]{6}\\.tmp")))
            << kept;
        EXPECT_EQ(ReadFile(kept), "old obj");
        EXPECT_EQ(error, "cannot replace '" + set[3].path + "': Input/output error; '" + set[0].path +
                             "' could not be put back (Input/output error): its old file is " +
                             (c.attribute || c.sticky ? "kept as '" : "'") + kept + c.words +
                             "; the others are as they were");
        EXPECT_EQ(HasKeptAttribute(kept), c.attribute);
        EXPECT_EQ(IsSticky(kept), c.sticky);
        EXPECT_EQ(ReadFile(dir_ / "g.obj"), "new g.obj");
        EXPECT_FALSE(fs::exists(dir_ / "g.mtl"));
        EXPECT_EQ(ReadFile(dir_ / "real/v.png"), "old png");
        EXPECT_EQ(ReadFile(dir_ / "P.whp"), "old paint");
        EXPECT_EQ(FileCount(), 5u) << "the files, the link, the folder and the old file kept";

        // The next run writing there: its sweep takes an unmarked one for a dead run's.
        std::string checked;
        ASSERT_TRUE(wh::app::CheckOutputPath((dir_ / "g.obj").string(), checked)) << checked;
        EXPECT_EQ(fs::exists(kept), c.attribute || c.sticky);
    }
}

// Makes `dir` take no new name and lose none, to this process too: immutable for root,
// whom folder modes do not stop (where the file system has the attribute), read-only
// for any other user. Undone when it goes.
class Unchangeable {
public:
    explicit Unchangeable(const fs::path& dir) : dir_(dir) {}
    ~Unchangeable() { Set(false); }
    Unchangeable(const Unchangeable&) = delete;
    Unchangeable& operator=(const Unchangeable&) = delete;

    // False with errno where it cannot be done here.
    bool Set(bool on) const {
        if (::geteuid() != 0) return ::chmod(dir_.c_str(), on ? 0555 : 0755) == 0;
        const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        const int err = errno;
        ::close(fd);
        errno = err;
        return done;
    }
    // What the system says to a change in it.
    static std::string Refusal() { return std::strerror(::geteuid() == 0 ? EPERM : EACCES); }

private:
    fs::path dir_;
};

// The folder stops taking changes during the renames, so that the last rename fails
// and neither the putting back nor the removing of temporaries can be done there (the
// output in another folder is put back). The error names the old file kept, the new
// file not removed and the temporary not removed; once the folder takes changes again
// and the run is over, the next run's sweep removes that temporary and keeps the old
// file.
TEST_F(RenameSetTest, AFolderThatStopsTakingChangesDuringTheRenamesLeavesNothingUnsaid) {
    const Unchangeable folder(dir_);
    if (!folder.Set(true) || !folder.Set(false))
        GTEST_SKIP() << "cannot make " << dir_ << " immutable here: " << std::strerror(errno);
    MakeOld();
    const std::vector<wh::app::FileContents> set = Set();
    const std::string error = InARunThatEnds([&] {
        wh::app::testcontrol::SetBeforeRename([&](size_t i) {
            if (i == 3) folder.Set(true);
        });
        std::string e;
        wh::app::WriteFilesAtomically(set, e);
        return e;
    });
    ASSERT_TRUE(folder.Set(false));
    const std::vector<std::string> kept = TemporariesOf(dir_, "g.obj"), left = TemporariesOf(dir_, "P.whp");
    ASSERT_EQ(kept.size(), 1u) << error;
    ASSERT_EQ(left.size(), 1u) << error;
    EXPECT_TRUE(HasKeptAttribute(kept[0]) || IsSticky(kept[0]));
    const std::string no = Unchangeable::Refusal();
    const std::string sign = IsSticky(kept[0])
                                 ? "', marked by its sticky bit: rename it back, then clear the bit (chmod -t)"
                                 : "': rename it back";
    EXPECT_EQ(error, "cannot replace '" + set[3].path + "': " + no + "; '" + set[0].path + "' could not be put back (" +
                         no + "): its old file is kept as '" + kept[0] + sign +
                         "; the new '" + set[1].path + "' could not be removed (" + no +
                         "); the others are as they were; the temporary '" + left[0] + "' of '" + set[3].path +
                         "' could not be removed (" + no + ")");
    EXPECT_EQ(ReadFile(kept[0]), "old obj");
    EXPECT_EQ(ReadFile(left[0]), "new P.whp");
    EXPECT_EQ(ReadFile(dir_ / "real/v.png"), "old png");
    EXPECT_EQ(ReadFile(dir_ / "P.whp"), "old paint");
    for (const char* name : {"g.obj", "P.whp"}) {
        std::string checked;
        ASSERT_TRUE(wh::app::CheckOutputPath((dir_ / name).string(), checked)) << checked;
    }
    EXPECT_TRUE(fs::exists(kept[0]));
    EXPECT_FALSE(fs::exists(left[0]));
}

// The same folder, before the renames (a file's maker fails once it stops taking
// changes) or after them (the last rename, in another folder, succeeds): the
// temporaries the run could not remove, or the old file, are named.
TEST_F(AtomicFileTest, TemporariesAndOldFilesThatCannotBeRemovedAreNamed) {
    const Unchangeable folder(dir_ / "a");
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    if (!folder.Set(true) || !folder.Set(false))
        GTEST_SKIP() << "cannot make " << dir_ / "a" << " immutable here: " << std::strerror(errno);
    const std::string a = (dir_ / "a/x.obj").string(), b = (dir_ / "b/y.obj").string();
    const std::string no = Unchangeable::Refusal();

    std::string error;
    EXPECT_FALSE(wh::app::WriteFilesAtomically(
        {{a, "A"}, {(dir_ / "a/z.obj").string(), [&folder](const wh::app::TextSink& put) {
                        put("partial");
                        folder.Set(true);
                        throw std::runtime_error("the mesh went away");
                    }}},
        error));
    ASSERT_TRUE(folder.Set(false));
    const std::vector<std::string> x = TemporariesOf(dir_ / "a", "x.obj"), z = TemporariesOf(dir_ / "a", "z.obj");
    ASSERT_EQ(x.size(), 1u) << error;
    ASSERT_EQ(z.size(), 1u) << error;
    EXPECT_EQ(error, "cannot write '" + (dir_ / "a/z.obj").string() + "': the mesh went away; the temporary '" + x[0] +
                         "' of '" + a + "' could not be removed (" + no + "); the temporary '" + z[0] + "' of '" +
                         (dir_ / "a/z.obj").string() + "' could not be removed (" + no + ")");
    fs::remove(x[0]);
    fs::remove(z[0]);

    std::ofstream(a) << "old";
    wh::app::testcontrol::SetBeforeRename([&folder](size_t i) {
        if (i == 1) folder.Set(true);
    });
    std::vector<std::string> notes;
    const bool written = wh::app::WriteFilesAtomically(
        {{a, "A"}, {b, "B"}}, error, [&notes](const std::string& note) { notes.push_back(note); });
    wh::app::testcontrol::SetBeforeRename(nullptr);
    ASSERT_TRUE(folder.Set(false));
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(ReadFile(a), "A");
    EXPECT_EQ(ReadFile(b), "B");
    const std::vector<std::string> old = TemporariesOf(dir_ / "a", "x.obj");
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(ReadFile(old[0]), "old");
    EXPECT_EQ(notes, std::vector<std::string>{"the old file of '" + a + "' could not be removed (" + no +
                                              "); it is left as '" + old[0] + "'"});
}

// A folder put where an output goes, while the write runs, fails the set: the files
// renamed before it are put back, and the folder stays as it is.
TEST_F(AtomicFileTest, AFolderInAnOutputsPlaceFailsTheWholeSet) {
    const fs::path a = dir_ / "a.png", b = dir_ / "b.png", c = dir_ / "c.png";
    for (const fs::path& p : {a, b, c}) std::ofstream(p) << "old";
    wh::app::testcontrol::SetBeforeRename([&](size_t i) {
        if (i != 2) return;
        // Someone puts a folder where the third file goes while the write runs.
        fs::remove(c);
        fs::create_directories(c / "inside");
    });
    std::string error;
    EXPECT_FALSE(wh::app::WriteFilesAtomically({{a.string(), "A"}, {b.string(), "B"}, {c.string(), "C"}}, error));
    wh::app::testcontrol::SetBeforeRename(nullptr);
    EXPECT_EQ(error, "cannot replace '" + c.string() + "': Is a directory; nothing was replaced");
    EXPECT_EQ(ReadFile(a), "old");
    EXPECT_EQ(ReadFile(b), "old");
    EXPECT_TRUE(fs::is_directory(c / "inside"));
    EXPECT_EQ(FileCount(), 3u) << "no temporaries";
}

// An ending signal while the files are written removes the temporaries, and the signal
// then ends the process as it would have.
[[noreturn]] void WriteAndGetSignal(const std::string& dir, int sig) {
    whtest::ReadyToDieOfSignals();
    std::string error;
    wh::app::WriteFilesAtomically({{dir + "/a.mtl", "m"}, {dir + "/a.obj", [sig](const wh::app::TextSink& put) {
                                                              put(std::string(1 << 20, 'a'));
                                                              std::raise(sig);
                                                              put("the rest");
                                                          }}},
                                  error);
    std::exit(0);  // not reached
}

// A signal that comes once the first file is replaced waits for the others, then ends
// the process as it would have: the files land together.
[[noreturn]] void WriteAndGetSignalAfterTheFirstRename(const std::string& dir, int sig) {
    whtest::ReadyToDieOfSignals();
    wh::app::testcontrol::SetBeforeRename([sig](size_t i) {
        if (i == 1) std::raise(sig);
    });
    std::string error;
    wh::app::WriteFilesAtomically({{dir + "/a.mtl", "m"}, {dir + "/a.obj", "o"}, {dir + "/a.whp", "p"}}, error);
    std::exit(0);  // not reached
}

// Earlier tests may leave threads running, so a dying process is started afresh
// rather than forked from this one: in a fork of a process with threads, a thread
// sanitizer holds the signal back until after the rename.
TEST_F(AtomicFileTest, AnEndingSignalDuringTheWriteLeavesNoTemporaries) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::ofstream(dir_ / "a.obj") << "old";
    for (const int sig : wh::EndingSignals()) {
        if (sig == SIGXFSZ) continue;  // ignored while writing (TheFileSizeLimitFailsTheWriteWithAMessage)
        EXPECT_EXIT(WriteAndGetSignal(dir_.string(), sig), ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(FileCount(), 1u) << "signal " << sig;
        EXPECT_EQ(ReadFile(dir_ / "a.obj"), "old");
    }
}

TEST_F(AtomicFileTest, AnEndingSignalDuringTheRenamesWaitsForTheLast) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int sig : wh::EndingSignals()) {
        if (sig == SIGXFSZ) continue;  // ignored while writing
        for (const char* name : {"a.mtl", "a.obj", "a.whp"}) std::ofstream(dir_ / name) << "old";
        EXPECT_EXIT(WriteAndGetSignalAfterTheFirstRename(dir_.string(), sig), ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(ReadFile(dir_ / "a.mtl"), "m") << "signal " << sig;
        EXPECT_EQ(ReadFile(dir_ / "a.obj"), "o") << "signal " << sig;
        EXPECT_EQ(ReadFile(dir_ / "a.whp"), "p") << "signal " << sig;
        EXPECT_EQ(FileCount(), 3u) << "no temporaries, signal " << sig;
    }
}

// A signal during the renames, whose third rename then fails and whose first file
// cannot be put back: the second is put back, the first's old file stays whole under
// its temporary's name (the signal's cleaning removes no such name), and only then
// does the signal end the process.
[[noreturn]] void FailPuttingBackAndGetSignal(const std::string& dir, int sig) {
    whtest::ReadyToDieOfSignals();
    wh::app::testcontrol::SetBeforeRename([sig](size_t i) {
        if (i == 1) std::raise(sig);
    });
    wh::app::testcontrol::SetRenameError(
        [](size_t i, bool back) { return (i == 2 && !back) || (i == 0 && back) ? EIO : 0; });
    std::string error;
    wh::app::WriteFilesAtomically({{dir + "/a.mtl", "m"}, {dir + "/a.obj", "o"}, {dir + "/a.whp", "p"}}, error);
    std::exit(0);  // not reached
}

TEST_F(AtomicFileTest, AnEndingSignalWaitsForThePuttingBackAndKeepsAnOldFileNotPutBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* name : {"a.mtl", "a.obj", "a.whp"}) std::ofstream(dir_ / name) << "old " << name;
    EXPECT_EXIT(FailPuttingBackAndGetSignal(dir_.string(), SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(ReadFile(dir_ / "a.mtl"), "m");
    EXPECT_EQ(ReadFile(dir_ / "a.obj"), "old a.obj");
    EXPECT_EQ(ReadFile(dir_ / "a.whp"), "old a.whp");
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(dir_))
        if (entry.path().filename().string().starts_with(".a.mtl.wildhold-")) kept.push_back(ReadFile(entry.path()));
    EXPECT_EQ(kept, std::vector<std::string>{"old a.mtl"});
    EXPECT_EQ(FileCount(), 4u) << "the three files and the old one kept";
}

// A signal sent to one of the pool's threads (as the system may choose any thread that
// does not block it) while the renames run neither removes a temporary nor splits the
// set.
[[noreturn]] void WriteAndSignalAWorker(const std::string& dir) {
    std::atomic<pid_t> worker{0};
    wh::RunWorkers(2, [&worker](unsigned w) {
        if (w == 1) worker.store(::gettid());
        // The caller waits, so that index 1 runs on a pool thread.
        wh::test::WaitUntil([&worker] { return worker.load() != 0; });
    });
    if (worker.load() == ::gettid()) {
        std::fputs("no pool thread started\n", stderr);
        std::exit(2);
    }
    wh::app::testcontrol::SetBeforeRename([&worker](size_t i) {
        if (i != 0) return;
        ::tgkill(::getpid(), worker.load(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // for a handler there to run
    });
    std::string error;
    const bool written =
        wh::app::WriteFilesAtomically({{dir + "/a.mtl", "m"}, {dir + "/a.obj", "o"}, {dir + "/a.whp", "p"}}, error);
    std::exit(written ? 0 : 1);
}

TEST_F(AtomicFileTest, ASignalToAWorkerDuringTheRenamesLeavesTheSetWhole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* name : {"a.mtl", "a.obj", "a.whp"}) std::ofstream(dir_ / name) << "old";
    // The worker holds the signal; the write goes on.
    EXPECT_EXIT(WriteAndSignalAWorker(dir_.string()), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(dir_ / "a.mtl"), "m");
    EXPECT_EQ(ReadFile(dir_ / "a.obj"), "o");
    EXPECT_EQ(ReadFile(dir_ / "a.whp"), "p");
    EXPECT_EQ(FileCount(), 3u) << "no temporaries";
}

// Over the file size limit (ulimit -f) the write fails saying so, instead of the
// process being ended by SIGXFSZ, and nothing is replaced or left behind.
[[noreturn]] void WriteOverTheSizeLimit(const std::string& dir) {
    const struct rlimit limit {1 << 16, 1 << 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool written =
        wh::app::WriteFilesAtomically({{dir + "/a.mtl", "m"}, {dir + "/a.obj", std::string(1 << 20, 'a')}}, error);
    std::fputs(error.c_str(), stderr);
    std::exit(written ? 1 : 0);
}

TEST_F(AtomicFileTest, TheFileSizeLimitFailsTheWriteWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* name : {"a.mtl", "a.obj"}) std::ofstream(dir_ / name) << "old";
    EXPECT_EXIT(WriteOverTheSizeLimit(dir_.string()), ::testing::ExitedWithCode(0),
                "cannot write '.*/a.obj': File too large");
    EXPECT_EQ(ReadFile(dir_ / "a.mtl"), "old");
    EXPECT_EQ(ReadFile(dir_ / "a.obj"), "old");
    EXPECT_EQ(FileCount(), 2u) << "no temporaries";
}

// Two processes writing the same files at once: the second, started while the first
// renames, lands its set whole after the first's.
TEST_F(AtomicFileTest, TwoWritersOfTheSameFilesLandOneSetAfterTheOther) {
    const std::string a = (dir_ / "a.obj").string(), b = (dir_ / "a.mtl").string(), c = (dir_ / "a.png").string();
    const fs::path renaming = dir_ / "first-renaming";
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        wh::app::testcontrol::SetBeforeRename([&](size_t i) {
            if (i != 1) return;
            std::ofstream(renaming) << "";
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the second starts meanwhile
        });
        std::string error;
        ::_exit(wh::app::WriteFilesAtomically({{a, "first"}, {b, "first"}, {c, "first"}}, error) ? 0 : 1);
    }
    while (!fs::exists(renaming)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::string error;
    EXPECT_TRUE(wh::app::WriteFilesAtomically({{a, "second"}, {b, "second"}, {c, "second"}}, error)) << error;
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(a), "second");
    EXPECT_EQ(ReadFile(b), "second");
    EXPECT_EQ(ReadFile(c), "second");
    EXPECT_EQ(FileCount(), 4u) << "the three files and the marker; no temporary, no lock file";
}

}  // namespace
