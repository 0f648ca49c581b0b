/*
 * Tests for the settings table and the functions that use it. Each value row of kSettingTable must
 * own a distinct byte range of RenderSettings and keep its default inside its limits.
 * InitRenderSettings must write every byte, and quality presets must touch exactly eight fields.
 * SetSettingByName must clamp, round or refuse and call the refresh hook once per stored value,
 * and ClampSettingsToTable must store exactly what SetSettingByName stores. Tests using
 * GlobalRenderSettings re-initialise it per case and at the end, because it is shared with later
 * tests.
 */
#include "engines/records/render_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// Captured during static initialisation, before any test can touch the instance.
const RenderSettings kAtStart = GlobalRenderSettings();

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Counts calls made through the hook installed by SetSettingsRefreshHook; each case resets it to
// zero.
int gRefreshCalls = 0;
void CountRefresh() { ++gRefreshCalls; }

template <class T>
T Read(const RenderSettings& s, int64_t offset) {
    // The value is copied out with memcpy, so reading at a table offset needs no alignment or
    // aliasing assumption.
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&s) + offset, sizeof v);
    return v;
}

// Colour rows span three 4-byte floats and every other value row one 4-byte word; this size drives
// both the overlap check and the byte total.
int FieldSize(int32_t kind) { return kind == kSettingColour ? 12 : 4; }
// Only these kinds store a value; rows of any other kind must have offset 0 and may lack a name.
bool HoldsValue(int32_t kind) {
    return kind == kSettingFloat || kind == kSettingInt || kind == kSettingChoice || kind == kSettingBool ||
           kind == kSettingColour;
}

// Names are compared in lower case because lookup ignores case ("AA" and "LTPERFRAME" below are
// accepted), so names differing only in case would be ambiguous.
std::wstring Lower(const wchar_t* s) {
    std::wstring out;
    for (; *s; ++s) out.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*s))));
    return out;
}

TEST(RenderSettingsTable, ValueRowsTileTheRecordAndHoldTheirDefaults) {
    const RenderSettings defaults{};
    // owner maps each byte of the record to the row claiming it, with -1 for unclaimed, so both
    // overlaps and the unclaimed gap can be checked.
    std::vector<int> owner(sizeof(RenderSettings), -1);
    std::set<std::wstring> names;
    std::set<int32_t> controls;
    int valueBytes = 0;
    for (int r = 0; r < kSettingTableRows; ++r) {
        const SettingDesc& row = kSettingTable[r];
        SCOPED_TRACE(r);
        EXPECT_GE(row.rollout, 0);
        EXPECT_LE(row.rollout, 6);
        // Control ids must be unique across all rows, value rows or not.
        EXPECT_TRUE(controls.insert(row.control).second) << "duplicate control " << row.control;
        if (row.name) {
            EXPECT_TRUE(names.insert(Lower(row.name)).second) << "duplicate name";
        }
        if (!HoldsValue(row.kind)) {
            EXPECT_EQ(row.offset, 0);
            continue;
        }
        ASSERT_NE(row.name, nullptr);
        // An ASSERT is used here because an offset past the end would index owner out of range in
        // the loop below.
        ASSERT_LE(row.offset + FieldSize(row.kind), static_cast<int64_t>(sizeof(RenderSettings)));
        for (int b = 0; b < FieldSize(row.kind); ++b) {
            EXPECT_EQ(owner[row.offset + b], -1) << "overlaps row " << owner[row.offset + b];
            owner[row.offset + b] = r;
        }
        valueBytes += FieldSize(row.kind);
        EXPECT_LE(row.minimum, row.maximum);
        switch (row.kind) {
            case kSettingFloat: {
                const float v = Read<float>(defaults, row.offset);
                EXPECT_GE(v, row.minimum);
                EXPECT_LE(v, row.maximum);
                EXPECT_GT(row.step, 0.0f);
                break;
            }
            case kSettingInt:
            case kSettingChoice:
            case kSettingBool: {
                const int32_t v = Read<int32_t>(defaults, row.offset);
                // Integer-like defaults are compared as floats because the table limits are stored
                // as floats.
                EXPECT_GE(static_cast<float>(v), row.minimum);
                EXPECT_LE(static_cast<float>(v), row.maximum);
                break;
            }
            case kSettingColour:
                for (int c = 0; c < 3; ++c) {
                    const float v = Read<float>(defaults, row.offset + 4 * c);
                    EXPECT_GE(v, 0.0f);
                    EXPECT_LE(v, 1.0f);
                }
                break;
        }
    }
    // Everything but previewGridScale (248) and the 16 reserved words (252-315).
    EXPECT_EQ(valueBytes, 548 - 4 - 64);
    // Worked number: 548 - 4 - 64 = 480 bytes must be claimed by value rows, and bytes 248 to 315
    // must stay unowned.
    for (int b = 248; b < 316; ++b) EXPECT_EQ(owner[b], -1) << b;
}

