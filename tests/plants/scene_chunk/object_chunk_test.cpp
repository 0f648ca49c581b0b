// The plant object's scene-file chunk over streams built in the tests: the
// stored layout both ways, older and foreign forms, the count and length
// rules, damaged streams and values that are not numbers.
#include "chunk_bytes_builder.h"

#include "../paint/paint_fixture.h"
#include "plants/paint/brush_setting_rows.h"
#include "plants/paint/painted_limits.h"
#include "plants/scene_chunk/object_chunk.h"

#include <cmath>
#include <limits>
#include <set>

using namespace plant_test;
using namespace paint_test;
using namespace chunk_test;

namespace {

// Written into chosen byte places to stand for floats that are not numbers.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sets every paint settings field, so a byte comparison covers each stored one.
PaintSettings EditedSettings() {
  PaintSettings s;
  s.brushIndex = 5;
  s.size = 2.5f;
  s.density = 0.5f;
  s.sizeVariation = 0.75f;
  s.spread = 3.0f;
  s.eraseRadius = 1.25f;
  s.eraseStrength = 0.5f;
  s.eraseOnlySelected = 1;
  s.paintOn = 2;
  s.groundHeight = -3.0f;
  s.showCircle = 0;
  return s;
}

// Fills every field of the reserved block, with floats8 holding 0 to 7, so a loaded block can be
// told from a fresh one.
LegacyBlock OddLegacy() {
  LegacyBlock l;
  l.int0 = -9;
  l.float4 = 0.5f;
  for (int i = 0; i < 8; ++i) l.floats8[i] = static_cast<float>(i);
  l.float40 = 99.0f;
  l.int44 = 1234;
  return l;
}

// The built-in list with one float and one int changed in weeds and ivy renamed. A round trip then
// covers edited settings and a name that matches no built-in.
std::vector<wh::Brush> EditedBrushes() {
  std::vector<wh::Brush> list = wh::BuiltInBrushes();
  list[kWeeds].height = 1.75f;
  list[kWeeds].petals = 9;
  list[kIvy].name = "My Ivy";
  return list;
}

// A plant on snapshot 0, a three-point stroke on snapshot 1 and a plant on snapshot 5. The flag is
// set only for version 2, because version 1 stores no flag byte and reads it as 0.
std::vector<PaintedItem> SomeItems(int version) {
  std::vector<PaintedItem> items;
  items.push_back(Plant(0, 1.0f, 2.0f, 11));
  items.back().scale = 1.5f;
  items.back().unitsPerMetre = 2.0f;
  items.push_back(Stroke(1, {{0, 0, 0}, {0, 0.5f, 0.25f}, {0, 1, 0.5f}}, 12));
  items.back().density = 0.75f;
  if (version >= 2) items.back().flag = 7;
  items.push_back(Plant(5, 3.0f, 3.0f, 13));  // names no snapshot: stays, builds nothing
  return items;
}

// Brushes are compared by their stored bytes, so fields outside those bytes do not count.
std::vector<std::uint8_t> SettingsOf(const wh::Brush& b) { return SettingBytes(b); }

// The stored settings and name of every brush.
void ExpectSameBrushes(const std::vector<wh::Brush>& got, const std::vector<wh::Brush>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << i;
    EXPECT_EQ(SettingsOf(got[i]), SettingsOf(want[i])) << want[i].name;
  }
}

// Reads four bytes at offset `at` through memcpy, which needs no alignment.
std::int32_t I32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

class ObjectChunkTest : public PlantScene {
protected:
  // Each call adds a new plant to the scene. Load must answer IO_OK however damaged the stream is.
  WildholdObj* Loaded(const std::vector<std::uint8_t>& stream) {
    WildholdObj* obj = AddPlant({});
    ILoad load(stream);
    EXPECT_EQ(obj->Load(&load), IO_OK);
    return obj;
  }
  static std::vector<std::uint8_t> Saved(WildholdObj* obj) {
    ISave save;
    EXPECT_EQ(obj->Save(&save), IO_OK);
    return save.Bytes();
  }
  // Parses a stream alone, as the loader does before it touches an object.
  static ObjectChunk Parsed(const std::vector<std::uint8_t>& stream, bool* whole = nullptr) {
    ObjectChunk chunk;
    ILoad load(stream);
    std::string dropped;
    const bool ok = ReadObjectChunks(&load, chunk, dropped);
    EXPECT_TRUE(ok || !dropped.empty()) << "what was lost is said";
    if (whole) *whole = ok;
    return chunk;
  }
};

