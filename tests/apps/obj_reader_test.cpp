#include "apps/obj_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using wh::TargetTriangles;
using wh::app::ObjReadLimits;
using wh::app::ParseTargetObj;

TEST(ObjReader, ReadsFacesWithTheirCityMaterialIds) {
    const std::string text =
        "# a wall, a roof and a lawn\r\n"
        "mtllib city.mtl\n"
        "o block\n"
        "v 0 0 0\n"
        "v 4 0 0\n"
        "v 4 0 3   1 0.5 0.25\n"  // a vertex colour is ignored
        "v 0 1e-50 3\n"           // below float range: 0
        "vt 0 0\n"
        "vn 0 -1 0\n"
        "f 1 2 3\n"                // before any usemtl: 0
        "usemtl 4\n"
        "f 1/1 2/1/1 3//1 4\n"     // a quad: two triangles
        "usemtl glass\n"
        "f -4 -3 -2\n"             // negative indices count back
        "usemtl 041 # comment\n"
        "s off\n"
        "f 1 3 4\n"
        "usemtl 4294967296\n"      // does not fit 32 bits: not an id
        "f 1 2 4\n"
        "usemtl 39\n"
        "\n"
        "f 1 2 3\n";
    TargetTriangles t;
    std::string error;
    ASSERT_TRUE(ParseTargetObj(text, "city.obj", t, error)) << error;
    const std::vector<uint32_t> ids = {0, 4, 4, 0, 41, 0, 39};
    EXPECT_EQ(t.materialIds, ids);
    ASSERT_EQ(t.triangles.size(), 9 * ids.size());
    // The quad is fanned from its first corner: (1, 2, 3) then (1, 3, 4).
    const std::vector<float> quad = {0, 0, 0, 4, 0, 0, 4, 0, 3, 0, 0, 0, 4, 0, 3, 0, 0, 3};
    EXPECT_EQ(std::vector<float>(t.triangles.begin() + 9, t.triangles.begin() + 27), quad);
    const std::vector<float> negative = {0, 0, 0, 4, 0, 0, 4, 0, 3};
    EXPECT_EQ(std::vector<float>(t.triangles.begin() + 27, t.triangles.begin() + 36), negative);
}

