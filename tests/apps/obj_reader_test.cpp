#include "apps/obj_reader.h"

#include <gtest/gtest.h>

#include <array>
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
using wh::app::LocalOrigin;
using wh::app::ObjReadLimits;
using wh::app::ParseTargetObj;
using wh::app::TargetObj;

// The text's targets as a run holds them: parsed, then placed about their local origin.
bool Place(std::string_view text, TargetTriangles& t, LocalOrigin& origin, std::string& error) {
    TargetObj obj;
    return ParseTargetObj(text, "t.obj", obj, error) && wh::app::PlaceTargets(std::move(obj), "t.obj", t, origin, error);
}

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
    LocalOrigin origin;
    std::string error;
    ASSERT_TRUE(Place(text, t, origin, error)) << error;
    EXPECT_FALSE(origin.Moved());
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
    TargetObj t;
    std::string error;
    ASSERT_TRUE(ParseTargetObj("\xEF\xBB\xBFusemtl 39\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "t.obj", t, error))
        << error;
    EXPECT_EQ(t.materialIds, std::vector<uint32_t>{39});
    // Only at the start of the text.
    EXPECT_FALSE(ParseTargetObj("v 0 0 0\n\xEF\xBB\xBFv 1 0 0\n", "t.obj", t, error));
}

// Targets reaching beyond 8 km along an axis are read in double and moved there to the
// centre of the faces' bounds, in whole metres, before they are narrowed to floats;
// those within it stay as they are.
TEST(ObjReader, PlacesFarTargetsAboutTheirCentreReadInDouble) {
    struct Case {
        const char* what;
        const char* text;
        std::array<double, 3> offset;
        std::vector<double> corners;  // in the file's coordinates
    };
    const Case cases[] = {
        // A float would read the northing as 5400000.5 and the quad's corners 0.5 m apart.
        {"a UTM position",
         "v 500000 5400000.3 100\nv 500040 5400000.3 100\nv 500040 5400040.3 100\nf 1 2 3\n",
         {500020, 5400020, 0},
         {500000, 5400000.3, 100, 500040, 5400000.3, 100, 500040, 5400040.3, 100}},
        {"far from the origin on the negative side, at a half metre",
         "v -10000.75 3 0\nv -10010.25 3 0\nv -10010.25 4 1\nf 1 2 3\n",
         {-10006, 0, 0},
         {-10000.75, 3, 0, -10010.25, 3, 0, -10010.25, 4, 1}},
        {"where floats step by 64 m", "v 9e8 9e8 0\nv 900000002 9e8 0\nv 9e8 900000002 0\nf 1 2 3\n",
         {900000001, 900000001, 0},
         {9e8, 9e8, 0, 900000002, 9e8, 0, 9e8, 900000002, 0}},
        {"within 8,192 m: kept, off its centre", "v 8192 -8192 0\nv 8000 -8000 0\nv 8000 -8192 50\nf 1 2 3\n",
         {0, 0, 0},
         {8192, -8192, 0, 8000, -8000, 0, 8000, -8192, 50}},
        {"a vertex that no face uses does not count", "v 0 0 0\nv 1 0 0\nv 1e8 0 0\nv 0 1 0\nf 1 2 4\n",
         {0, 0, 0},
         {0, 0, 0, 1, 0, 0, 0, 1, 0}},
        // Odd whole metres above 2^24 lie halfway between two floats; the second text
        // lies just above its double. Moved, each is its exact double: the centre is 0.
        {"odd whole metres above 2^24 m", "v 32499981 1 0\nv 32500001.0000000001 1 0\nv 32500021 41 0\nf 1 2 3\n",
         {32500001, 0, 0},
         {32499981, 1, 0, 32500001, 1, 0, 32500021, 41, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetTriangles t;
        LocalOrigin origin;
        std::string error;
        ASSERT_TRUE(Place(c.text, t, origin, error)) << error;
        EXPECT_EQ(origin.offset, c.offset);
        ASSERT_EQ(t.triangles.size(), c.corners.size());
        for (size_t i = 0; i < c.corners.size(); ++i)
            EXPECT_EQ(t.triangles[i], static_cast<float>(c.corners[i] - c.offset[i % 3])) << i;
    }

    // Where the origin is kept, every coordinate is the float of its text, as read
    // before: this one's double lies halfway between two floats, and the float of the
    // double is the other.
    TargetTriangles t;
    LocalOrigin origin;
    std::string error;
    ASSERT_TRUE(Place("v 7.038531e-26 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", t, origin, error)) << error;
    EXPECT_EQ(t.triangles[0], 7.038531e-26f);
    EXPECT_NE(static_cast<float>(7.038531e-26), 7.038531e-26f);
}

// Targets that single precision cannot hold, about any origin, are refused before any
// work, saying how far they lie and what to do.
TEST(ObjReader, RefusesTargetsSinglePrecisionCannotHold) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"v 0 0 0\nv 1 0 0\nv 0 1e30 0\nf 1 2 3\n",
         "t.obj: a target lies 1,000,000,000,000,000,019,884,624,838,656 m from the origin along an axis, beyond the "
         "1,000,000,000 m within which anything on or around the Earth lies: give the targets in metres"},
        {"v -1.1e9 0 0\nv -1.1e9 1 0\nv -1.1e9 0 1\nf 1 2 3\n",
         "t.obj: a target lies 1,100,000,000 m from the origin along an axis, beyond the 1,000,000,000 m within which "
         "anything on or around the Earth lies: give the targets in metres"},
        {"v 0 0 0\nv 1 0 0\nv 0 0 3.5e38\nf 1 2 3\n",
         "t.obj: a target lies 350,000,000,000,000,001,565,567,347,835,409,530,880 m from the origin along an axis, "
         "beyond the 1,000,000,000 m within which anything on or around the Earth lies: give the targets in metres"},
        {"v 1000000001 0 0\nv 1000000000 0 0\nv 1000000000 1 0\nf 1 2 3\n",
         "t.obj: a target lies 1,000,000,001 m from the origin along an axis, beyond the 1,000,000,000 m within which "
         "anything on or around the Earth lies: give the targets in metres"},
        {"v 1000000000.5 0 0\nv 1000000000 0 0\nv 1000000000 1 0\nf 1 2 3\n",
         "t.obj: a target lies 1,000,000,000.5 m from the origin along an axis, beyond the 1,000,000,000 m within "
         "which anything on or around the Earth lies: give the targets in metres"},
        // A metre wider than the limit, its centre on a half metre.
        {"v 83616 0 0\nv 116385 0 0\nv 83616 1 0\nf 1 2 3\n",
         "t.obj: the targets reach 16,385 m from their centre (100001, 0, 0): beyond 16,384 m of it a float's steps "
         "pass a millimetre, and plants lose their triangles to them; give the targets in parts at most 32,768 m "
         "across"},
        {"v 500000 5400000 0\nv 540000 5400000 0\nv 500000 5400000 1\nf 1 2 3\n",
         "t.obj: the targets reach 20,000 m from their centre (520000, 5400000, 0): beyond 16,384 m of it a "
         "float's steps pass a millimetre, and plants lose their triangles to them; give the targets in parts at "
         "most 32,768 m across"},
        {"v -20000 0 0\nv 20000 0 0\nv 0 1 0\nf 1 2 3\n",
         "t.obj: the targets reach 20,000 m from their centre: beyond 16,384 m of it a float's steps pass a "
         "millimetre, and plants lose their triangles to them; give the targets in parts at most 32,768 m across"},
    };
    for (const Case& c : cases) {
        TargetTriangles t;
        LocalOrigin origin;
        std::string error;
        EXPECT_FALSE(Place(c.text, t, origin, error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(t.triangles.empty() && t.materialIds.empty() && !origin.Moved());
    }
    // At the limits, they are held: 32768 m across wherever the centre falls, though the
    // whole metre it is rounded to lies half a metre to one side of a half-metre centre.
    for (const char* text : {"v 0 0 0\nv 32768 0 0\nv 0 1 0\nf 1 2 3\n",
                             "v 83616.5 0 0\nv 116384.5 0 0\nv 83616.5 1 0\nf 1 2 3\n",
                             "v -83616.5 0 0\nv -116384.5 0 0\nv -83616.5 1 0\nf 1 2 3\n",
                             "v 0 500000000.5 0\nv 0 500032768.5 0\nv 1 500000000.5 0\nf 1 2 3\n",
                             "v 1e9 0 0\nv 999999999 0 0\nv 1e9 1 0\nf 1 2 3\n"}) {
        TargetTriangles t;
        LocalOrigin origin;
        std::string error;
        EXPECT_TRUE(Place(text, t, origin, error)) << text << error;
    }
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
        {"v 0 0 -1e-999\n", "t.obj:1: coordinate '-1e-999' is out of range"},
        {"v 0 nan 0\n", "t.obj:1: coordinate 'nan' is not finite"},
        {"v 0 0 -inf\n", "t.obj:1: coordinate '-inf' is not finite"},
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
        TargetObj t;
        std::string error;
        EXPECT_FALSE(ParseTargetObj(c.text, "t.obj", t, error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(t.vertices.empty() && t.corners.empty() && t.materialIds.empty());
    }
}

TEST(ObjReader, RefusesInputBeyondItsLimits) {
    const std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 2 3 4\n";
    TargetObj t;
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
    // Counts read as in every other message; the line is the file's.
    std::string many = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    for (int i = 0; i < 1001; ++i) many += "f 1 2 3\n";
    limits = ObjReadLimits{};
    limits.maxTriangles = 1000;
    EXPECT_FALSE(ParseTargetObj(many, "t.obj", t, error, limits));
    EXPECT_EQ(error, "t.obj:1004: more than 1,000 triangles");
}

// Reads `path` with no file descriptor left to open it, prints the error and exits.
[[noreturn]] void ReadWithoutFileDescriptors(const std::string& path) {
    rlimit none{};
    ::setrlimit(RLIMIT_NOFILE, &none);
    std::string error;
    TargetObj t;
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

    TargetObj t;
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
