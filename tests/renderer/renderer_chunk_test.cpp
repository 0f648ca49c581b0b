/*
 * Checks how the renderer saves and loads its settings chunk. Save writes chunk id 0x4001 with a
 * 4-byte version word of 10 and the 548-byte settings record. Load copies a record it can read
 * into the global settings. The helpers build records, either defaults or ones with every table
 * row changed, along with chunk bodies and streams of several chunks. The tests then feed those
 * through a fresh renderer's Load. The cases cover older versions with shorter records, short,
 * empty and foreign chunks, cut streams, and values pulled into each row's range.
 */
#include "engines/records/render_settings.h"
#include "platform/host/core/host_test_control.h"
#include "renderer/cloud_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tc = simhost::testcontrol;

namespace {

using Bytes = std::vector<std::uint8_t>;

// InitRenderSettings supplies the defaults that every case uses as its baseline.
RenderSettings Defaults() {
  RenderSettings s;
  InitRenderSettings(&s);
  return s;
}

// A record in which every valued row, previewGridScale and the reserved words differ
// from their defaults, each within its row's range.
RenderSettings EveryRowChanged() {
  // Writes through each row's byte offset with 4-byte memcpy. A value already at its minimum goes
  // to the maximum, and any other value goes to the minimum, so each row ends inside its range.
  RenderSettings s = Defaults();
  auto* bytes = reinterpret_cast<unsigned char*>(&s);
  for (const SettingDesc& row : kSettingTable) {
    unsigned char* field = bytes + row.offset;
    switch (row.kind) {
      case kSettingFloat: {
        float v;
        std::memcpy(&v, field, 4);
        v = v != row.minimum ? row.minimum : row.maximum;
        std::memcpy(field, &v, 4);
        break;
      }
      case kSettingInt:
      case kSettingChoice:
      case kSettingBool: {
        int32_t v;
        std::memcpy(&v, field, 4);
        // The minimum and maximum are floats in the table, so int, choice and bool rows compare
        // and store them truncated to int32.
        v = v != static_cast<int32_t>(row.minimum) ? static_cast<int32_t>(row.minimum) : static_cast<int32_t>(row.maximum);
        std::memcpy(field, &v, 4);
        break;
      }
      case kSettingColour: {
        const float rgb[3] = {0.125f, 2.5f, -0.5f};  // colours are not clamped
        std::memcpy(field, rgb, sizeof rgb);
        break;
      }
      default:
        break;
    }
  }
  // previewGridScale and the reserved words have no table row, so they are set by hand to 0.75 and
  // to 100 through 115.
  s.previewGridScale = 0.75f;
  for (int i = 0; i < 16; ++i) s.reserved[i] = 100 + i;
  return s;
}

// The chunk's contents: `versionBytes` of the version word, then the first
// `recordBytes` of the record.
Bytes Body(std::uint32_t version, const RenderSettings& record, std::size_t recordBytes, std::size_t versionBytes = 4) {
  // Copies the first versionBytes bytes of the word as it lies in memory. The "version word short"
  // case uses 3 of them, with no record after.
  Bytes body(versionBytes + recordBytes);
  std::memcpy(body.data(), &version, versionBytes);
  std::memcpy(body.data() + versionBytes, &record, recordBytes);
  return body;
}

struct Chunk {
  USHORT id;
  Bytes body;
};

// Each chunk comes out as a 6-byte header followed by its body. The save test below finds the id
// in bytes 0 and 1 and the version at byte 6.
Bytes Stream(const std::vector<Chunk>& chunks) {
  ISave save;
  for (const Chunk& c : chunks) {
    save.BeginChunk(c.id);
    ULONG written = 0;
    save.Write(c.body.data(), static_cast<ULONG>(c.body.size()), &written);
    save.EndChunk();
  }
  return save.Bytes();
}

// Uses a fresh renderer for every load. The result is the global settings that Load writes, plus
// the IOResult returned here.
IOResult LoadInto(const Bytes& stream) {
  ILoad load(stream);
  OLCloudRenderer renderer;
  return renderer.Load(&load);
}

// memcmp compares every byte, so padding and the sign of a zero count: -0.0f and 0.0f differ.
bool SameBytes(const RenderSettings& a, const RenderSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first byte at which two records differ, for failure messages.
int FirstDifference(const RenderSettings& a, const RenderSettings& b) {
  // Returns -1 when the records are the same, so the message then reads "byte -1".
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  for (int i = 0; i < static_cast<int>(sizeof a); ++i)
    if (x[i] != y[i]) return i;
  return -1;
}

class RendererChunkTest : public ::testing::Test {
protected:
  void SetUp() override { tc::ResetAll(); }
  // Load writes the global settings, so defaults are restored after each test to keep the next one
  // from starting on a loaded record.
  void TearDown() override { InitRenderSettings(&GlobalRenderSettings()); }
};

// 558 bytes in all: 6 of header, 4 of version and the 548-byte record. The id is read from bytes 0
// and 1 with the low byte first.
TEST_F(RendererChunkTest, SavesVersionTenAndTheRecordAndLoadsItBackByteForByte) {
  const RenderSettings changed = EveryRowChanged();
  std::memcpy(static_cast<void*>(&GlobalRenderSettings()), &changed, sizeof changed);
  OLCloudRenderer renderer;
  ISave save;
  ASSERT_EQ(renderer.Save(&save), IO_OK);
  const Bytes& bytes = save.Bytes();
  ASSERT_EQ(bytes.size(), 6u + 4u + 548u);
  EXPECT_EQ(bytes[0] | (bytes[1] << 8), 0x4001);
  EXPECT_EQ(bytes[6], 10);
  EXPECT_EQ(std::memcmp(bytes.data() + 10, &changed, 548), 0);

  // The globals are reset before loading, so that each of the 548 bytes must come back from the
  // stream.
  InitRenderSettings(&GlobalRenderSettings());
  EXPECT_EQ(LoadInto(bytes), IO_OK);
  EXPECT_TRUE(SameBytes(GlobalRenderSettings(), changed)) << "byte " << FirstDifference(GlobalRenderSettings(), changed);
}

TEST_F(RendererChunkTest, ASaveThatCannotWriteItsRecordFails) {
  OLCloudRenderer renderer;
  tc::FailSaveWritesAfter(100);  // the disk fills up inside the record
  ISave save;
  EXPECT_EQ(renderer.Save(&save), IO_ERROR);
  tc::FailSaveWritesAfter(-1);
  // A null save also answers IO_ERROR.
  EXPECT_EQ(renderer.Save(nullptr), IO_ERROR);
}

TEST_F(RendererChunkTest, LoadsEveryVersionAndSkipsWhatItCannotRead) {
  // The stored record: every row changed, but the environment map and the system units
  // on, so the old-scene fix-up shows.
  RenderSettings record = EveryRowChanged();
  record.envUse = 1;
  record.unitMode = 1;
  RenderSettings other = Defaults();
  other.exposure = 9.0f;
  // The settings before loading.
  RenderSettings before = Defaults();
  before.exposure = 5.0f;
  before.zenith[0] = 0.5f;

  // v10 loads the whole record. Each older version loads a shorter prefix over the defaults: 440
  // bytes for v9, 416 for v8, 412 for v7, 384 for v6, 372 for v5, 368 for v4 and 316 for v3. For
  // v8 and below, envUse and unitMode end at 0 even though the record holds 1.
  const std::size_t full = sizeof(RenderSettings);
  const USHORT kId = 0x4001;
  enum class From { Before, Record, Other };
  struct Case {
    const char* what;
    std::vector<Chunk> chunks;
    From from;
    std::size_t prefix;  // bytes of the source over the defaults (From::Record)
    int32_t envUse, unitMode, skyAuto;
  };
  // The short-by-one and unknown-version chunks leave the settings as they were. Yet a short chunk
  // of version 8 or below, a short version word and a v2 chunk still set envUse and unitMode to 0,
  // while a short v9 or v10 chunk does not.
  const Case cases[] = {
      {"v10", {{kId, Body(10, record, 548)}}, From::Record, full, 1, 1, 0},
      {"v10 with bytes to spare", {{kId, Body(10, record, 548)}}, From::Record, full, 1, 1, 0},
      {"v9", {{kId, Body(9, record, 440)}}, From::Record, 440, 1, 1, 0},
      {"v8", {{kId, Body(8, record, 416)}}, From::Record, 416, 0, 0, 0},
      {"v7", {{kId, Body(7, record, 412)}}, From::Record, 412, 0, 0, 0},
      {"v6", {{kId, Body(6, record, 384)}}, From::Record, 384, 0, 0, 0},
      {"v5", {{kId, Body(5, record, 372)}}, From::Record, 372, 0, 0, 0},
      {"v4", {{kId, Body(4, record, 368)}}, From::Record, 368, 0, 0, 0},
      {"v3", {{kId, Body(3, record, 316)}}, From::Record, 316, 0, 0, 0},
      {"v2", {{kId, Body(2, record, 316)}}, From::Before, 0, 0, 0, 1},
      {"v0", {{kId, Body(0, record, 548)}}, From::Before, 0, 0, 0, 1},
      {"v11", {{kId, Body(11, record, 548)}}, From::Before, 0, 1, 1, 1},
      {"v4294967295", {{kId, Body(0xFFFFFFFFu, record, 548)}}, From::Before, 0, 1, 1, 1},
      {"v10 one byte short", {{kId, Body(10, record, 547)}}, From::Before, 0, 1, 1, 1},
      {"v9 one byte short", {{kId, Body(9, record, 439)}}, From::Before, 0, 1, 1, 1},
      {"v8 one byte short", {{kId, Body(8, record, 415)}}, From::Before, 0, 0, 0, 1},
      {"v7 one byte short", {{kId, Body(7, record, 411)}}, From::Before, 0, 0, 0, 1},
      {"v6 one byte short", {{kId, Body(6, record, 383)}}, From::Before, 0, 0, 0, 1},
      {"v5 one byte short", {{kId, Body(5, record, 371)}}, From::Before, 0, 0, 0, 1},
      {"v4 one byte short", {{kId, Body(4, record, 367)}}, From::Before, 0, 0, 0, 1},
      {"v3 one byte short", {{kId, Body(3, record, 315)}}, From::Before, 0, 0, 0, 1},
      {"version word short", {{kId, Body(10, record, 0, 3)}}, From::Before, 0, 0, 0, 1},
      {"empty chunk", {{kId, {}}}, From::Before, 0, 0, 0, 1},
      {"foreign id", {{0x4002, Body(10, record, 548)}}, From::Before, 0, 1, 1, 1},
      {"foreign id, old version", {{0x0001, Body(2, record, 316)}}, From::Before, 0, 1, 1, 1},
      {"the later of two wins", {{kId, Body(10, record, 548)}, {kId, Body(10, other, 548)}}, From::Other, full, 1, 1, 1},
      {"a later foreign chunk", {{kId, Body(10, record, 548)}, {0x4002, Body(10, other, 548)}}, From::Record, full, 1, 1, 0},
      {"a later damaged chunk", {{kId, Body(10, record, 548)}, {kId, Body(10, other, 100)}}, From::Record, full, 1, 1, 0},
      {"a later v2 chunk", {{kId, Body(10, record, 548)}, {kId, Body(2, other, 0)}}, From::Record, full, 0, 0, 0},
      {"after a foreign chunk", {{0x4002, Body(10, other, 548)}, {kId, Body(9, record, 440)}}, From::Record, 440, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes stream = Stream(c.chunks);
    // The header length at offset 2 is patched to the whole stream's size, 6 + 4 + 548 + 12 = 570.
    // That way Load sees a chunk 12 bytes longer than its record.
    if (std::string(c.what) == "v10 with bytes to spare") {
      // Grow the chunk: extra contents after the record are ignored.
      stream.insert(stream.end(), 12, 0xAB);
      const std::uint32_t length = static_cast<std::uint32_t>(stream.size());
      std::memcpy(stream.data() + 2, &length, 4);
    }
    // before differs from the defaults in exposure and zenith[0], so a load that leaves the
    // settings alone is told apart from one that resets them.
    std::memcpy(static_cast<void*>(&GlobalRenderSettings()), &before, sizeof before);
    EXPECT_EQ(LoadInto(stream), IO_OK);

    // The expected record is either before unchanged, or the defaults with the first prefix bytes
    // of the source over them. Either way the case's three words are then written in.
    RenderSettings want = c.from == From::Before ? before : Defaults();
    if (c.from != From::Before)
      std::memcpy(static_cast<void*>(&want), c.from == From::Record ? &record : &other, c.prefix);
    want.envUse = c.envUse;
    want.unitMode = c.unitMode;
    want.skyAuto = c.skyAuto;
    EXPECT_TRUE(SameBytes(GlobalRenderSettings(), want)) << "byte " << FirstDifference(GlobalRenderSettings(), want);
  }
}

TEST_F(RendererChunkTest, ATruncatedStreamChangesNothing) {
  const RenderSettings before = Defaults();
  Bytes stream = Stream({{0x4001, Body(10, EveryRowChanged(), 548)}});
  // The cut points are: nothing, inside the header, the header only, inside the version word, the
  // version without a record, inside the record, and one byte short of the whole.
  for (std::size_t keep : {0u, 3u, 6u, 9u, 10u, 300u, 557u}) {
    SCOPED_TRACE(keep);
    InitRenderSettings(&GlobalRenderSettings());
    EXPECT_EQ(LoadInto(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keep))), IO_OK);
    // Cut inside the version word, the fix-up applies; cut anywhere else, nothing changes.
    RenderSettings want = before;
    if (keep >= 6 && keep < 10) want.envUse = want.unitMode = 0;
    EXPECT_TRUE(SameBytes(GlobalRenderSettings(), want)) << "byte " << FirstDifference(GlobalRenderSettings(), want);
  }
}

TEST_F(RendererChunkTest, ALoadedRecordIsBroughtIntoRangeRowByRow) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    void (*poke)(RenderSettings&);
    void (*want)(RenderSettings&);
  };
  const Case cases[] = {
      {"huge sample count", [](RenderSettings& s) { s.aa = 2000000000; }, [](RenderSettings& s) { s.aa = 4096; }},
      {"negative grid", [](RenderSettings& s) { s.gridMillions = -5; }, [](RenderSettings& s) { s.gridMillions = 1; }},
      {"least int", [](RenderSettings& s) { s.maxSteps = INT32_MIN; }, [](RenderSettings& s) { s.maxSteps = 32; }},
      {"zero preview scale", [](RenderSettings& s) { s.previewScale = 0.0f; }, [](RenderSettings& s) { s.previewScale = 0.1f; }},
      {"NaN exposure", [](RenderSettings& s) { s.exposure = kNaN; }, [](RenderSettings& s) { s.exposure = 0.01f; }},
      {"infinite gamma", [](RenderSettings& s) { s.gamma = kInf; }, [](RenderSettings& s) { s.gamma = 3.0f; }},
      {"choice past its list", [](RenderSettings& s) { s.toneMap = 99; }, [](RenderSettings& s) { s.toneMap = 3; }},
      {"negative choice", [](RenderSettings& s) { s.engine = -1; }, [](RenderSettings& s) { s.engine = 0; }},
      {"bool 7", [](RenderSettings& s) { s.gi = 7; }, [](RenderSettings& s) { s.gi = 1; }},
      {"bool -1", [](RenderSettings& s) { s.snowOn = -1; }, [](RenderSettings& s) { s.snowOn = 1; }},
      {"colour NaN and out of range",
       [](RenderSettings& s) { s.zenith[0] = kNaN, s.zenith[1] = 2.0f, s.zenith[2] = -kInf; },
       [](RenderSettings& s) { s.zenith[0] = 0.07f, s.zenith[1] = 2.0f, s.zenith[2] = 0.62f; }},
      // No row: grid sizing bounds these where they are used.
      {"preview grid scale", [](RenderSettings& s) { s.previewGridScale = 1e30f; }, [](RenderSettings& s) { s.previewGridScale = 1e30f; }},
      {"reserved word", [](RenderSettings& s) { s.reserved[5] = -9; }, [](RenderSettings& s) { s.reserved[5] = -9; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderSettings hostile = Defaults();
    c.poke(hostile);
    RenderSettings want = Defaults();
    c.want(want);
    InitRenderSettings(&GlobalRenderSettings());
    EXPECT_EQ(LoadInto(Stream({{0x4001, Body(10, hostile, 548)}})), IO_OK);
    EXPECT_TRUE(SameBytes(GlobalRenderSettings(), want)) << "byte " << FirstDifference(GlobalRenderSettings(), want);
  }
}

TEST_F(RendererChunkTest, RecordsAtTheEdgesOfEveryRangeLoadUnchanged) {
  // Sets every row first to its minimum, then to its maximum. A value already at a bound must load
  // byte for byte unchanged.
  for (bool atMaximum : {false, true}) {
    RenderSettings edge = Defaults();
    for (const SettingDesc& row : kSettingTable) {
      unsigned char* field = reinterpret_cast<unsigned char*>(&edge) + row.offset;
      const float v = atMaximum ? row.maximum : row.minimum;
      if (row.kind == kSettingFloat) std::memcpy(field, &v, 4);
      if (row.kind == kSettingInt || row.kind == kSettingChoice || row.kind == kSettingBool) {
        const int32_t i = static_cast<int32_t>(v);
        std::memcpy(field, &i, 4);
      }
    }
    if (!atMaximum) edge.depthMin = -0.0f;  // a negative zero is in range and stays what it is
    InitRenderSettings(&GlobalRenderSettings());
    EXPECT_EQ(LoadInto(Stream({{0x4001, Body(10, edge, 548)}})), IO_OK);
    // The comparison is byte for byte, so the -0.0f in depthMin must not come back as +0.0f.
    EXPECT_TRUE(SameBytes(GlobalRenderSettings(), edge)) << atMaximum << " byte " << FirstDifference(GlobalRenderSettings(), edge);
  }
}

}  // namespace
