// Working state and shared steps of the plant generator, reused by the vine builder.
//
// Geometry between the entry point and EmitTriangle is in metres; EmitTriangle scales
// corners to scene units. Every random number is one xorshift32 step of `random`, and
// the order of draws fixes which plant a seed gives, so callers must draw in exactly
// the documented order.
#pragma once

#include "common/hash.h"
#include "common/vec_math.h"
#include "growth/generator/brush.h"
#include "growth/generator/plant_mesh.h"

#include <cstdint>

namespace wh {

inline constexpr float kPlantPi = 3.14159265358979f;
inline constexpr float kPlantTwoPi = 2.0f * kPlantPi;
inline constexpr float kRadiansPerDegree = 0.01745329f;

// The working record of one plant (lives for one call).
struct PlantBuildState {
    const Brush& brush;
    float unitsPerMetre;
    float scale;
    PlantMesh& mesh;
    Vec3 bark, leaf, petal;  // this plant's colours (PickPlantColours)
    Xorshift32Rng random;

    // One draw: advances the state one xorshift32 step, yields a number in [0, 1).
    float Draw() { return random.Next01(); }
};

// The first random state of a build keyed by x (the plant's seed, or a value derived
// from it): one xorshift32 step of 0x7F4A7C15 - x * 0x61C88647, modulo 2^32.
inline constexpr uint32_t PlantRandomStart(uint32_t x) { return Xorshift32(0x7F4A7C15u - x * 0x61C88647u); }

// The generator's normalise rule: a vector of length 1e-12 or less becomes (0, 0, 1).
inline Vec3 UnitOrUp(const Vec3& a) { return Normalize(a, Vec3{0.0f, 0.0f, 1.0f}, 1e-12f); }

// Two unit vectors u, v perpendicular to the unit vector d (v = d x u).
void MakeBasis(const Vec3& d, Vec3& u, Vec3& v);

// v rotated by `angle` radians about the unit axis k (Rodrigues).
Vec3 RotateAboutAxis(const Vec3& v, const Vec3& k, float angle);

// Appends one triangle: corners (metres) times unitsPerMetre, colour times shade.
void EmitTriangle(PlantBuildState& s, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& colour,
                  PlantPart part, float shade);

// A two-triangle leaf from base along dir, widened along side; leaf colour, leaf part,
// each triangle shaded by its own face normal's |z|.
void AddLeaf(PlantBuildState& s, const Vec3& base, const Vec3& dir, const Vec3& side, float length,
             float width);

// A ring of max(3, petals) petals around dir (one draw per petal), shade 1.
void AddFlower(PlantBuildState& s, const Vec3& centre, const Vec3& dir, float size, const Vec3& colour,
               PlantPart part);

// This plant's bark, leaf and petal colours from the brush (five draws); each channel
// is limited to at most 1.
void PickPlantColours(const Brush& brush, PlantBuildState& s, Vec3& bark, Vec3& leaf, Vec3& petal);

// Float to int by truncation towards zero, as the generator's index rules use it; NaN
// gives 0 and huge values saturate, so brush values read from files cannot overflow.
int TruncToInt(float x);

}  // namespace wh
