/*
 * Checks the Brush settings record: its defaults, the built-in table rows, that table entries copy
 * as independent values, the empty VineAnchor and PlantMesh records, and the conversion of
 * settings to and from bytes. Name-to-member tables let ExpectFields compare a Brush against a
 * name-to-number map one field at a time. Each expected built-in row is written as overrides laid
 * over kDefaults. The byte test uses a second table in record order, checks every 4-byte
 * little-endian slot, then reads back a whole buffer, a truncated one and an overlong one.
 */
#include "growth/generator/brush.h"
#include "growth/generator/plant_mesh.h"
#include "growth/generator/stroke_point.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using wh::Brush;

// Every numeric field by name, so defaults and table rows can be checked field by field.
struct FloatField { const char* name; float Brush::*member; };
// The expected value is stored as a double and converted to int32_t before comparison, so table
// entries must be whole numbers.
struct IntField { const char* name; int32_t Brush::*member; };

// The 28 float fields; with the 8 entries of kIntFields this makes the 36 fields the default test
// asserts.
const FloatField kFloatFields[] = {
    {"density", &Brush::density}, {"spread", &Brush::spread}, {"upright", &Brush::upright},
    {"height", &Brush::height}, {"heightVar", &Brush::heightVar}, {"width", &Brush::width},
    {"droop", &Brush::droop}, {"wiggle", &Brush::wiggle}, {"branchStart", &Brush::branchStart},
    {"branchAngle", &Brush::branchAngle}, {"branchLength", &Brush::branchLength},
    {"leafStart", &Brush::leafStart}, {"leafLength", &Brush::leafLength}, {"leafWidth", &Brush::leafWidth},
    {"leafAngle", &Brush::leafAngle}, {"leafDroop", &Brush::leafDroop}, {"flowerSize", &Brush::flowerSize},
    {"barkR", &Brush::barkR}, {"barkG", &Brush::barkG}, {"barkB", &Brush::barkB},
    {"leafR", &Brush::leafR}, {"leafG", &Brush::leafG}, {"leafB", &Brush::leafB},
    {"petalR", &Brush::petalR}, {"petalG", &Brush::petalG}, {"petalB", &Brush::petalB},
    {"colourVar", &Brush::colourVar}, {"glow", &Brush::glow},
};
const IntField kIntFields[] = {
    {"kind", &Brush::kind}, {"segments", &Brush::segments}, {"sides", &Brush::sides},
    {"branches", &Brush::branches}, {"levels", &Brush::levels}, {"leavesPerSeg", &Brush::leavesPerSeg},
    {"petals", &Brush::petals}, {"grassBlades", &Brush::grassBlades},
};

using Values = std::map<std::string, double>;

// One map holds float and int fields as doubles. Each value is converted only when compared, so
// 0.012 is checked against the float nearest 0.012. It has exactly one entry per field, which
// ExpectFields' final size check relies on.
const Values kDefaults = {
    {"kind", 0}, {"density", 6.0}, {"spread", 0.25}, {"upright", 0.85}, {"height", 0.5},
    {"heightVar", 0.35}, {"width", 0.012}, {"segments", 8}, {"droop", 0.25}, {"wiggle", 0.25},
    {"sides", 5}, {"branches", 0}, {"branchStart", 0.3}, {"branchAngle", 40}, {"branchLength", 0.5},
    {"levels", 1}, {"leavesPerSeg", 2}, {"leafStart", 0.25}, {"leafLength", 0.06}, {"leafWidth", 0.025},
    {"leafAngle", 50}, {"leafDroop", 0.3}, {"petals", 0}, {"flowerSize", 0.04}, {"grassBlades", 12},
    {"barkR", 0.25}, {"barkG", 0.3}, {"barkB", 0.12}, {"leafR", 0.18}, {"leafG", 0.38}, {"leafB", 0.1},
    {"petalR", 0.85}, {"petalG", 0.75}, {"petalB", 0.15}, {"colourVar", 0.15}, {"glow", 0},
};