TEST_F(ObjectChunkTest, VersionTwoComesBackByteForByteAndRebuildsThePaintedPlants) {
  const std::vector<wh::Brush> brushes = EditedBrushes();
  const std::vector<wh::Brush> snapshots = {brushes[kWeeds], brushes[kIvy]};
  const std::vector<PaintedItem> items = SomeItems(2);
  const Bytes payload = Payload(2, EditedSettings(), OddLegacy(), brushes, snapshots, items);
  const std::vector<std::uint8_t> stream = Chunk(0x5E03, payload);

  WildholdObj* obj = Loaded(stream);
  EXPECT_EQ(Saved(obj), stream);

  // The layout: the brush count at 96, items of 50 + 24 P bytes at the end.
  const std::vector<std::uint8_t> saved = Saved(obj);
  // After the 6-byte header, the version sits at 0 and the brush count at 96, that is 4 + 44 + 48.
  // The item count sits 4 bytes before the three item records: two plants of 50 bytes and a stroke
  // of 50 + 3 × 24.
  EXPECT_EQ(I32At(saved, 6 + 0), 2);
  EXPECT_EQ(I32At(saved, 6 + 96), static_cast<std::int32_t>(brushes.size()));
  const std::size_t itemBytes = (50 + 0) + (50 + 24 * 3) + (50 + 0);
  EXPECT_EQ(I32At(saved, saved.size() - itemBytes - 4), 3);

  ExpectSameBrushes(obj->brushes, brushes);
  ExpectSameBrushes(obj->snapshots, snapshots);
  EXPECT_TRUE(SameItems(obj->paintedItems, items));
  EXPECT_EQ(obj->paintedItems[1].flag, 7);
  // The in-memory structs are compared with the stored bytes directly: the settings start at byte
  // 4 of the payload and the reserved block at 48.
  EXPECT_EQ(std::memcmp(&obj->paintSettings, &payload.b[4], sizeof(PaintSettings)), 0);
  EXPECT_EQ(std::memcmp(&obj->legacyBlock, &payload.b[48], sizeof(LegacyBlock)), 0);
  ExpectStartsFitItems(*obj);
  // The first two items build triangles. The third names snapshot 5 of 2, so it adds none and its
  // end equals its start.
  EXPECT_GT(obj->paintedStarts[1], 0);
  EXPECT_GT(obj->paintedStarts[2], obj->paintedStarts[1]);
  EXPECT_EQ(obj->paintedStarts[3], obj->paintedStarts[2]);
  // What the chunk does not hold is made again at the first mesh request.
  EXPECT_TRUE(obj->measureDirty && obj->planDirty && obj->displayDirty);
  EXPECT_EQ(obj->grownYear, -1.0f);
  EXPECT_TRUE(obj->samples.empty() && obj->grownMesh.TriangleCount() == 0);
}

// A version 1 payload has no reserved block, so the loaded block keeps its defaults and each flag
// reads 0. Saving writes version 2 with a default block.
TEST_F(ObjectChunkTest, VersionOneLoadsWithoutTheReservedBlockAndSavesAsVersionTwo) {
  const std::vector<wh::Brush> brushes = EditedBrushes();
  const std::vector<wh::Brush> snapshots = {brushes[kWeeds], brushes[kIvy]};
  const std::vector<PaintedItem> items = SomeItems(1);
  WildholdObj* obj = Loaded(Chunk(0x5E03, Payload(1, EditedSettings(), OddLegacy(), brushes, snapshots, items)));

  ExpectSameBrushes(obj->brushes, brushes);
  ExpectSameBrushes(obj->snapshots, snapshots);
  EXPECT_TRUE(SameItems(obj->paintedItems, items));
  for (const PaintedItem& item : obj->paintedItems) EXPECT_EQ(item.flag, 0);
  EXPECT_EQ(LegacyBytes(obj->legacyBlock).b, LegacyBytes(LegacyBlock()).b);

  const std::vector<std::uint8_t> want =
      Chunk(0x5E03, Payload(2, EditedSettings(), LegacyBlock(), brushes, snapshots, items));
  EXPECT_EQ(Saved(obj), want);
}

TEST_F(ObjectChunkTest, StoredSettingsOverlayTheBrushFromItsStartAndTheStreamStaysInStep) {
  const wh::Brush& weeds = wh::BuiltInBrushes()[kWeeds];
  wh::Brush edited = weeds;
  // Fields are 4 bytes each. Height and petals lie in the first 100 bytes, and glow lies past
  // them. With 200 bytes, the 56 past the stored block must be skipped, not read as the next
  // record.
  edited.height = 2.0f;     // field 5, within the first 25
  edited.petals = 12;       // field 23, within the first 25
  edited.glow = 3.0f;       // field 36, past 100 bytes
  std::vector<std::uint8_t> bytes = SettingsOf(edited);
  std::vector<std::uint8_t> first100(bytes.begin(), bytes.begin() + 100);
  std::vector<std::uint8_t> long200 = bytes;
  long200.resize(200, 0xFF);  // 56 bytes past the block, skipped

  struct Case {
    const char* what;
    std::string name;
    std::vector<std::uint8_t> settings;
    wh::Brush base;  // what the bytes past the stored ones keep
    bool glowStored;
  };
  // base is what the brush held before the overlay: the built-in of the same name, otherwise the
  // Brush defaults. With no bytes, the whole brush stays base.
  const Case cases[] = {
      {"unknown name, 100 bytes", "Not A Brush", first100, wh::Brush(), false},
      {"built-in name, 100 bytes", weeds.name, first100, weeds, false},
      {"unknown name, 200 bytes", "Not A Brush", long200, wh::Brush(), true},
      {"no bytes", weeds.name, {}, weeds, false},
  };
  for (const Case& c : cases) {
    Bytes payload;
    payload.I32(2).Append(PaintSettingsBytes(PaintSettings())).Append(LegacyBytes(LegacyBlock()));
    // A second record follows each case, so reading from the wrong place shows up in brush 1.
    payload.I32(2).Append(BrushRecord(c.name, c.settings)).Append(BrushRecord(wh::BuiltInBrushes()[0]));
    payload.I32(0).I32(0);
    bool whole = false;
    const ObjectChunk chunk = Parsed(Chunk(0x5E03, payload), &whole);
    EXPECT_TRUE(whole) << c.what;
    ASSERT_EQ(chunk.brushes.size(), 2u) << c.what;
    const wh::Brush& b = chunk.brushes[0];
    EXPECT_EQ(b.name, c.name) << c.what;
    // When bytes are stored, height, petals and kind come from the edited copy of weeds. Glow and
    // petalB come from it only when the 200-byte form reached them; otherwise they keep base.
    const bool stored = !c.settings.empty();
    EXPECT_EQ(b.height, stored ? 2.0f : c.base.height) << c.what;
    EXPECT_EQ(b.petals, stored ? 12 : c.base.petals) << c.what;
    EXPECT_EQ(b.kind, stored ? weeds.kind : c.base.kind) << c.what;
    EXPECT_EQ(b.glow, c.glowStored ? 3.0f : c.base.glow) << c.what;
    EXPECT_EQ(b.petalB, c.glowStored ? weeds.petalB : c.base.petalB) << c.what;
    // The next record was read from where this one ended.
    EXPECT_EQ(chunk.brushes[1].name, wh::BuiltInBrushes()[0].name) << c.what;
    EXPECT_EQ(SettingsOf(chunk.brushes[1]), SettingsOf(wh::BuiltInBrushes()[0])) << c.what;
  }
}

