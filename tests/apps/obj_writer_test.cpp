#include "apps/obj_writer.h"

#include "apps/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

// A fresh directory per test, removed afterwards.
class ObjWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("wh_obj_test_" + std::to_string(::getpid()) + "_" +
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

}  // namespace