TEST(RenderSettingsTable, EveryChoiceHasItsDropDownList) {
    int choices = 0;
    for (const SettingDesc& row : kSettingTable) {
        if (row.kind != kSettingChoice) continue;
        ++choices;
        const SettingChoiceList* list = nullptr;
        for (const SettingChoiceList& l : kSettingChoices) {
            if (l.control == row.control) list = &l;
        }
        ASSERT_NE(list, nullptr) << "no items for control " << row.control;
        // Items are separated by '|', so "a|b|c" counts 3 items and the row's limits must be 0 to
        // 2.
        int items = 1;
        for (const wchar_t* c = list->items; *c; ++c) items += *c == L'|';
        EXPECT_EQ(row.minimum, 0.0f);
        EXPECT_EQ(row.maximum, static_cast<float>(items - 1)) << row.control;
    }
    // Every choice row was matched to a list, and their number must equal kSettingChoiceRows.
    EXPECT_EQ(choices, kSettingChoiceRows);
}

TEST(RenderSettingsInit, OverwritesEveryByteWithTheStartingValues) {
    alignas(RenderSettings) unsigned char buffer[sizeof(RenderSettings)];
    // The buffer starts as all 0xFF. Matching kAtStart afterwards proves every byte, padding and
    // reserved words included, is written with the starting values.
    std::memset(buffer, 0xFF, sizeof buffer);
    RenderSettings* s = reinterpret_cast<RenderSettings*>(buffer);
    EXPECT_EQ(InitRenderSettings(s), s);
    EXPECT_EQ(std::memcmp(buffer, &kAtStart, sizeof buffer), 0);
    // Offset 248 is not a table row, yet still starts at 0.5.
    EXPECT_EQ(Read<float>(*s, 248), 0.5f);
    for (int b = 252; b < 316; ++b) EXPECT_EQ(buffer[b], 0) << b;
    EXPECT_EQ(s->exposure, 1.0f);
    EXPECT_EQ(s->unitMode, 1);
    EXPECT_EQ(s->snowLine, -100000.0f);
    EXPECT_EQ(s->camExposure, 0);
}

struct PresetCase {
    int32_t preset;
    int32_t aa;
    float stepQuality, pixelStep;
    int32_t maxSteps, gridMillions, farMillions;
    float gridQuality;
    int32_t giQuality;
};