TEST_F(ObjectChunkTest, LongNamesKeepTheirFirst4096BytesAndNegativeLengthsReadNothing) {
  const std::string longName(5000, 'x');
  Bytes payload;
  payload.I32(2).Append(PaintSettingsBytes(PaintSettings())).Append(LegacyBytes(LegacyBlock()));
  // A 5000-byte name keeps its first 4096 bytes, and the rest is skipped, so the settings after it
  // still read right.
  payload.I32(3).Append(BrushRecord(longName, SettingsOf(wh::BuiltInBrushes()[1])));
  // Negative lengths read as empty. The brush gets an empty name and Brush defaults, and the next
  // record reads from the following byte.
  payload.I32(-7).I32(-1);  // a negative name length, then a negative settings length
  payload.Append(BrushRecord(wh::BuiltInBrushes()[3]));
  payload.I32(0).I32(0);
  bool whole = false;
  const ObjectChunk chunk = Parsed(Chunk(0x5E03, payload), &whole);
  EXPECT_TRUE(whole);
  ASSERT_EQ(chunk.brushes.size(), 3u);
  EXPECT_EQ(chunk.brushes[0].name, std::string(4096, 'x'));
  EXPECT_EQ(SettingsOf(chunk.brushes[0]), SettingsOf(wh::BuiltInBrushes()[1]));
  EXPECT_EQ(chunk.brushes[1].name, "");
  EXPECT_EQ(SettingsOf(chunk.brushes[1]), SettingsOf(wh::Brush()));
  EXPECT_EQ(chunk.brushes[2].name, wh::BuiltInBrushes()[3].name);
}

// A saved list of three is padded after loading to the built-in count. The edit at index 1 stays,
// and indices 3 onward are the built-ins.
TEST_F(ObjectChunkTest, AShortBrushListIsCompletedByIndexAfterLoading) {
  WildholdObj* painted = AddPlant({});
  painted->brushes = {wh::BuiltInBrushes()[0], wh::BuiltInBrushes()[1], wh::BuiltInBrushes()[2]};
  painted->brushes[1].height = 0.125f;
  const std::vector<std::uint8_t> stream = Saved(painted);

  WildholdObj* obj = Loaded(stream);
  ASSERT_EQ(obj->brushes.size(), wh::kBuiltInBrushCount);
  EXPECT_EQ(obj->brushes[1].height, 0.125f);
  std::vector<wh::Brush> rest(wh::BuiltInBrushes().begin() + 3, wh::BuiltInBrushes().end());
  ExpectSameBrushes({obj->brushes.begin() + 3, obj->brushes.end()}, rest);
}

// The foreign chunk before ours is skipped. The brush count -5 and the item count INT_MIN read as
// none, while the snapshot list between them still reads its one record.
TEST_F(ObjectChunkTest, NegativeCountsReadAsNoneAndForeignChunksAreSkipped) {
  Bytes payload;
  payload.I32(2).Append(PaintSettingsBytes(EditedSettings())).Append(LegacyBytes(LegacyBlock()));
  payload.I32(-5);
  payload.I32(1).Append(BrushRecord(wh::BuiltInBrushes()[kWeeds]));
  payload.I32(std::numeric_limits<std::int32_t>::min());
  Bytes foreign;
  foreign.I32(1).I32(2).I32(3);
  std::vector<std::uint8_t> stream = Chunk(0x1234, foreign);
  const std::vector<std::uint8_t> ours = Chunk(0x5E03, payload);
  stream.insert(stream.end(), ours.begin(), ours.end());

  bool whole = true;
  const ObjectChunk chunk = Parsed(stream, &whole);
  // The note reports a count that Save never writes, so the read is not whole.
  EXPECT_FALSE(whole) << "a count Save never writes is told";
  EXPECT_TRUE(chunk.brushes.empty());
  ASSERT_EQ(chunk.snapshots.size(), 1u);
  EXPECT_TRUE(chunk.paintedItems.empty());
  EXPECT_EQ(chunk.paintSettings.brushIndex, 5);
}