// Only the fields that differ from kDefaults are listed; the rest are filled in from the defaults
// before checking.
struct Row { const char* name; Values overrides; };

Values Bark(double r, double g, double b) { return {{"barkR", r}, {"barkG", g}, {"barkB", b}}; }
Values Leaf(double r, double g, double b) { return {{"leafR", r}, {"leafG", g}, {"leafB", b}}; }
Values Petal(double r, double g, double b) { return {{"petalR", r}, {"petalG", g}, {"petalB", b}}; }
// std::map::insert skips keys that are already present, so on a duplicate name the value already
// in v wins over the one in more.
Values With(Values v, const Values& more) { v.insert(more.begin(), more.end()); return v; }

// The rows follow table index order, and other tests pick brushes by position (6 Ivy, 7 Bush, 8
// Young Tree, 11 Glow Mushrooms). The function-local static is built on the first call.
const std::vector<Row>& ExpectedRows() {
    static const std::vector<Row> rows = {
        {"Wild Grass", With({{"kind", 1}, {"density", 10}, {"spread", 0.3}, {"height", 0.45}, {"width", 0.006},
                             {"segments", 5}, {"droop", 0.35}, {"grassBlades", 14}}, Leaf(0.22, 0.4, 0.1))},
        {"Dry Grass", With({{"kind", 1}, {"density", 10}, {"spread", 0.3}, {"height", 0.6}, {"width", 0.005},
                            {"segments", 5}, {"droop", 0.45}, {"grassBlades", 16}}, Leaf(0.55, 0.48, 0.25))},
        {"Weeds", {{"kind", 0}, {"density", 5}, {"spread", 0.2}, {"height", 0.4}, {"width", 0.004},
                   {"segments", 6}, {"branches", 3}, {"leavesPerSeg", 2}, {"leafLength", 0.05}, {"leafWidth", 0.02}}},
        {"Dandelions", With({{"density", 6}, {"spread", 0.3}, {"height", 0.25}, {"width", 0.003}, {"segments", 5},
                             {"leavesPerSeg", 0}, {"petals", 14}, {"flowerSize", 0.025}}, Petal(0.95, 0.8, 0.1))},
        {"Red Poppies", With({{"density", 5}, {"spread", 0.3}, {"height", 0.5}, {"width", 0.003}, {"segments", 6},
                              {"leavesPerSeg", 1}, {"leafStart", 0}, {"leafLength", 0.06}, {"petals", 5},
                              {"flowerSize", 0.04}}, Petal(0.85, 0.08, 0.05))},
        {"Fern", With({{"density", 2}, {"spread", 0.2}, {"upright", 0.6}, {"height", 0.7}, {"width", 0.005},
                       {"segments", 10}, {"droop", 0.6}, {"leavesPerSeg", 4}, {"leafStart", 0.1},
                       {"leafLength", 0.09}, {"leafWidth", 0.02}, {"leafAngle", 80}, {"leafDroop", 0.1}},
                      Leaf(0.12, 0.35, 0.08))},
        {"Ivy", With(With({{"kind", 2}, {"density", 70}, {"width", 0.012}, {"sides", 4}, {"leafLength", 0.13},
                           {"leafWidth", 0.11}, {"leafDroop", 0.6}}, Bark(0.25, 0.18, 0.1)), Leaf(0.08, 0.25, 0.06))},
        {"Bush", With({{"density", 1.2}, {"spread", 0.4}, {"upright", 0.9}, {"height", 0.9}, {"heightVar", 0.3},
                       {"width", 0.02}, {"segments", 6}, {"branches", 7}, {"branchStart", 0.1}, {"branchAngle", 45},
                       {"branchLength", 0.7}, {"levels", 2}, {"leavesPerSeg", 4}, {"leafLength", 0.06},
                       {"leafWidth", 0.035}}, Bark(0.25, 0.2, 0.12))},
        {"Young Tree", With({{"density", 0.3}, {"spread", 0.5}, {"upright", 1}, {"height", 4.5}, {"heightVar", 0.25},
                             {"width", 0.08}, {"segments", 10}, {"droop", 0.1}, {"wiggle", 0.15}, {"sides", 7},
                             {"branches", 9}, {"branchStart", 0.35}, {"branchAngle", 50}, {"branchLength", 0.55},
                             {"levels", 2}, {"leavesPerSeg", 6}, {"leafStart", 0.4}, {"leafLength", 0.09},
                             {"leafWidth", 0.05}}, Bark(0.28, 0.22, 0.16))},
        {"Dead Tree", With({{"density", 0.3}, {"spread", 0.5}, {"upright", 1}, {"height", 4}, {"width", 0.09},
                            {"segments", 10}, {"droop", 0.05}, {"wiggle", 0.35}, {"sides", 7}, {"branches", 7},
                            {"branchStart", 0.3}, {"branchAngle", 55}, {"branchLength", 0.6}, {"levels", 2},
                            {"leavesPerSeg", 0}}, Bark(0.3, 0.27, 0.24))},
        {"Moss Clumps", With({{"kind", 1}, {"density", 25}, {"spread", 0.25}, {"upright", 0.2}, {"height", 0.04},
                              {"width", 0.01}, {"segments", 2}, {"droop", 0.8}, {"grassBlades", 10}},
                             Leaf(0.2, 0.32, 0.08))},
        {"Glow Mushrooms", With(With({{"kind", 3}, {"density", 8}, {"spread", 0.25}, {"upright", 0.7},
                                      {"height", 0.08}, {"heightVar", 0.5}, {"width", 0.006}, {"segments", 3},
                                      {"flowerSize", 0.035}, {"glow", 4}}, Bark(0.75, 0.8, 0.7)),
                                Petal(0.2, 0.95, 0.85))},
        {"Glow Flowers", With({{"density", 5}, {"spread", 0.3}, {"height", 0.35}, {"width", 0.003}, {"segments", 6},
                               {"leavesPerSeg", 1}, {"petals", 7}, {"flowerSize", 0.035}, {"glow", 3}},
                              Petal(0.75, 0.25, 1))},
        {"Tall Grass", With({{"kind", 1}, {"density", 12}, {"spread", 0.35}, {"height", 1}, {"heightVar", 0.3},
                             {"width", 0.007}, {"segments", 6}, {"droop", 0.3}, {"grassBlades", 20},
                             {"colourVar", 0.3}}, Leaf(0.42, 0.4, 0.16))},
    };
    return rows;
}