TEST(RenderSettingsPresets, SetExactlyTheirEightFields) {
    // Presets 7 and -1 expect preset 3's values, so any preset outside 0 to 2 takes them.
    const PresetCase cases[] = {
        {0, 1, 0.6f, 2.0f, 300, 12, 6, 0.6f, 0},      {1, 2, 0.8f, 1.5f, 500, 24, 10, 0.8f, 0},
        {2, 4, 1.0f, 1.0f, 700, 64, 64, 1.0f, 1},     {3, 16, 2.0f, 0.6f, 1600, 160, 128, 1.5f, 2},
        {7, 16, 2.0f, 0.6f, 1600, 160, 128, 1.5f, 2}, {-1, 16, 2.0f, 0.6f, 1600, 160, 128, 1.5f, 2},
    };
    const size_t fields[] = {offsetof(RenderSettings, aa),           offsetof(RenderSettings, stepQuality),
                             offsetof(RenderSettings, pixelStep),    offsetof(RenderSettings, maxSteps),
                             offsetof(RenderSettings, gridMillions), offsetof(RenderSettings, farMillions),
                             offsetof(RenderSettings, gridQuality),  offsetof(RenderSettings, giQuality)};
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.preset);
        // Start from a record where every byte differs from any preset value.
        RenderSettings s;
        // The cast to void* lets memset fill the record without a class-memaccess warning.
        std::memset(static_cast<void*>(&s), 0xA5, sizeof s);
        RenderSettings before = s;
        ApplyQualityPreset(&s, c.preset);
        EXPECT_EQ(s.aa, c.aa);
        EXPECT_EQ(s.stepQuality, c.stepQuality);
        EXPECT_EQ(s.pixelStep, c.pixelStep);
        EXPECT_EQ(s.maxSteps, c.maxSteps);
        EXPECT_EQ(s.gridMillions, c.gridMillions);
        EXPECT_EQ(s.farMillions, c.farMillions);
        EXPECT_EQ(s.gridQuality, c.gridQuality);
        EXPECT_EQ(s.giQuality, c.giQuality);
        // Copying the eight preset fields from s into before leaves before equal to s only if no
        // other byte changed.
        for (size_t f : fields) std::memcpy(reinterpret_cast<unsigned char*>(&before) + f,
                                            reinterpret_cast<unsigned char*>(&s) + f, 4);
        EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0) << "a preset changed a field outside its eight";
    }
    RenderSettings production;
    InitRenderSettings(&production);
    // Preset 2 on fresh defaults changes nothing, so the starting values equal preset 2.
    ApplyQualityPreset(&production, 2);
    EXPECT_EQ(std::memcmp(&production, &kAtStart, sizeof production), 0);
}

// Refused means a false return with the record and hook count unchanged; the other values say how
// the stored field is read.
enum class Expect { Refused, Float, Int, Colour };

struct SetCase {
    const wchar_t* name;
    std::vector<float> values;
    // The count passed to SetSettingByName is independent of values.size(), so the count can claim
    // fewer values than the list holds. An empty list is passed as a null pointer.
    int count;
    Expect expect;
    size_t offset;
    float want[3];
};