// A count Save never writes is read as the nearest it may be, and the note says
// so after whatever ended the reading.
TEST_F(ObjectChunkTest, CountsOutOfRangeAreNamedInTheNote) {
  const Bytes head = Bytes().I32(2).Append(PaintSettingsBytes(PaintSettings())).Append(LegacyBytes(LegacyBlock()));
  const Bytes weeds = BrushRecord(wh::BuiltInBrushes()[kWeeds]);
  struct Case {
    Bytes lists;
    std::string note;
  };
  // Out-of-range counts are clamped: negatives read as none, and 100001 reads as 100000. The note
  // names the clamp after what ended the reading; in the last case only one brush record follows,
  // so the read is cut short in brush 2.
  const Case cases[] = {
      {Bytes().I32(0).I32(1).Append(weeds).I32(-1),
       "the painted item count is -1: read as none; kept 0 brushes, 1 snapshot and 0 painted items"},
      {Bytes().I32(-2).I32(0).I32(0),
       "the brush count is -2: read as none; kept 0 brushes, 0 snapshots and 0 painted items"},
      {Bytes().I32(0).I32(-2147483647 - 1).I32(0),
       "the snapshot count is -2147483648: read as none; kept 0 brushes, 0 snapshots and 0 painted items"},
      {Bytes().I32(100001).Append(weeds),
       "cut short in brush 2 of 100000; the brush count is 100001, more than 100000: read as 100000; kept 1 brush, "
       "0 snapshots and 0 painted items"},
  };
  for (const Case& c : cases) {
    WildholdObj* obj = Loaded(Chunk(0x5E03, Bytes().Append(head).Append(c.lists)));
    EXPECT_EQ(obj->chunkNote, c.note);
    EXPECT_TRUE(obj->chunkTaken) << c.note;
    EXPECT_TRUE(obj->paintedItems.empty()) << c.note;
  }
}

TEST_F(ObjectChunkTest, APathOfMoreThanTenMillionPointsEndsTheItems) {
  // Both counts are over 10,000,000. The all-ones bytes are expected in the note as the unsigned
  // 4294967295, not as -1.
  for (const std::uint32_t points : {10000001u, 0xFFFFFFFFu}) {
    const std::vector<PaintedItem> items = SomeItems(2);
    Bytes payload;
    payload.I32(2).Append(PaintSettingsBytes(PaintSettings())).Append(LegacyBytes(LegacyBlock()));
    payload.I32(0).I32(1).Append(BrushRecord(wh::BuiltInBrushes()[kWeeds]));
    payload.I32(3).Append(ItemRecord(items[0]));
    payload.Append(ItemRecord(items[1], 2, static_cast<std::int32_t>(points)));  // then 3 points the loop never reads
    payload.Append(ItemRecord(items[2]));

    // Only item 1 stays. Item 2 and every item after it are dropped, including item 3, which is
    // whole in the stream.
    WildholdObj* obj = Loaded(Chunk(0x5E03, payload));
    ASSERT_EQ(obj->paintedItems.size(), 1u) << points;
    EXPECT_TRUE(SameItem(obj->paintedItems[0], items[0]));
    EXPECT_EQ(obj->chunkNote, "painted item 2 of 3 claims " + std::to_string(points) +
                                  " stroke points, more than 10000000; dropped it and the items after it; kept 0 "
                                  "brushes, 1 snapshot and 1 painted item");
  }
}

// A small chunk cut at every byte: records read whole stand, nothing half read
// is kept, and the rest stays as it was.
TEST_F(ObjectChunkTest, TruncationAtEveryByteKeepsWholeRecordsOnly) {
  // The stream comes from the writer itself and is then cut at each length from 0 to whole.
  ObjectChunk full;
  full.paintSettings = EditedSettings();
  full.legacyBlock = OddLegacy();
  full.brushes = {wh::BuiltInBrushes()[kWeeds], wh::BuiltInBrushes()[kIvy]};
  full.snapshots = {wh::BuiltInBrushes()[kWeeds]};
  full.paintedItems = SomeItems(2);
  ISave save;
  ASSERT_TRUE(WriteObjectChunk(&save, full));
  const std::vector<std::uint8_t> stream = save.Bytes();

  std::size_t lastCount = 0;
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    const std::vector<std::uint8_t> part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
    bool whole = false;
    const ObjectChunk got = Parsed(part, &whole);
    SCOPED_TRACE(cut);
    EXPECT_EQ(whole, cut == stream.size());
    // The settings arrive once the cut passes 6 + 4 + 44 bytes, and the reserved block once it
    // passes 6 + 96. Before that, each keeps its defaults.
    const bool settingsIn = cut >= 6 + 4 + sizeof(PaintSettings);
    EXPECT_EQ(PaintSettingsBytes(got.paintSettings).b, PaintSettingsBytes(settingsIn ? full.paintSettings
                                                                                     : PaintSettings()).b);
    const bool legacyIn = cut >= 6 + 96;
    EXPECT_EQ(LegacyBytes(got.legacyBlock).b, LegacyBytes(legacyIn ? full.legacyBlock : LegacyBlock()).b);
    // Each list is a prefix of the full one. A later list has anything only when the one before it
    // is complete, and the total kept never falls as the cut grows, reaching 2 + 1 + 3.
    ASSERT_LE(got.brushes.size(), full.brushes.size());
    ExpectSameBrushes(got.brushes, {full.brushes.begin(), full.brushes.begin() + got.brushes.size()});
    ExpectSameBrushes(got.snapshots, {full.snapshots.begin(), full.snapshots.begin() + got.snapshots.size()});
    ASSERT_LE(got.paintedItems.size(), full.paintedItems.size());
    EXPECT_TRUE(SameItems(got.paintedItems, {full.paintedItems.begin(),
                                             full.paintedItems.begin() + got.paintedItems.size()}));
    if (!got.snapshots.empty()) {
      EXPECT_EQ(got.brushes.size(), full.brushes.size());
    }
    if (!got.paintedItems.empty()) {
      EXPECT_EQ(got.snapshots.size(), full.snapshots.size());
    }
    const std::size_t count = got.brushes.size() + got.snapshots.size() + got.paintedItems.size();
    EXPECT_GE(count, lastCount);
    lastCount = count;
  }
  EXPECT_EQ(lastCount, 2u + 1u + 3u);

  // The object takes what was whole and says what was dropped.
  WildholdObj* obj = Loaded({stream.begin(), stream.end() - 30});
  EXPECT_EQ(obj->chunkNote, "cut short in painted item 3 of 3; painted item 2 of 3 names snapshot 1, which the chunk "
                            "lacks (it holds 1 snapshot): kept, it builds nothing; kept 2 brushes, 1 snapshot and 2 "
                            "painted items");
  EXPECT_EQ(obj->paintedItems.size(), 2u);
  EXPECT_EQ(obj->brushes.size(), wh::kBuiltInBrushCount);
  ExpectStartsFitItems(*obj);
}