// Checks every field of `b` against `expected` (float fields against the float nearest
// the decimal value, bit for bit) and that `expected` names no unknown field.
void ExpectFields(const Brush& b, const Values& expected, const std::string& where) {
    // Every listed field must be present in expected, so seen matching expected.size() proves
    // there is no extra key, such as a misspelt override name.
    size_t seen = 0;
    for (const FloatField& f : kFloatFields) {
        // An ASSERT inside this void helper returns from the helper only, so a missing name skips
        // the remaining checks for this brush without stopping the calling test.
        ASSERT_TRUE(expected.count(f.name)) << where << ": " << f.name;
        // Exact float equality: the brush must hold exactly the float conversion of the decimal,
        // not merely a nearby value.
        EXPECT_EQ(b.*f.member, static_cast<float>(expected.at(f.name))) << where << ": " << f.name;
        ++seen;
    }
    for (const IntField& f : kIntFields) {
        ASSERT_TRUE(expected.count(f.name)) << where << ": " << f.name;
        EXPECT_EQ(b.*f.member, static_cast<int32_t>(expected.at(f.name))) << where << ": " << f.name;
        ++seen;
    }
    EXPECT_EQ(seen, expected.size()) << where;
}

TEST(BrushTest, DefaultBrushHasEmptyNameAndEveryDefault) {
    // Keeps the name tables at 36 entries, the same count as kSettingOrder, whose size the
    // static_assert ties to kBrushSettingBytes.
    ASSERT_EQ(std::size(kFloatFields) + std::size(kIntFields), 36u);
    const Brush b;
    EXPECT_TRUE(b.name.empty());
    ExpectFields(b, kDefaults, "default");
}