TEST(RenderSettingsByName, StoresClampsOrRefuses) {
    // Worked cases: exposure clamps 100 to 64 and -5 or NaN to 0.01. aa rounds 2.5 to 3, raises
    // 0.2 to 1 and maps NaN to 1. toneMap rounds 2.49 to 2. snowOn stores 1 for 0.25. One colour
    // value fills three channels, and a count of 2 uses only the first value. Three values are
    // stored unclamped, but any non-finite channel refuses the call.
    const SetCase cases[] = {
        {L"Exposure", {100.0f}, 1, Expect::Float, offsetof(RenderSettings, exposure), {64.0f}},
        {L"exposure", {-5.0f}, 1, Expect::Float, offsetof(RenderSettings, exposure), {0.01f}},
        {L"exposure", {kNaN}, 1, Expect::Float, offsetof(RenderSettings, exposure), {0.01f}},
        {L"gamma", {kInf}, 1, Expect::Float, offsetof(RenderSettings, gamma), {3.0f}},
        {L"snowLine", {-kInf}, 1, Expect::Float, offsetof(RenderSettings, snowLine), {-100000.0f}},
        {L"aa", {2.5f}, 1, Expect::Int, offsetof(RenderSettings, aa), {3}},
        {L"aa", {0.2f}, 1, Expect::Int, offsetof(RenderSettings, aa), {1}},
        {L"AA", {1e30f}, 1, Expect::Int, offsetof(RenderSettings, aa), {4096}},
        {L"aa", {kNaN}, 1, Expect::Int, offsetof(RenderSettings, aa), {1}},
        {L"maxSteps", {-kInf}, 1, Expect::Int, offsetof(RenderSettings, maxSteps), {32}},
        {L"toneMap", {2.49f}, 1, Expect::Int, offsetof(RenderSettings, toneMap), {2}},
        {L"toneMap", {-3.0f}, 1, Expect::Int, offsetof(RenderSettings, toneMap), {0}},
        {L"LTPERFRAME", {40.0f}, 1, Expect::Int, offsetof(RenderSettings, ltPerFrame), {12}},
        {L"gi", {kNaN}, 1, Expect::Int, offsetof(RenderSettings, gi), {1}},
        {L"gi", {-0.0f}, 1, Expect::Int, offsetof(RenderSettings, gi), {0}},
        {L"snowOn", {0.25f}, 1, Expect::Int, offsetof(RenderSettings, snowOn), {1}},
        {L"zenith", {0.5f}, 1, Expect::Colour, offsetof(RenderSettings, zenith), {0.5f, 0.5f, 0.5f}},
        {L"zenith", {1.0f, 0.0f, 0.0f}, 3, Expect::Colour, offsetof(RenderSettings, zenith), {1.0f, 0.0f, 0.0f}},
        {L"zenith", {0.3f, 0.9f}, 2, Expect::Colour, offsetof(RenderSettings, zenith), {0.3f, 0.3f, 0.3f}},
        {L"snowColor", {4.0f, -1.0f, 2.0f}, 3, Expect::Colour, offsetof(RenderSettings, snowColor), {4, -1, 2}},
        // Only the first value counts when fewer than three are given.
        {L"ltColor", {0.5f, kNaN}, 1, Expect::Colour, offsetof(RenderSettings, ltColor), {0.5f, 0.5f, 0.5f}},
        {L"zenith", {kNaN}, 1, Expect::Refused, 0, {}},
        {L"zenith", {1.0f, kInf, 0.0f}, 3, Expect::Refused, 0, {}},
        {L"st_gpu", {1.0f}, 1, Expect::Refused, 0, {}},
        {L"gpuinfo", {1.0f}, 1, Expect::Refused, 0, {}},
        {L"", {1.0f}, 1, Expect::Refused, 0, {}},
        {L"previewGridScale", {1.0f}, 1, Expect::Refused, 0, {}},
        {L"exposure2", {1.0f}, 1, Expect::Refused, 0, {}},
        {L"exposure", {1.0f}, 0, Expect::Refused, 0, {}},
        {nullptr, {1.0f}, 1, Expect::Refused, 0, {}},
        {L"exposure", {}, 1, Expect::Refused, 0, {}},
    };
    // The hook counts refreshes during the cases and is removed afterwards so later tests run
    // without it.
    SetSettingsRefreshHook(&CountRefresh);
    for (const SetCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.name ? std::string(c.name, c.name + std::wcslen(c.name)) : "(null)")
                                        << " count " << c.count);
        RenderSettings& g = GlobalRenderSettings();
        // Each case starts from fresh defaults on the global, so before is known and no earlier
        // case leaks in.
        InitRenderSettings(&g);
        const RenderSettings before = g;
        gRefreshCalls = 0;
        const bool ok = SetSettingByName(c.name, c.values.empty() ? nullptr : c.values.data(), c.count);
        if (c.expect == Expect::Refused) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0);
            EXPECT_EQ(gRefreshCalls, 0);
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(gRefreshCalls, 1);
        // Colours write three floats, all other kinds one word.
        const int words = c.expect == Expect::Colour ? 3 : 1;
        for (int w = 0; w < words; ++w) {
            if (c.expect == Expect::Int)
                EXPECT_EQ(Read<int32_t>(g, static_cast<int64_t>(c.offset)), static_cast<int32_t>(c.want[0]));
            else
                EXPECT_EQ(Read<float>(g, static_cast<int64_t>(c.offset) + 4 * w), c.want[w]) << "channel " << w;
        }
        // Nothing else moved.
        RenderSettings expected = before;
        // expected is before with only the target field taken from g; equality shows nothing
        // outside that field moved.
        std::memcpy(reinterpret_cast<unsigned char*>(&expected) + c.offset,
                    reinterpret_cast<const unsigned char*>(&g) + c.offset, 4 * static_cast<size_t>(words));
        EXPECT_EQ(std::memcmp(&g, &expected, sizeof g), 0);
    }
    SetSettingsRefreshHook(nullptr);
    // Restores defaults on the shared global for later tests.
    InitRenderSettings(&GlobalRenderSettings());
}