// Paint settings floats that are not numbers take their defaults.
TEST_F(ObjectChunkTest, PaintSettingsThatAreNotNumbersTakeTheirDefaults) {
  const PaintSettings defaults;
  // Byte offsets, within the settings, of the seven float fields; the int fields are left out.
  // Offset 4 + at skips the version.
  for (const std::size_t at : {4u, 8u, 12u, 16u, 20u, 24u, 36u}) {
    for (const float bad : {kNaN, kInf, -kInf}) {
      Bytes payload;
      payload.I32(2).Append(PaintSettingsBytes(EditedSettings())).Append(LegacyBytes(LegacyBlock()));
      payload.I32(0).I32(0).I32(0);
      std::memcpy(&payload.b[4 + at], &bad, 4);
      const ObjectChunk chunk = Parsed(Chunk(0x5E03, payload));
      PaintSettings want = EditedSettings();
      // The expected settings take the default's 4 bytes at the same offset as the bad value,
      // relying on the struct's layout matching the stored order.
      std::memcpy(reinterpret_cast<std::uint8_t*>(&want) + at, reinterpret_cast<const std::uint8_t*>(&defaults) + at,
                  4);
      EXPECT_EQ(PaintSettingsBytes(chunk.paintSettings).b, PaintSettingsBytes(want).b) << "offset " << at;
    }
  }
}

// A brush float that is not a number keeps what the brush held before the
// stored bytes: the built-in of that name, else the Brush defaults.
TEST_F(ObjectChunkTest, BrushSettingsThatAreNotNumbersKeepTheirValueFromBeforeTheOverlay) {
  // Int fields cannot hold NaN, so they are skipped. For each float field, the read brush must
  // equal base in every stored byte.
  const std::set<std::size_t> intFields = {0, 7, 10, 11, 15, 16, 22, 24};  // kind, segments, sides, ...
  const wh::Brush& ivy = wh::BuiltInBrushes()[kIvy];
  for (const bool builtIn : {true, false}) {
    const wh::Brush base = builtIn ? ivy : wh::Brush();
    for (std::size_t field = 0; field < 36; ++field) {
      if (intFields.count(field)) continue;
      std::vector<std::uint8_t> bytes = SettingsOf(base);
      std::memcpy(&bytes[4 * field], &kNaN, 4);
      Bytes payload;
      payload.I32(2).Append(PaintSettingsBytes(PaintSettings())).Append(LegacyBytes(LegacyBlock()));
      payload.I32(1).Append(BrushRecord(builtIn ? ivy.name : "Mine", bytes)).I32(0).I32(0);
      const ObjectChunk chunk = Parsed(Chunk(0x5E03, payload));
      ASSERT_EQ(chunk.brushes.size(), 1u);
      EXPECT_EQ(SettingsOf(chunk.brushes[0]), SettingsOf(base)) << "field " << field << " built-in " << builtIn;
    }
  }
}