TEST(BrushTest, BuiltInTableRowsAreDefaultsWithTheirOverrides) {
    const std::vector<Brush>& table = wh::BuiltInBrushes();
    ASSERT_EQ(table.size(), wh::kBuiltInBrushCount);
    ASSERT_EQ(table.size(), ExpectedRows().size());
    for (size_t i = 0; i < table.size(); ++i) {
        const Row& row = ExpectedRows()[i];
        // Starting from the full default map keeps all 36 names present. An override whose name is
        // not among the defaults fails here, naming the row, instead of showing up later as a size
        // mismatch.
        Values expected = kDefaults;
        for (const auto& [name, value] : row.overrides) {
            ASSERT_TRUE(expected.count(name)) << row.name << ": unknown field " << name;
            expected[name] = value;
        }
        // The name is checked on its own because Values holds only numbers.
        EXPECT_EQ(table[i].name, row.name) << "row " << i;
        ExpectFields(table[i], expected, "row " + std::to_string(i) + " " + row.name);
    }
}

TEST(BrushTest, BuiltInTableIsOneStaticAndBrushesAreValues) {
    const std::vector<Brush>& first = wh::BuiltInBrushes();
    // Equal addresses show that every call returns the same table object.
    EXPECT_EQ(&first, &wh::BuiltInBrushes());
    EXPECT_EQ(first[6].name, "Ivy");
    // Ties the table's kind number for Ivy (2) to BrushKind::Vine.
    EXPECT_EQ(first[6].kind, static_cast<int32_t>(wh::BrushKind::Vine));

    // Editing the copy's name and height must leave row 8 unchanged, so table rows are copied by
    // value.
    Brush copy = first[8];
    copy.name += " (edited)";
    copy.height = 1.0f;
    EXPECT_EQ(first[8].name, "Young Tree");
    EXPECT_EQ(first[8].height, 4.5f);
}

// Default-constructed records start zeroed or empty, and an empty mesh reports zero triangles.
TEST(BrushTest, EmptyRecordsAreEmpty) {
    const wh::VineAnchor anchor;
    EXPECT_EQ(anchor.id, 0u);
    EXPECT_EQ(anchor.normal[2], 0.0f);

    const wh::PlantMesh mesh;
    EXPECT_TRUE(mesh.positions.empty());
    EXPECT_TRUE(mesh.colours.empty());
    EXPECT_TRUE(mesh.parts.empty());
    EXPECT_EQ(mesh.TriangleCount(), 0u);
}

// The 36 setting fields in record order: field i is stored at byte 4 i.
struct SettingField {
  // Exactly one of the two pointers is set per entry; entries with a null f are int fields.
  float Brush::*f = nullptr;
  int32_t Brush::*i = nullptr;
};
// Unlike kFloatFields and kIntFields, this follows the record's own order with the int fields
// interleaved. Entry k sits at bytes 4k to 4k+3; for example, segments is entry 7, at bytes 28 to
// 31.
const SettingField kSettingOrder[] = {
    {nullptr, &Brush::kind}, {&Brush::density}, {&Brush::spread}, {&Brush::upright}, {&Brush::height},
    {&Brush::heightVar}, {&Brush::width}, {nullptr, &Brush::segments}, {&Brush::droop}, {&Brush::wiggle},
    {nullptr, &Brush::sides}, {nullptr, &Brush::branches}, {&Brush::branchStart}, {&Brush::branchAngle},
    {&Brush::branchLength}, {nullptr, &Brush::levels}, {nullptr, &Brush::leavesPerSeg}, {&Brush::leafStart},
    {&Brush::leafLength}, {&Brush::leafWidth}, {&Brush::leafAngle}, {&Brush::leafDroop},
    {nullptr, &Brush::petals}, {&Brush::flowerSize}, {nullptr, &Brush::grassBlades},
    {&Brush::barkR}, {&Brush::barkG}, {&Brush::barkB}, {&Brush::leafR}, {&Brush::leafG}, {&Brush::leafB},
    {&Brush::petalR}, {&Brush::petalG}, {&Brush::petalB}, {&Brush::colourVar}, {&Brush::glow},
};
static_assert(std::size(kSettingOrder) * 4 == wh::kBrushSettingBytes);

