// Plant recipes: the Brush record and the fixed table of built-in brushes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wh {

// Plant form built by a brush. Stored as a plain int in Brush::kind so that any value
// read from a file survives; unknown values build a stem plant.
enum class BrushKind : int32_t {
    StemPlant = 0,  // tapered stem tube with leaves, recursive branches and a tip flower
    GrassTuft = 1,  // tuft of bent, tapering grass blades
    Vine = 2,       // stroke brush; built as a single plant it is a stem plant
    Cap = 3,        // mushroom: thin stem plus a cone-shaped cap
};

// A named plant recipe. Lengths are metres at plant scale 1; colours are linear RGB.
// Field order is fixed: saved brushes and the settings panels follow it.
struct Brush {
    std::string name;
    int32_t kind = 0;
    float density = 6.0f;        // plants per metre of stroke; leaves per metre of vine
    float spread = 0.25f;        // scaled: stroke jitter, grass root offset (x 0.15)
    float upright = 0.85f;       // 0..1: growth turns from the normal towards +Z
    float height = 0.5f;         // scaled: stem length, longest grass blade
    float heightVar = 0.35f;     // relative height variation
    float width = 0.012f;        // scaled: stem base radius, blade half-width, vine radius
    int32_t segments = 8;        // below 2 counts as 2
    float droop = 0.25f;
    float wiggle = 0.25f;
    int32_t sides = 5;           // tube sides; below 3 counts as 3
    int32_t branches = 0;        // branches per stem that may still branch
    float branchStart = 0.3f;    // fraction of segments below the lowest branch
    float branchAngle = 40.0f;   // degrees
    float branchLength = 0.5f;   // fraction of the parent stem length
    int32_t levels = 1;          // branching depth of the main stem
    int32_t leavesPerSeg = 2;    // 0 = no leaves
    float leafStart = 0.25f;     // fraction of segments below the lowest leaf
    float leafLength = 0.06f;    // scaled
    float leafWidth = 0.025f;    // scaled
    float leafAngle = 50.0f;     // degrees
    float leafDroop = 0.3f;
    int32_t petals = 0;          // tip flower petals; 0 = none; 1 or 2 give 3
    float flowerSize = 0.04f;    // scaled: petal length, mushroom cap radius
    int32_t grassBlades = 12;    // below 1 counts as 1
    float barkR = 0.25f, barkG = 0.3f, barkB = 0.12f;
    float leafR = 0.18f, leafG = 0.38f, leafB = 0.1f;
    float petalR = 0.85f, petalG = 0.75f, petalB = 0.15f;
    float colourVar = 0.15f;     // per-plant colour variation
    float glow = 0.0f;           // above 0: petals and caps become the glow part

    Brush() = default;
};

// A brush's settings as stored and compared: its 36 four-byte fields from `kind`
// to `glow` in record order, little-endian (the name is kept apart).
inline constexpr size_t kBrushSettingBytes = 144;
void BrushSettingsToBytes(const Brush& brush, uint8_t (&bytes)[kBrushSettingBytes]);
// Overwrites the settings block from its start with the first min(count, 144)
// bytes; the fields (or bytes of a field) past them keep their values.
void BrushSettingsFromBytes(const uint8_t* bytes, size_t count, Brush& brush);

inline constexpr size_t kBuiltInBrushCount = 14;

// The 14 built-in brushes; a row's index is the brush index used everywhere else.
// Built on first call (make that call before starting workers), read-only afterwards.
const std::vector<Brush>& BuiltInBrushes();

}  // namespace wh