// An item whose numbers can never build is not kept, and the note counts it: numbers
// that are not numbers, a unit scale of 0, a vine asking for more leaves than any may.
// One that names no snapshot stays: painting may yet append its snapshot.
TEST_F(ObjectChunkTest, ItemsThatCanNeverBuildAreDroppedAndCounted) {
  const PaintedItem good = Stroke(0, {{0, 0, 0}, {0, 1, 0}}, 3);
  // The float places of an item record with one point: scale, density,
  // units per metre, position, normal, the point's position and normal.
  std::vector<std::size_t> places = {5, 9, 13};
  for (std::size_t at = 22; at < 46; at += 4) places.push_back(at);
  for (std::size_t at = 50; at < 74; at += 4) places.push_back(at);
  std::vector<Bytes> bad;
  for (const std::size_t at : places) {
    Bytes record = ItemRecord(Stroke(0, {{0, 0, 0}}, 4));
    ASSERT_EQ(record.size(), 74u);
    std::memcpy(&record.b[at], &kNaN, 4);
    bad.push_back(record);
  }
  PaintedItem flat = Plant(0, 1.0f, 1.0f, 5);
  flat.unitsPerMetre = 0.0f;
  bad.push_back(ItemRecord(flat));
  PaintedItem endless = Stroke(0, {{0, 0, 0}, {1e7f, 0, 0}, {0, 1e7f, 0}}, 6);  // 20,000 km of ivy
  endless.density = 10.0f;
  bad.push_back(ItemRecord(endless));
  PaintedItem unnamed = Plant(7, 2.0f, 2.0f, 8);

  for (const Bytes& record : bad) {
    Bytes payload;
    payload.I32(2).Append(PaintSettingsBytes(PaintSettings())).Append(LegacyBytes(LegacyBlock()));
    payload.I32(0).I32(1).Append(BrushRecord(wh::BuiltInBrushes()[kIvy]));
    // The bad record is always item 1, followed by a good stroke and a plant naming snapshot 7 of
    // 1. A start above 0 for the second kept item shows the good stroke built.
    payload.I32(3).Append(record).Append(ItemRecord(good)).Append(ItemRecord(unnamed));
    WildholdObj* obj = Loaded(Chunk(0x5E03, payload));
    ASSERT_EQ(obj->paintedItems.size(), 2u);
    EXPECT_TRUE(SameItem(obj->paintedItems[0], good));
    EXPECT_TRUE(SameItem(obj->paintedItems[1], unnamed));
    EXPECT_GT(obj->paintedStarts[1], 0);
    EXPECT_EQ(obj->chunkNote, "dropped 1 painted item that can never build; painted item 3 of 3 names snapshot 7, "
                              "which the chunk lacks (it holds 1 snapshot): kept, it builds nothing; kept 0 brushes, "
                              "1 snapshot and 2 painted items");
  }
}

// Items that name a snapshot the chunk lacks stay and build nothing; the note
// counts them in either version, and the lists still read as stored, so the
// note comes back with them from a saved copy.
TEST_F(ObjectChunkTest, ItemsThatNameASnapshotTheChunkLacksAreKeptAndCounted) {
  const std::vector<wh::Brush> snapshots = {wh::BuiltInBrushes()[kWeeds], wh::BuiltInBrushes()[kIvy]};
  // Snapshots 0 and 1 exist. Items 2 (snapshot 2) and 4 (snapshot -1) name none, so their starts
  // equal the ones before them, while items 1 and 3 build.
  const std::vector<PaintedItem> items = {Plant(0, 1.0f, 1.0f, 1), Plant(2, 2.0f, 2.0f, 2), Plant(1, 3.0f, 3.0f, 3),
                                          Stroke(-1, {{0, 0, 0}, {0, 1, 0}}, 4)};
  for (const int version : {1, 2}) {
    const std::vector<std::uint8_t> stream =
        Chunk(0x5E03, Payload(version, PaintSettings(), LegacyBlock(), wh::BuiltInBrushes(), snapshots, items));
    bool asStored = false;
    const ObjectChunk chunk = Parsed(stream, &asStored);
    EXPECT_TRUE(asStored) << version;
    EXPECT_TRUE(SameItems(chunk.paintedItems, items)) << version;

    WildholdObj* obj = Loaded(stream);
    const std::string note = "2 painted items name a snapshot the chunk lacks (it holds 2 snapshots; the first, item "
                             "2 of 4, names snapshot 2): kept, they build nothing; kept 14 brushes, 2 snapshots and 4 "
                             "painted items";
    EXPECT_EQ(obj->chunkNote, note) << version;
    ASSERT_EQ(obj->paintedStarts.size(), 5u);
    EXPECT_GT(obj->paintedStarts[1], obj->paintedStarts[0]);
    EXPECT_EQ(obj->paintedStarts[2], obj->paintedStarts[1]);
    EXPECT_GT(obj->paintedStarts[3], obj->paintedStarts[2]);
    EXPECT_EQ(obj->paintedStarts[4], obj->paintedStarts[3]);
    // The items are stored as they were read, so the same note comes back from a saved copy.
    EXPECT_EQ(Loaded(Saved(obj))->chunkNote, note) << version;
  }
}