// Floats give their raw bit pattern through bit_cast; ints convert to uint32_t modulo 2^32, so
// -1000 becomes 0xFFFFFC18. This lets both kinds be compared with the same byte layout.
uint32_t FieldBits(const Brush& b, const SettingField& field) {
  return field.f ? std::bit_cast<uint32_t>(b.*field.f) : static_cast<uint32_t>(b.*field.i);
}

TEST(BrushTest, SettingBytesAreTheFieldsInRecordOrderLittleEndian) {
  Brush distinct;
  distinct.name = "kept apart";
  // Every slot gets a value unique to its index (floats k + 0.5, ints -1000 - k), so two swapped
  // or shifted slots would not match their expected bits.
  for (size_t k = 0; k < std::size(kSettingOrder); ++k) {
    if (kSettingOrder[k].f) distinct.*kSettingOrder[k].f = static_cast<float>(k) + 0.5f;
    else distinct.*kSettingOrder[k].i = -1000 - static_cast<int32_t>(k);
  }
  uint8_t bytes[wh::kBrushSettingBytes];
  wh::BrushSettingsToBytes(distinct, bytes);
  for (size_t k = 0; k < std::size(kSettingOrder); ++k) {
    // Rebuilds each slot least significant byte first. The top byte is widened to uint32_t before
    // the 24-bit shift so the shift is done in unsigned arithmetic rather than on a promoted int.
    const uint32_t stored = bytes[4 * k] | bytes[4 * k + 1] << 8 | bytes[4 * k + 2] << 16 |
                            static_cast<uint32_t>(bytes[4 * k + 3]) << 24;
    EXPECT_EQ(stored, FieldBits(distinct, kSettingOrder[k])) << "field " << k;
  }

  // Read back whole: every field, and nothing of the name.
  Brush whole;
  // Reading back the full buffer must reproduce every field; the name is not part of the bytes, so
  // it stays empty.
  wh::BrushSettingsFromBytes(bytes, sizeof bytes, whole);
  EXPECT_EQ(whole.name, "");
  for (const SettingField& field : kSettingOrder) EXPECT_EQ(FieldBits(whole, field), FieldBits(distinct, field));

  // 101 bytes: 25 fields whole, the low byte of the 26th, the rest as they were.
  Brush partial;
  // partial starts default-constructed, so defaults gives the value of every byte the short read
  // leaves alone.
  const Brush defaults;
  // 101 = 25 × 4 + 1: fields 0 to 24 are copied whole, byte 100 replaces only the low byte of
  // field 25 (barkR), and the upper three bytes of that field keep their default.
  wh::BrushSettingsFromBytes(bytes, 101, partial);
  for (size_t k = 0; k < 25; ++k) EXPECT_EQ(FieldBits(partial, kSettingOrder[k]), FieldBits(distinct, kSettingOrder[k]));
  EXPECT_EQ(FieldBits(partial, kSettingOrder[25]),
            (FieldBits(defaults, kSettingOrder[25]) & 0xFFFFFF00u) | (FieldBits(distinct, kSettingOrder[25]) & 0xFFu));
  for (size_t k = 26; k < std::size(kSettingOrder); ++k)
    EXPECT_EQ(FieldBits(partial, kSettingOrder[k]), FieldBits(defaults, kSettingOrder[k]));

  // More than 144 bytes use the first 144.
  std::vector<uint8_t> longer(bytes, bytes + sizeof bytes);
  // Bytes beyond the record are filled with 0xEE. If any of them were read, glow, the last field
  // at bytes 140 to 143, would be the first to show it, so only that field is checked.
  longer.resize(200, 0xEE);
  Brush fromLonger;
  wh::BrushSettingsFromBytes(longer.data(), longer.size(), fromLonger);
  EXPECT_EQ(FieldBits(fromLonger, kSettingOrder[35]), FieldBits(distinct, kSettingOrder[35]));
}

}  // namespace
