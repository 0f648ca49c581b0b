#include "apps/origin/paint_origin.h"

#include "tests/apps/folder_per_test.h"
#include "tests/plants/scene_chunk/chunk_bytes_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using wh::app::LocalOrigin;
using wh::app::PaintOrigin;

class PaintOriginTest : public whtest::FolderPerTest {
protected:
  std::string Put(const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

chunk_test::Bytes Doubles(std::initializer_list<double> values) {
  chunk_test::Bytes b;
  for (const double v : values) b.Raw(&v, sizeof v);
  return b;
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A run about a moved origin writes it, in metres, as one chunk after the object's: in
// a scene of centimetres too. A run about the targets file's own origin writes nothing.
TEST_F(PaintOriginTest, ARunAboutAMovedOriginSaysItInMetres) {
  const std::vector<std::uint8_t> object = chunk_test::Chunk(0x5E03, chunk_test::Bytes().I32(2));
  LocalOrigin origin;
  origin.offset = {50000000, -540000000, 0};
  ISave save;
  save.Write(object.data(), static_cast<ULONG>(object.size()), nullptr);
  ASSERT_TRUE(wh::app::SavePaintOrigin(save, origin, 100.0f));
  EXPECT_EQ(save.Bytes(), Join({object, chunk_test::Chunk(0x5E10, Doubles({500000, -5400000, 0}))}));
  PaintOrigin read;
  std::string error;
  ASSERT_TRUE(wh::app::ReadPaintOrigin(Put("moved.whp", save.Bytes()), read, error)) << error;
  EXPECT_TRUE(read.said);
  EXPECT_EQ(read.metres, (std::array<double, 3>{500000, -5400000, 0}));
  EXPECT_EQ(read.note, "");

  ISave kept;
  ASSERT_TRUE(wh::app::SavePaintOrigin(kept, LocalOrigin{}, 100.0f));
  EXPECT_TRUE(kept.Bytes().empty());
}

// The first origin chunk is the file's; one that cannot say a place on or around the
// Earth says none, and a note says why; one that runs past the end of the file says
// its origin when it holds it whole, and a note says it was cut short. A file that
// cannot be read is an error.
TEST_F(PaintOriginTest, ADamagedOriginSaysNoneAndWhy) {
  const std::vector<std::uint8_t> object = chunk_test::Chunk(0x5E03, chunk_test::Bytes().I32(2));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::uint8_t> cut = chunk_test::Chunk(0x5E10, Doubles({1, 2, 3}));
  cut.resize(cut.size() - 4);
  // Its length claims a fourth double the file does not hold.
  std::vector<std::uint8_t> overlong = chunk_test::Chunk(0x5E10, Doubles({1, 2, 3, 4}));
  overlong.resize(overlong.size() - 8);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool said;
    std::array<double, 3> metres;
    const char* note;
  };
  const Case cases[] = {
      {"none", object, false, {}, ""},
      {"after another chunk", Join({chunk_test::Chunk(0x4001, Doubles({7})), object,
                                    chunk_test::Chunk(0x5E10, Doubles({1, 2, 3, 4}))}),
       true, {1, 2, 3}, ""},
      {"the first of two", Join({object, chunk_test::Chunk(0x5E10, Doubles({1, 2, 3})),
                                 chunk_test::Chunk(0x5E10, Doubles({4, 5, 6}))}),
       true, {1, 2, 3}, ""},
      {"too short", Join({object, chunk_test::Chunk(0x5E10, Doubles({1}))}), false, {},
       "its origin chunk (0x5E10) holds 8 bytes, not 24: read as saying none"},
      {"cut short", Join({object, cut}), false, {},
       "its origin chunk (0x5E10) is cut short after 20 of its 24 bytes: read as saying none"},
      {"cut short past its origin", Join({object, overlong}), true, {1, 2, 3},
       "its origin chunk (0x5E10) claims 32 bytes, more than the file holds: its origin read from its first 24"},
      {"not a number", Join({object, chunk_test::Chunk(0x5E10, Doubles({1, nan, 3}))}), false, {},
       "its origin chunk (0x5E10) says a place beyond anything on or around the Earth: read as saying none"},
      {"beyond the Earth", Join({object, chunk_test::Chunk(0x5E10, Doubles({0, 0, -2e9}))}), false, {},
       "its origin chunk (0x5E10) says a place beyond anything on or around the Earth: read as saying none"},
  };
  for (const Case& c : cases) {
    PaintOrigin read;
    std::string error;
    ASSERT_TRUE(wh::app::ReadPaintOrigin(Put("origin.whp", c.bytes), read, error)) << c.what << ": " << error;
    EXPECT_EQ(read.said, c.said) << c.what;
    EXPECT_EQ(read.metres, c.metres) << c.what;
    EXPECT_EQ(read.note, c.note) << c.what;
  }
  PaintOrigin read;
  std::string error;
  EXPECT_FALSE(wh::app::ReadPaintOrigin((dir_ / "missing.whp").string(), read, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

// Loaded items move by the file's origin less the run's, in the scene's units, added in
// double to every position they hold; an axis that does not move keeps its bits.
TEST(PaintOrigin, MovesEveryPositionByTheOriginsDifferenceInSceneUnits) {
  LocalOrigin run;
  run.offset = {150000, 0, 0};  // 1,500 m in centimetres
  const std::array<double, 3> shift = wh::app::PaintShift({1000, 0, 20}, run, 100.0f);
  EXPECT_EQ(shift, (std::array<double, 3>{-50000, 0, 2000}));

  std::vector<PaintedItem> items(2);
  items[0].position[0] = 0.1f, items[0].position[1] = -0.0f;
  items[1].isStroke = 1;
  items[1].points.resize(2);
  items[1].points[1].position[0] = 16383.999f;
  PaintSettings settings;
  settings.groundHeight = -3.0f;
  wh::app::MovePainted(items, settings, {1e7, 0, 2000});
  EXPECT_EQ(items[0].position[0], static_cast<float>(1e7 + double{0.1f}));
  EXPECT_TRUE(std::signbit(items[0].position[1]));
  EXPECT_EQ(items[0].position[2], 2000.0f);
  EXPECT_EQ(items[1].points[0].position[0], 1e7f);
  EXPECT_EQ(items[1].points[1].position[0], static_cast<float>(1e7 + double{16383.999f}));
  EXPECT_EQ(items[1].points[1].position[2], 2000.0f);
  EXPECT_EQ(items[1].points[1].normal[2], 0.0f);
  EXPECT_EQ(settings.groundHeight, 1997.0f);
}

}  // namespace