// What a stream holds instead of a plant object chunk it can read is said; a
// version not read (newer, or below the oldest), or none at all, loads nothing,
// and the object keeps what it had.
TEST_F(ObjectChunkTest, StreamsWithoutAChunkToReadSayWhatTheyHold) {
  Bytes newer;
  newer.I32(3).Append(PaintSettingsBytes(EditedSettings())).Append(LegacyBytes(OddLegacy())).I32(0).I32(0).I32(0);
  Bytes newest = newer;
  const std::int32_t most = std::numeric_limits<std::int32_t>::max();
  std::memcpy(newest.b.data(), &most, 4);
  // Four foreign chunks; the note names three and counts the rest.
  std::vector<std::uint8_t> three = Chunk(0x4001, Bytes().I32(1));
  for (const std::uint16_t id : {std::uint16_t{0x4002}, std::uint16_t{0x4003}, std::uint16_t{0x4004}}) {
    const std::vector<std::uint8_t> more = Chunk(id, Bytes());
    three.insert(three.end(), more.begin(), more.end());
  }
  // The header claims 14 bytes, but 3 are gone.
  std::vector<std::uint8_t> cut = Chunk(0x3A7F, Bytes().I32(1).I32(2));
  cut.resize(cut.size() - 3);
  // A whole version 2 body under another number.
  auto versioned = [&newer](std::int32_t version) {
    Bytes b = newer;
    std::memcpy(b.b.data(), &version, 4);
    return b;
  };
  // The header fits, but only 3 of the 4 version bytes follow it.
  std::vector<std::uint8_t> cutVersion = Chunk(0x5E03, newer);
  cutVersion.resize(6 + 3);
  struct Case {
    std::vector<std::uint8_t> stream;
    std::string note;
  };
  const std::string none = "no plant object chunk (0x5E03): found ";
  // Each stream loads nothing. The object must keep its item, its snapshot and its default
  // settings, and chunkTaken stays false.
  const Case cases[] = {
      {{}, none + "no chunk"},
      {{0x03, 0x5E, 0x06}, none + "a chunk header that does not fit"},
      {{0x03, 0x5E, 0x02, 0x00, 0x00, 0x00}, none + "a chunk header that does not fit"},
      {Chunk(0x4001, Bytes().I32(1)), none + "chunk 0x4001"},
      {three, none + "chunks 0x4001, 0x4002, 0x4003 and 1 more"},
      {cut, none + "chunk 0x3A7F (cut short)"},
      {Chunk(0x5E03, newer), "a plant object chunk of version 3, newer than this plug-in reads (2): not loaded"},
      {Chunk(0x5E03, newest),
       "a plant object chunk of version 2147483647, newer than this plug-in reads (2): not loaded"},
      {Chunk(0x5E03, versioned(0)),
       "a plant object chunk of version 0, which this plug-in does not read (it reads 1 and 2): not loaded"},
      {Chunk(0x5E03, versioned(-1)),
       "a plant object chunk of version -1, which this plug-in does not read (it reads 1 and 2): not loaded"},
      {Chunk(0x5E03, versioned(std::numeric_limits<std::int32_t>::min())),
       "a plant object chunk of version -2147483648, which this plug-in does not read (it reads 1 and 2): not "
       "loaded"},
      {Chunk(0x5E03, Bytes()), "a plant object chunk with no contents: not loaded"},
      {Chunk(0x5E03, Bytes().U8(2).U8(0)), "a plant object chunk cut short in the version: not loaded"},
      {cutVersion, "a plant object chunk cut short in the version: not loaded"},
  };
  for (const Case& c : cases) {
    WildholdObj* obj = AddPlant({});
    obj->paintedItems = {Plant(0, 1.0f, 1.0f, 9)};
    obj->snapshots = {wh::BuiltInBrushes()[kWeeds]};
    ILoad load(c.stream);
    EXPECT_EQ(obj->Load(&load), IO_OK);
    EXPECT_EQ(obj->chunkNote, c.note);
    EXPECT_FALSE(obj->chunkTaken) << c.note;
    EXPECT_EQ(obj->paintedItems.size(), 1u) << c.note;
    EXPECT_EQ(obj->snapshots.size(), 1u) << c.note;
    EXPECT_EQ(obj->paintSettings.brushIndex, PaintSettings().brushIndex) << c.note;
    ExpectStartsFitItems(*obj);
  }
}

// A version 2 body marked version 1 reads as version 1 does, and the note names
// the version it was read as.
TEST_F(ObjectChunkTest, AnOlderChunkThatComesUpShortNamesItsVersion) {
  // The version byte becomes 1, so the lists are read from where the reserved block begins and the
  // reading comes up short.
  Bytes payload = Payload(2, EditedSettings(), LegacyBlock(), EditedBrushes(), {}, {});
  payload.b[0] = 1;
  WildholdObj* obj = Loaded(Chunk(0x5E03, payload));
  EXPECT_EQ(obj->chunkNote.rfind("a version 1 chunk, read without the reserved block of version 2: cut short in ", 0),
            0u)
      << obj->chunkNote;
  EXPECT_TRUE(obj->chunkTaken);
}