// A leading UTF-8 byte-order mark is not part of the first keyword.
TEST(ObjReader, SkipsAByteOrderMark) {
    TargetTriangles t;
    std::string error;
    ASSERT_TRUE(ParseTargetObj("\xEF\xBB\xBFusemtl 39\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "t.obj", t, error))
        << error;
    EXPECT_EQ(t.materialIds, std::vector<uint32_t>{39});
    // Only at the start of the text.
    EXPECT_FALSE(ParseTargetObj("v 0 0 0\n\xEF\xBB\xBFv 1 0 0\n", "t.obj", t, error));
}

TEST(ObjReader, MalformedInputNamesTheLineAndTheReason) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        const char* error;
    };
    const Case cases[] = {
        {"v 0 0\n", "t.obj:1: vertex needs three coordinates"},
        {"v 0 0 x\n", "t.obj:1: bad number 'x'"},
        {"v 0 0 1e999\n", "t.obj:1: coordinate '1e999' is out of range"},
        {"v 0 0 3.5e38\n", "t.obj:1: coordinate '3.5e38' is out of range"},
        {"v 0 0 -1e-999\n", "t.obj:1: coordinate '-1e-999' is out of range"},
        {"v 0 nan 0\n", "t.obj:1: coordinate 'nan' is not finite"},
        {"v 0 0 0\nv 1 0 0\nv 0 1e30 0\n", "t.obj:3: coordinate '1e30' is beyond 1e9 in magnitude (metres)"},
        {"v -1.1e9 0 0\n", "t.obj:1: coordinate '-1.1e9' is beyond 1e9 in magnitude (metres)"},
        {"v 0 0 1\0x\n"sv, "t.obj:1: bad number '1\\x00x'"},  // a NUL in a token is shown, not cut at
        {"v 0 0 a\x01\\\n", "t.obj:1: bad number 'a\\x01\\x5c'"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\n\nf 1 2\n", "t.obj:5: face needs at least three vertices"},
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "t.obj:3: vertex index 3 out of range (2 vertices so far)"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "t.obj:4: vertex index 0 (indices start at 1)"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf -4 1 2\n", "t.obj:4: vertex index -4 out of range (3 vertices so far)"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 a/2 3\n", "t.obj:4: bad vertex reference 'a/2'"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 /2 3\n", "t.obj:4: bad vertex reference '/2'"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999\n",
         "t.obj:4: bad vertex reference '99999999999999999999'"},
        {"usemtl\n", "t.obj:1: usemtl needs a material name"},
        {"v 0 0 0\n# only vertices\n", "t.obj: no faces"},
        {"", "t.obj: no faces"},
    };
    for (const Case& c : cases) {
        TargetTriangles t;
        std::string error;
        EXPECT_FALSE(ParseTargetObj(c.text, "t.obj", t, error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(t.triangles.empty() && t.materialIds.empty());
    }
}

TEST(ObjReader, RefusesInputBeyondItsLimits) {
    const std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 2 3 4\n";
    TargetTriangles t;
    std::string error;
    ObjReadLimits limits;
    limits.maxTriangles = 2;
    EXPECT_FALSE(ParseTargetObj(text, "t.obj", t, error, limits));
    EXPECT_EQ(error, "t.obj:6: more than 2 triangles");
    limits.maxTriangles = 3;
    EXPECT_TRUE(ParseTargetObj(text, "t.obj", t, error, limits)) << error;
    limits.maxBytes = 10;
    EXPECT_FALSE(ParseTargetObj(text, "t.obj", t, error, limits));
    EXPECT_EQ(error, "t.obj: larger than 10 bytes");
}

// Reads `path` with no file descriptor left to open it, prints the error and exits.
[[noreturn]] void ReadWithoutFileDescriptors(const std::string& path) {
    rlimit none{};
    ::setrlimit(RLIMIT_NOFILE, &none);
    std::string error;
    TargetTriangles t;
    wh::app::ReadTargetObj(path, t, error);
    std::fputs(error.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(0);  // nothing more to open or tear down
}

TEST(ObjReader, ReadsFilesAndNamesTheOnesItCannot) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("wh_obj_reader_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "ok.obj").string();
    std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl 2\nf 1 2 3\nf 1 x 3\n";

    TargetTriangles t;
    std::string error;
    EXPECT_FALSE(wh::app::ReadTargetObj(path, t, error));
    EXPECT_EQ(error, path + ":6: bad vertex reference 'x'");

    std::ofstream(path, std::ios::trunc) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl 2\nf 1 2 3\n";
    ASSERT_TRUE(wh::app::ReadTargetObj(path, t, error)) << error;
    EXPECT_EQ(t.materialIds, std::vector<uint32_t>{2});

    ObjReadLimits tiny;
    tiny.maxBytes = 8;
    EXPECT_FALSE(wh::app::ReadTargetObj(path, t, error, tiny));
    EXPECT_EQ(error, "'" + path + "' is larger than 8 bytes");

    // Anything but a regular file is refused at once (a FIFO is not waited on), saying
    // what it is, as for every input.
    const std::string missing = (dir / "missing.obj").string(), fifo = (dir / "fifo.obj").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::pair<std::string, std::string> refused[] = {
        {missing, "cannot read '" + missing + "': No such file or directory"},
        {dir.string(), "cannot read '" + dir.string() + "': Is a directory"},
        {fifo, "cannot read '" + fifo + "': it is a FIFO (named pipe), not a file"},
        {"/dev/zero", "cannot read '/dev/zero': it is a character device, not a file"},
    };
    for (const auto& [input, says] : refused) {
        EXPECT_FALSE(wh::app::ReadTargetObj(input, t, error));
        EXPECT_EQ(error, says);
    }

    // A file that is there but cannot be opened says why: here, no file descriptor is left.
    EXPECT_EXIT(ReadWithoutFileDescriptors(path), ::testing::ExitedWithCode(0),
                "cannot read '.*ok.obj': Too many open files");
    fs::remove_all(dir);
}

}  // namespace
