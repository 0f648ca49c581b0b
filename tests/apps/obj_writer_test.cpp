#include "apps/obj_writer.h"

#include "apps/files/atomic_file.h"

#include "tests/apps/folder_per_test.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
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

using whtest::ReadFile;

class ObjWriterTest : public whtest::FolderPerTest {};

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
std::string ReferenceObj(const PlantMesh& m, const wh::app::LocalOrigin& origin = {}) {
    auto num = [](auto v) {
        char buf[64];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    auto coordinate = [&](float v, double offset) { return offset == 0.0 ? num(v) : num(offset + double{v}); };
    std::string out = "# wildhold plants: " + num(m.TriangleCount()) + " triangles\nmtllib p.mtl\n";
    for (size_t t = 0; t < m.TriangleCount(); ++t)
        for (size_t k = 0; k < 3; ++k) {
            out += "v";
            for (size_t i = 0; i < 3; ++i) out += " " + coordinate(m.positions[9 * t + 3 * k + i], origin.offset[i]);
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

// About a moved origin a position is written where the targets' file has it: the
// offset plus the float, in double, in the fewest digits that read back to that
// double; an axis whose origin was kept keeps the float's own text. On any thread
// count, with the longest numbers each way.
TEST_F(ObjWriterTest, WritesPositionsWhereTheTargetsFileHasThem) {
    wh::app::LocalOrigin origin;
    origin.offset = {500020, 5400020, 0};
    PlantMesh one;
    AddTriangle(one, -20, 0, 1.0f);
    one.positions[1] = 0.1f;
    EXPECT_EQ(wh::app::FormatPlantObj(one, "p.mtl", wh::app::DefaultPartLooks(), 0, origin),
              "# wildhold plants: 1 triangles\nmtllib p.mtl\n"
              "v 5e+05 5400020.1000000015 0 1 0.5 0.25\nv 500001 5400020 0 1 0.5 0.25\n"
              "v 5e+05 5400021 0.5 1 0.5 0.25\ng bark\nusemtl bark\nf 1 2 3\n");

    const float odd[] = {-1.17549435e-38f, 1e-45f, -16383.999f, 0.1f, -0.0f, 2.5f};
    PlantMesh m;
    for (size_t t = 0; t < 20000; ++t) {
        AddTriangle(m, odd[t % 6], static_cast<uint8_t>(t % 4), -1.17549435e-38f);
        for (size_t i = 1; i < 9; ++i) m.positions[9 * t + i] = odd[(t + i) % 6];
    }
    origin.offset = {-999999999, 123456789, -8193};
    const std::string want = ReferenceObj(m, origin);
    for (unsigned threads : {1u, 3u, 8u})  // no line-by-line diff of 60,000 lines on a failure
        EXPECT_TRUE(wh::app::FormatPlantObj(m, "p.mtl", wh::app::DefaultPartLooks(), threads, origin) == want)
            << threads;
    // Every position reads back as the offset plus the float, exactly.
    std::istringstream lines(want);
    size_t vertices = 0, wrong = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("v ")) continue;
        const size_t v = vertices++;
        const char* at = line.data() + 2;
        for (size_t i = 0; i < 3; ++i) {
            double read = 0.0;
            at = std::from_chars(at, line.data() + line.size(), read).ptr + 1;
            if (read != origin.offset[i] + double{m.positions[3 * v + i]}) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(vertices, 3 * m.TriangleCount());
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

size_t CountIn(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A symbolic link to a regular file is written through: the link stays, and the file it
// leads to is replaced in its own directory, its library beside it where its mtllib
// finds it.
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
    EXPECT_EQ(ReadFile(dir_ / "real" / "kept.obj"), wh::app::FormatPlantObj(m, "kept.mtl"));
    EXPECT_EQ(ReadFile(dir_ / "real" / "kept.mtl"), wh::app::FormatPlantMtl());
    EXPECT_EQ(CountIn(dir_ / "real"), 2u) << "the OBJ and its library; no temporaries";
    EXPECT_EQ(FileCount(), 2u) << "the link and the folder";
    // A link to a file named as a library is no OBJ.
    std::ofstream(dir_ / "real" / "lib.mtl") << "old";
    fs::create_symlink(fs::path("real") / "lib.mtl", dir_ / "lib.obj");
    EXPECT_FALSE(wh::app::CheckPlantObjPath((dir_ / "lib.obj").string(), error));
    EXPECT_EQ(error, "output '" + (dir_ / "lib.obj").string() + "' leads to '" +
                         fs::canonical(dir_ / "real" / "lib.mtl").string() + "', which must not have the extension .mtl");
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

}  // namespace