// A chunk read whole stands against whatever damaged follows it, and the note
// says what followed; a later whole chunk still replaces it.
TEST_F(ObjectChunkTest, AWholeChunkIsNotReplacedByADamagedOneAfterIt) {
  const std::vector<wh::Brush> brushes = EditedBrushes();
  const std::vector<wh::Brush> snapshots = {brushes[kWeeds], brushes[kIvy]};
  std::vector<PaintedItem> items = SomeItems(2);
  // With every item naming a snapshot that exists, the whole chunk adds nothing to the note.
  items[2].snapshot = 1;  // every item names a snapshot: the note tells only of what follows
  const std::vector<std::uint8_t> first = Chunk(0x5E03, Payload(2, EditedSettings(), OddLegacy(), brushes, snapshots, items));
  const std::vector<PaintedItem> others = {Plant(0, 9.0f, 9.0f, 99)};
  const Bytes otherPayload = Payload(2, PaintSettings(), LegacyBlock(), {}, {brushes[kWeeds]}, others);
  std::vector<std::uint8_t> cutInItem = Chunk(0x5E03, otherPayload);
  cutInItem.resize(cutInItem.size() - 10);
  std::vector<std::uint8_t> header = Chunk(0x5E03, otherPayload);
  // The header claims the whole payload, but none of it follows.
  header.resize(6);  // a header claiming contents that are not there

  const std::string kept = "): not loaded, the whole one kept";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> after;
    std::string note;
  };
  // Each damaged or newer chunk after the whole one is reported and ignored. A foreign chunk is
  // skipped without a note.
  const Case cases[] = {
      {"an empty object chunk", Chunk(0x5E03, Bytes()),
       "another plant object chunk after a whole one (with no contents" + kept},
      {"a stray header", header, "another plant object chunk after a whole one (cut short in the version" + kept},
      {"a chunk cut in its item", cutInItem,
       "another plant object chunk after a whole one (cut short in painted item 1 of 1" + kept},
      {"a newer chunk", Chunk(0x5E03, Bytes().I32(3)),
       "another plant object chunk after a whole one (of version 3, newer than this plug-in reads (2)" + kept},
      {"three bytes", {0x03, 0x5E, 0x06}, "bytes after the last chunk that make no chunk header: not read"},
      {"a foreign chunk", Chunk(0x4001, Bytes().I32(1)), ""},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> stream = first;
    stream.insert(stream.end(), c.after.begin(), c.after.end());
    WildholdObj* obj = Loaded(stream);
    EXPECT_EQ(obj->chunkNote, c.note) << c.what;
    EXPECT_TRUE(obj->chunkTaken) << c.what;
    EXPECT_TRUE(SameItems(obj->paintedItems, items)) << c.what;
    ASSERT_EQ(obj->snapshots.size(), snapshots.size()) << c.what;
    EXPECT_EQ(PaintSettingsBytes(obj->paintSettings).b, PaintSettingsBytes(EditedSettings()).b) << c.what;
    EXPECT_EQ(LegacyBytes(obj->legacyBlock).b, LegacyBytes(OddLegacy()).b) << c.what;
  }

  // Two whole chunks: the later one replaces the first, and the note is empty.
  std::vector<std::uint8_t> twoWhole = first;
  const std::vector<std::uint8_t> second = Chunk(0x5E03, otherPayload);
  twoWhole.insert(twoWhole.end(), second.begin(), second.end());
  WildholdObj* obj = Loaded(twoWhole);
  EXPECT_EQ(obj->chunkNote, "");
  EXPECT_TRUE(SameItems(obj->paintedItems, others));

  // Damaged first (its header fits its contents), whole second: the whole one is taken.
  Bytes cutPayload = otherPayload;
  // The header's length matches the cut contents, so reading goes on into the whole chunk, which
  // is taken. The note still tells of the damaged one.
  cutPayload.b.resize(cutPayload.size() - 10);
  std::vector<std::uint8_t> damagedFirst = Chunk(0x5E03, cutPayload);
  damagedFirst.insert(damagedFirst.end(), first.begin(), first.end());
  obj = Loaded(damagedFirst);
  EXPECT_TRUE(SameItems(obj->paintedItems, items));
  EXPECT_EQ(obj->chunkNote, "cut short in painted item 1 of 1; kept 0 brushes, 1 snapshot and 0 painted items");
}

TEST_F(ObjectChunkTest, LoadedBrushesStayWithinTheSliderRanges) {
  wh::Brush wild;
  wild.name = "Wild";
  wild.height = 1e30f;
  wild.width = -4.0f;
  wild.segments = std::numeric_limits<std::int32_t>::max();
  wild.grassBlades = std::numeric_limits<std::int32_t>::min();
  wild.glow = 21.0f;
  wild.barkR = 5.0f;  // colours have no range
  wild.kind = 77;     // nor has the kind
  Bytes payload;
  payload.I32(2).Append(PaintSettingsBytes(PaintSettings())).Append(LegacyBytes(LegacyBlock()));
  payload.I32(1).Append(BrushRecord(wild)).I32(0).I32(0);
  // Height and glow are clamped to 20, width to 0, segments to 40 and grassBlades to 1. The colour
  // and the kind stay as stored.
  const wh::Brush got = Parsed(Chunk(0x5E03, payload)).brushes.at(0);
  EXPECT_EQ(got.height, 20.0f);
  EXPECT_EQ(got.width, 0.0f);
  EXPECT_EQ(got.segments, 40);
  EXPECT_EQ(got.grassBlades, 1);
  EXPECT_EQ(got.glow, 20.0f);
  EXPECT_EQ(got.barkR, 5.0f);
  EXPECT_EQ(got.kind, 77);
}

TEST_F(ObjectChunkTest, AFailedWriteIsNotReportedAsSaved) {
  WildholdObj* obj = AddPlant({});
  obj->SyncBrushes();
  // Writes fail from the 200 the test control is given, so Save must answer IO_ERROR. The setting
  // is put back to -1 afterwards.
  simhost::testcontrol::FailSaveWritesAfter(200);
  ISave save;
  EXPECT_EQ(obj->Save(&save), IO_ERROR);
  simhost::testcontrol::FailSaveWritesAfter(-1);
}

TEST_F(ObjectChunkTest, ACloneWritesTheReservedValuesOfANewObject) {
  Bytes payload;
  payload.I32(2).Append(PaintSettingsBytes(EditedSettings())).Append(LegacyBytes(OddLegacy()));
  payload.I32(0).I32(0).I32(0);
  WildholdObj* obj = Loaded(Chunk(0x5E03, payload));
  EXPECT_EQ(LegacyBytes(obj->legacyBlock).b, LegacyBytes(OddLegacy()).b);
  RemapDir remap;
  // The copy keeps the loaded paint settings but saves a fresh reserved block. The copy is in no
  // node, so it is freed with DeleteThis.
  auto* copy = static_cast<WildholdObj*>(obj->Clone(remap));
  ASSERT_NE(copy, nullptr);
  const std::vector<std::uint8_t> saved = Saved(copy);
  EXPECT_EQ(std::vector<std::uint8_t>(saved.begin() + 6 + 48, saved.begin() + 6 + 96), LegacyBytes(LegacyBlock()).b);
  EXPECT_EQ(std::vector<std::uint8_t>(saved.begin() + 6 + 4, saved.begin() + 6 + 48),
            PaintSettingsBytes(EditedSettings()).b);
  copy->DeleteThis();
}

}  // namespace