// A record from outside is clamped row by row exactly as a script would store the same
// value, so the two paths can never drift apart.
TEST(RenderSettingsClamp, StoresWhatSettingByNameStores) {
    // These cover NaN, both infinities, magnitudes past the int range, both signed zeros and the
    // rounding edges 0.49, 0.5 and 2.5.
    const float values[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 2e9f, -5.0f, 0.0f, -0.0f, 0.49f, 0.5f, 2.5f, 7.0f};
    for (const SettingDesc& row : kSettingTable) {
        if (!HoldsValue(row.kind) || row.kind == kSettingColour) continue;
        const std::string name(row.name, row.name + std::wcslen(row.name));
        if (row.kind != kSettingFloat) {
            // Ints travel through a float, exact only within 2^24.
            EXPECT_LE(std::fabs(row.minimum), 16777216.0f) << name;
            EXPECT_LE(std::fabs(row.maximum), 16777216.0f) << name;
        }
        for (float v : values) {
            RenderSettings& g = GlobalRenderSettings();
            InitRenderSettings(&g);
            // byName holds what a script call stores for v; the loaded record below must end up
            // identical.
            ASSERT_TRUE(SetSettingByName(row.name, &v, 1));
            const RenderSettings byName = g;

            RenderSettings loaded;
            InitRenderSettings(&loaded);
            unsigned char* field = reinterpret_cast<unsigned char*>(&loaded) + row.offset;
            if (row.kind == kSettingFloat) {
                std::memcpy(field, &v, 4);
            } else {
                if (std::isnan(v)) continue;  // an int field cannot hold a NaN
                // What a file holds where a script passes v: v rounded (a bool: any int of the
                // same sign, not 0 unless v is), kept within the int range.
                const double r = row.kind != kSettingBool ? std::floor(static_cast<double>(v) + 0.5)
                                 : v == 0.0f             ? 0.0
                                                         : std::copysign(std::fmax(1.0, std::fabs(static_cast<double>(v))), v);
                // Values at or past the int limits saturate: 1e30 and infinity give INT32_MAX,
                // while -1e30 and -infinity give INT32_MIN.
                const int32_t i = r >= 2147483647.0 ? INT32_MAX
                                  : r <= -2147483648.0 ? INT32_MIN
                                                       : static_cast<int32_t>(r);
                std::memcpy(field, &i, 4);
            }
            // After clamping, the record read from a file must match the script path byte for
            // byte.
            ClampSettingsToTable(&loaded);
            EXPECT_EQ(std::memcmp(&loaded, &byName, sizeof loaded), 0) << name << " = " << v;
        }
    }
    // Restores defaults on the shared global.
    InitRenderSettings(&GlobalRenderSettings());
}

TEST(RenderSettingsClamp, ColourChannelsThatAreNotFiniteTakeTheDefault) {
    RenderSettings s;
    InitRenderSettings(&s);
    s.sunTint[1] = kNaN;
    s.ltColor[0] = kInf;
    s.ltColor[2] = 7.0f;
    s.snowColor[0] = -2.0f;
    // Only non-finite channels are replaced, each by its own default (1 for sunTint's second
    // channel, 0.78 for ltColor's first). Finite values such as 7 or -2 are kept.
    ClampSettingsToTable(&s);
    EXPECT_EQ(s.sunTint[1], 1.0f);
    EXPECT_EQ(s.ltColor[0], 0.78f);
    EXPECT_EQ(s.ltColor[2], 7.0f) << "colours are not clamped";
    EXPECT_EQ(s.snowColor[0], -2.0f);
}

}  // namespace
