#include "apps/obj_writer.h"

#include "apps/atomic_file.h"
#include "apps/atomic_file_test_control.h"

#include <gtest/gtest.h>

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using wh::PlantMesh;

void AddTriangle(PlantMesh& m, float x, uint8_t part, float r) {
    const float p[9] = {x, 0, 0, x + 1, 0, 0, x, 1, 0.5f};
    m.positions.insert(m.positions.end(), p, p + 9);
    m.colours.insert(m.colours.end(), {r, 0.5f, 0.25f});
    m.parts.push_back(part);
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh directory per test, removed afterwards. A death test's child, started
// afresh, works in its parent's directory.
class ObjWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const pid_t owner = GTEST_FLAG_GET(internal_run_death_test).empty() ? ::getpid() : ::getppid();
        dir_ = fs::temp_directory_path() /
               ("wh_obj_test_" + std::to_string(owner) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    size_t FileCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    fs::path dir_;
};

TEST_F(ObjWriterTest, GroupsFacesByPartWithCornerColours) {
    PlantMesh m;
    AddTriangle(m, 0, 1, 0.125f);  // leaf
    AddTriangle(m, 2, 0, 1.0f);    // bark
    AddTriangle(m, 4, 1, 0.75f);   // leaf
    const std::string expected =
        "# wildhold plants: 3 triangles\n"
        "mtllib p.mtl\n"
        "v 0 0 0 0.125 0.5 0.25\nv 1 0 0 0.125 0.5 0.25\nv 0 1 0.5 0.125 0.5 0.25\n"
        "v 2 0 0 1 0.5 0.25\nv 3 0 0 1 0.5 0.25\nv 2 1 0.5 1 0.5 0.25\n"
        "v 4 0 0 0.75 0.5 0.25\nv 5 0 0 0.75 0.5 0.25\nv 4 1 0.5 0.75 0.5 0.25\n"
        "g bark\nusemtl bark\nf 4 5 6\n"
        "g leaf\nusemtl leaf\nf 1 2 3\nf 7 8 9\n";
    EXPECT_EQ(wh::app::FormatPlantObj(m, "p.mtl"), expected);

    const std::string mtl = wh::app::FormatPlantMtl();
    for (const char* name : {"bark", "leaf", "petal", "glow"}) {
        EXPECT_NE(mtl.find(std::string("newmtl ") + name + "\n"), std::string::npos) << name;
    }
    EXPECT_EQ(wh::app::FormatPlantObj(PlantMesh{}, "p.mtl"), "# wildhold plants: 0 triangles\nmtllib p.mtl\n");
}

// The text, line by line, of the writer's rules: every triangle's three vertex lines
// in order, then per part its group and faces.
std::string ReferenceObj(const PlantMesh& m) {
    auto num = [](auto v) {
        char buf[64];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    std::string out = "# wildhold plants: " + num(m.TriangleCount()) + " triangles\nmtllib p.mtl\n";
    for (size_t t = 0; t < m.TriangleCount(); ++t)
        for (size_t k = 0; k < 3; ++k) {
            out += "v";
            for (int i = 0; i < 3; ++i) out += " " + num(m.positions[9 * t + 3 * k + i]);
            for (int i = 0; i < 3; ++i) out += " " + num(m.colours[3 * t + i]);
            out += "\n";
        }
    const char* names[] = {"bark", "leaf", "petal", "glow"};
    for (uint8_t part = 0; part < 4; ++part) {
        bool started = false;
        for (size_t t = 0; t < m.TriangleCount(); ++t) {
            if (m.parts[t] != part) continue;
            if (!started) out += std::string("g ") + names[part] + "\nusemtl " + names[part] + "\n";
            started = true;
            out += "f " + num(3 * t + 1) + " " + num(3 * t + 2) + " " + num(3 * t + 3) + "\n";
        }
    }
    return out;
}

// Many blocks of triangles formatted on the pool give the reference text on any thread
// count, whatever the numbers (signed zeros, infinities, NaN, denormals) and with a part
// that only some blocks hold and one that none does.
TEST_F(ObjWriterTest, BlocksOnAnyThreadCountGiveTheSameText) {
    const float odd[] = {-0.0f, 1e-45f, -3.4028235e38f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), 16777217.0f, 0.1f};
    PlantMesh m;
    for (size_t t = 0; t < 20000; ++t) {
        const auto x = static_cast<float>(t) * 0.37f;
        AddTriangle(m, t % 1001 == 0 ? odd[t / 1001 % 7] : x, static_cast<uint8_t>(t < 9000 ? t % 2 : 3 + (t % 3 == 0) * 4),
                    t % 997 == 0 ? odd[t / 997 % 7] : x * 0.001f);
    }
    const std::string want = ReferenceObj(m);
    for (unsigned threads : {1u, 3u, 8u}) {
        EXPECT_EQ(wh::app::FormatPlantObj(m, "p.mtl", wh::app::DefaultPartLooks(), threads), want) << threads;
        // Written as the blocks are made: the same bytes in the file.
        std::string error;
        ASSERT_TRUE(wh::app::WritePlantObj(m, (dir_ / "p.obj").string(), error, wh::app::DefaultPartLooks(), threads))
            << error;
        EXPECT_EQ(ReadFile(dir_ / "p.obj"), want) << threads;
    }
}

// Materials named by the host: one token each in the library and the OBJ, the
// groups still named by part; the glow part emits its own colour.
TEST_F(ObjWriterTest, TakesTheMaterialNamesAndColoursGiven) {
    wh::app::PartLooks looks = wh::app::DefaultPartLooks();
    looks[1] = {"My Leaf\tgreen", 0.1f, 0.9f, 0.2f};
    looks[3] = {"", 1.0f, 0.5f, 0.25f};
    PlantMesh m;
    AddTriangle(m, 0, 1, 0.5f);
    AddTriangle(m, 2, 3, 0.5f);
    const std::string obj = wh::app::FormatPlantObj(m, "p.mtl", looks);
    EXPECT_NE(obj.find("g leaf\nusemtl My_Leaf_green\nf 1 2 3\n"), std::string::npos) << obj;
    EXPECT_NE(obj.find("g glow\nusemtl glow\nf 4 5 6\n"), std::string::npos) << obj;
    const std::string mtl = wh::app::FormatPlantMtl(looks);
    EXPECT_NE(mtl.find("newmtl My_Leaf_green\nKd 0.100 0.900 0.200\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("newmtl glow\nKd 1.000 0.500 0.250\nKs 0 0 0\nd 1\nillum 1\nKe 1.000 0.500 0.250\n"),
              std::string::npos)
        << mtl;
}

TEST_F(ObjWriterTest, WritesObjAndLibraryAndReplacesOldFiles) {
    PlantMesh m;
    AddTriangle(m, 0, 2, 0.5f);
    const fs::path obj = dir_ / "plants.obj";
    std::ofstream(obj) << "old";
    std::string error;
    ASSERT_TRUE(wh::app::WritePlantObj(m, obj.string(), error)) << error;
    EXPECT_EQ(ReadFile(obj), wh::app::FormatPlantObj(m, "plants.mtl"));
    EXPECT_EQ(ReadFile(dir_ / "plants.mtl"), wh::app::FormatPlantMtl());
    EXPECT_EQ(FileCount(), 2u) << "no temporaries left behind";
}

TEST_F(ObjWriterTest, UnwritableOutputFailsClearlyAndWritesNothing) {
    PlantMesh m;
    AddTriangle(m, 0, 0, 0.5f);
    std::string error;

    const std::string missing = (dir_ / "missing" / "p.obj").string();
    EXPECT_FALSE(wh::app::WritePlantObj(m, missing, error));
    EXPECT_EQ(error, "cannot write '" + missing + "': there is no directory '" + (dir_ / "missing").string() + "'");
    // The same is told before a run makes the mesh.
    std::string early;
    EXPECT_FALSE(wh::app::CheckPlantObjPath(missing, early));
    EXPECT_EQ(early, error);
    EXPECT_TRUE(wh::app::CheckPlantObjPath((dir_ / "p.obj").string(), early)) << early;
    EXPECT_TRUE(wh::app::CheckPlantObjPath("p.obj", early)) << early;

    fs::create_directories(dir_ / "sub");
    EXPECT_FALSE(wh::app::WritePlantObj(m, (dir_ / "sub").string(), error));
    EXPECT_NE(error.find("is a directory"), std::string::npos) << error;

    EXPECT_FALSE(wh::app::WritePlantObj(m, (dir_ / "p.mtl").string(), error));
    EXPECT_NE(error.find(".mtl"), std::string::npos) << error;

    EXPECT_FALSE(wh::app::WritePlantObj(m, "", error));
    EXPECT_EQ(FileCount(), 1u) << "only the sub directory";
}

TEST_F(ObjWriterTest, FailedSecondFileLeavesNoTemporaries) {
    std::string error;
    const fs::path good = dir_ / "a.txt";
    const fs::path bad = dir_ / "missing" / "b.txt";
    EXPECT_FALSE(wh::app::WriteFilesAtomically({{good.string(), "a"}, {bad.string(), "b"}}, error));
    EXPECT_NE(error.find(bad.string()), std::string::npos) << error;
    EXPECT_EQ(FileCount(), 0u) << "the first file is not renamed into place either";
}

// A file whose text is made while it is written: its pieces in order; when the maker
// fails part-way, nothing is replaced, no temporary is left and the error says why.
TEST_F(ObjWriterTest, AStreamedFileIsWrittenWholeOrNotAtAll) {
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

size_t CountIn(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A symbolic link to a regular file is written through: the link stays, and the file it
// leads to is replaced in its own directory.
TEST_F(ObjWriterTest, ALinkToAFileIsWrittenThrough) {
    PlantMesh m;
    AddTriangle(m, 0, 1, 0.5f);
    fs::create_directories(dir_ / "real");
    std::ofstream(dir_ / "real" / "kept.obj") << "old";
    fs::create_symlink(fs::path("real") / "kept.obj", dir_ / "plants.obj");
    std::string error;
    ASSERT_TRUE(wh::app::CheckPlantObjPath((dir_ / "plants.obj").string(), error)) << error;
    ASSERT_TRUE(wh::app::WritePlantObj(m, (dir_ / "plants.obj").string(), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir_ / "plants.obj"));
    EXPECT_EQ(ReadFile(dir_ / "real" / "kept.obj"), wh::app::FormatPlantObj(m, "plants.mtl"));
    EXPECT_EQ(ReadFile(dir_ / "plants.mtl"), wh::app::FormatPlantMtl());
    EXPECT_EQ(CountIn(dir_ / "real"), 1u) << "no temporaries beside the target";
    EXPECT_EQ(FileCount(), 3u) << "the link, the library and the folder";
}

// Anything at an output path that is not a regular file, or a link to one, is refused
// before anything is written, saying what it is; it stays as it was.
TEST_F(ObjWriterTest, AnOutputThatIsNotAFileIsRefusedAndKept) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    fs::create_directories(dir_ / "sub");
    fs::create_symlink(dir_ / "fifo", dir_ / "to_fifo");
    fs::create_symlink(dir_ / "sub", dir_ / "to_dir");
    fs::create_symlink(dir_ / "nothing", dir_ / "to_nothing");
    fs::create_symlink("/dev/null", dir_ / "to_null");
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {(dir_ / "fifo").string(), "is a FIFO (named pipe)"},
        {(dir_ / "sub").string(), "is a directory"},
        {"/dev/null", "is a character device"},
        {(dir_ / "to_fifo").string(), "is a symbolic link to a FIFO (named pipe)"},
        {(dir_ / "to_dir").string(), "is a symbolic link to a directory"},
        {(dir_ / "to_nothing").string(), "is a symbolic link to nothing"},
        {(dir_ / "to_null").string(), "is a symbolic link to a character device"},
    };
    const size_t before = FileCount();
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(wh::app::CheckOutputPath(c.path, error)) << c.path;
        EXPECT_EQ(error, "output '" + c.path + "' " + c.says);
        error.clear();
        EXPECT_FALSE(wh::app::WriteFilesAtomically({{(dir_ / "a.txt").string(), "a"}, {c.path, "b"}}, error));
        EXPECT_EQ(error, "output '" + c.path + "' " + c.says);
    }
    EXPECT_EQ(FileCount(), before) << "nothing written, nothing replaced";
    EXPECT_EQ(fs::symlink_status(dir_ / "fifo").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(dir_ / "to_nothing"));

    // The library of an OBJ counts as much as the OBJ itself.
    ASSERT_EQ(::mkfifo((dir_ / "p.mtl").c_str(), 0644), 0);
    PlantMesh m;
    AddTriangle(m, 0, 0, 0.5f);
    std::string error;
    EXPECT_FALSE(wh::app::WritePlantObj(m, (dir_ / "p.obj").string(), error));
    EXPECT_EQ(error, "output '" + (dir_ / "p.mtl").string() + "' is a FIFO (named pipe)");
    EXPECT_FALSE(fs::exists(dir_ / "p.obj"));
}

// Whether the directory takes a new file is known before the run: the temporary is
// made and removed there.
TEST_F(ObjWriterTest, ADirectoryThatTakesNoNewFileIsFoundFirst) {
    fs::path locked = dir_ / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(locked.c_str(), W_OK) == 0) {
        // Permissions do not bind this user (root): a kernel directory never takes a file.
        if (!fs::is_directory("/sys")) GTEST_SKIP() << "no directory refuses this user a new file";
        locked = "/sys";
    }
    const std::string out = (locked / "grown.obj").string();
    std::string error;
    EXPECT_FALSE(wh::app::CheckPlantObjPath(out, error));
    EXPECT_EQ(error, "cannot write '" + out + "': Permission denied");
    fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

// A temporary left by a process that no longer runs is removed by the next write of
// the same output; one of a running process, or of another name, is left alone.
TEST_F(ObjWriterTest, StaleTemporariesOfTheSameOutputAreRemoved) {
    const fs::path out = dir_ / "p.obj";
    const std::string dead = "p.obj.tmp2147483000";  // beyond any process id in use
    const std::string running = "p.obj.tmp" + std::to_string(::getppid());
    for (const std::string& name : {dead, running, std::string("p.obj.tmpx"), std::string("q.obj.tmp2147483000")})
        std::ofstream(dir_ / name) << "partial";
    std::string error;
    ASSERT_TRUE(wh::app::CheckOutputPath(out.string(), error)) << error;
    EXPECT_FALSE(fs::exists(dir_ / dead));
    EXPECT_TRUE(fs::exists(dir_ / running));
    EXPECT_TRUE(fs::exists(dir_ / "p.obj.tmpx"));
    EXPECT_TRUE(fs::exists(dir_ / "q.obj.tmp2147483000"));
    EXPECT_FALSE(fs::exists(out)) << "checking writes nothing";
}

// A rename that fails part-way says which files were already replaced; the others keep
// their old contents and no temporary is left.
TEST_F(ObjWriterTest, AFailedRenameSaysWhatWasAlreadyReplaced) {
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
    EXPECT_EQ(error, "cannot replace '" + c.string() + "': Is a directory; already replaced: '" + a.string() + "', '" +
                         b.string() + "'; the others are as they were");
    EXPECT_EQ(ReadFile(a), "A");
    EXPECT_EQ(ReadFile(b), "B");
    EXPECT_EQ(FileCount(), 3u) << "no temporaries";
}

// SIGINT or SIGTERM while the files are written removes the temporaries, and the
// signal then ends the process as it would have.
[[noreturn]] void WriteAndGetSignal(const std::string& dir, int sig) {
    wh::app::testcontrol::SetBeforeRename([sig](size_t) { std::raise(sig); });
    std::string error;
    wh::app::WriteFilesAtomically({{dir + "/a.obj", std::string(1 << 20, 'a')}, {dir + "/a.mtl", "m"}}, error);
    std::exit(0);  // not reached
}

// A signal that comes once the first file is replaced waits for the others, then ends
// the process as it would have: the files land together.
[[noreturn]] void WriteAndGetSignalAfterTheFirstRename(const std::string& dir, int sig) {
    wh::app::testcontrol::SetBeforeRename([sig](size_t i) {
        if (i == 1) std::raise(sig);
    });
    std::string error;
    wh::app::WriteFilesAtomically({{dir + "/a.mtl", "m"}, {dir + "/a.obj", "o"}, {dir + "/a.whp", "p"}}, error);
    std::exit(0);  // not reached
}

TEST_F(ObjWriterTest, ASignalDuringTheRenamesWaitsForTheLast) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int sig : {SIGINT, SIGTERM}) {
        for (const char* name : {"a.mtl", "a.obj", "a.whp"}) std::ofstream(dir_ / name) << "old";
        EXPECT_EXIT(WriteAndGetSignalAfterTheFirstRename(dir_.string(), sig), ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(ReadFile(dir_ / "a.mtl"), "m");
        EXPECT_EQ(ReadFile(dir_ / "a.obj"), "o");
        EXPECT_EQ(ReadFile(dir_ / "a.whp"), "p");
        EXPECT_EQ(FileCount(), 3u) << "no temporaries, signal " << sig;
    }
}

TEST_F(ObjWriterTest, AnInterruptedWriteLeavesNoTemporaries) {
    // Earlier tests leave the worker pool's threads running, so the dying process is
    // started afresh rather than forked from this one: in a fork of a process with
    // threads, a thread sanitizer holds the signal back until after the rename.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::ofstream(dir_ / "a.obj") << "old";
    for (int sig : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(WriteAndGetSignal(dir_.string(), sig), ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(FileCount(), 1u) << "signal " << sig;
        EXPECT_EQ(ReadFile(dir_ / "a.obj"), "old");
    }
}

}  // namespace
