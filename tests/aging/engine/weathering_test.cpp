/*
 * Checks ComputeWeathering against an independent derivation. Derive recomputes grime, moss and
 * salt from hand-set fields, the id class, the normal's z and the crease, using lattice noise
 * values taken straight from the hash. Further tests check zero output for no age or non-finite
 * fields, one output per sample that has fields, and byte-identical results whether the samples
 * are split over one thread or seven.
 */
#include "aging/engine/weathering.h"

#include "common/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Lattice value of the noise at an integer point, derived here from the hash alone.
double LatticeValue(uint32_t i, uint32_t j, uint32_t k, uint32_t seed) {
    // The same hash mix as the noise's lattice, mapped into [0, 1) by Unit01.
    return wh::Unit01(wh::Lowbias32((i * 0x8DA6B343u) ^ (j * 0xD8163841u) ^ (k * 0xCB1AB31Fu) ^ seed));
}

// One sample: its id picks the material class, normalZ tilts its normal and crease becomes its
// weight.
struct Row {
    std::string name;
    int32_t id;
    wh::Fields fields;
    float normalZ;
    float crease;
};

struct Expected {
    double grime, moss, salt;
};

// The weathering of a sample at (24, 48, 0) m, where both noises sit on lattice points,
// at pace 1 and 20 years (curves 0.81112, 0.94257, 0.71350), grime 0.5, the rest 1.
Expected Derive(const Row& r, uint32_t seed) {
    const double grimeCurve = 0.81112, streakCurve = 0.94257, mossCurve = 0.71350;
    // At (24, 48, 0), the coarse lattice is read at (3, 6, 0), i.e. 8 m cells, and the fine
    // lattice at (16, 32, 0), i.e. 1.5 m cells, with seed × 7 + 3.
    const double coarse = LatticeValue(3, 6, 0, seed), fine = LatticeValue(16, 32, 0, seed * 7 + 3);
    const wh::Fields& F = r.fields;
    // The classes are glass for ids 13, 14 and 32; masonry for 1, 2, 42 and 69 to 137; salt for 3,
    // 44 and 62; any other id is none of them.
    const bool glass = r.id == 13 || r.id == 14 || r.id == 32;
    const bool masonry = r.id == 1 || r.id == 2 || r.id == 42 || (r.id >= 69 && r.id <= 137);
    const bool saltSurface = r.id == 3 || r.id == 44 || r.id == 62;
    const double h = std::max(double(F.height), 0.0);
    // Negative heights count as 0; ground is exp(-5) ≈ 0.0067 at 6 m and exp(-0.333) ≈ 0.717 at
    // 0.4 m.
    const double ground = std::exp(-h / 1.2), lowGround = std::exp(-h / 2.5);
    // hg halves the grime curve because the grime setting is 0.5.
    const double mix = fine * 0.4 + 0.6, hg = 0.5 * grimeCurve, g = streakCurve;

    double grime;
    if (glass) {
        grime = ((1 - F.skyView) * 0.3 + 0.4 + fine * 0.25) * hg + g * 0.6 * F.streaks * mix;
    } else {
        grime = ((1 - F.skyView) * 0.45 + 0.12 + (1 - F.open) * 0.35 + ground * 0.45 + r.crease * 0.55) * hg *
                    (coarse * 0.7 * mix + 0.55) +
                g * 1.1 * F.streaks * mix;
        if (masonry) grime += (coarse * 0.35 + 0.3 + fine * 0.25 + (1 - F.open) * 0.4) * hg;
        if (r.id == 2) grime += 0.35 * hg;
    }
    // A negative side flips the normal: side -1 with z -0.8 gives 0.8 upward.
    const double upward = std::clamp((F.side < 0 ? -1.0 : 1.0) * r.normalZ, 0.0, 1.0);
    // Facing runs from 0.25 to 1, so low ground still draws moss when it faces down.
    const double facing = std::max(upward, lowGround) * 0.75 + 0.25;
    double moss = std::pow(1 - F.sun, 0.7) * mossCurve * F.rain * facing * (fine * 1.2 * coarse + 0.4);
    if (glass) moss *= 0.2;
    const double salt = saltSurface ? streakCurve * std::min(F.streaks * 1.3, 1.0) * (fine * 0.65 + 0.35) *
                                          (F.rain * 0.4 + 0.6)
                                    : 0.0;
    // Grime and moss are capped at 1; salt is left as derived.
    return {std::min(grime, 1.0), std::min(moss, 1.0), salt};
}

TEST(ComputeWeathering, HandSetFieldsMatchAnIndependentDerivation) {
    //                 sky   rain  sun   open  streak shelt drop height side
    const wh::Fields wall{0.6f, 0.8f, 0.3f, 0.5f, 0.1f, 0.0f, 0.0f, 6.0f, 1.0f};
    const wh::Fields low{0.3f, 0.5f, 0.6f, 0.2f, 0.3f, 1.0f, 0.0f, 0.4f, -1.0f};
    const std::vector<Row> rows = {
        {"id 0", 0, wall, 0.2f, 0.1f},
        {"id 0 turned to its open side", 0, low, -0.8f, 0.5f},
        {"masonry", 1, wall, 0.0f, 0.1f},
        {"masonry from 69 up", 100, wall, 0.0f, 0.0f},
        {"id 2", 2, wall, 0.0f, 0.1f},
        {"glass", 13, wall, 0.0f, 0.5f},
        {"glass 32", 32, low, 0.0f, 0.5f},
        {"salt", 3, low, 0.5f, 0.0f},
        {"salt on masonry-free wall", 44, wall, 0.0f, 0.0f},
        {"an id above 137", 200, wall, 0.2f, 0.1f},
    };
    wh::AgingSettings s;
    s.grime = 0.5f;
    std::vector<wh::Sample> samples;
    std::vector<wh::Fields> fields;
    std::vector<int32_t> ids;
    for (const Row& r : rows) {
        // nx keeps the normal at unit length, and each sample's triangle is its own row, so ids[k]
        // gives its id.
        const float nz = r.normalZ, nx = std::sqrt(1.0f - nz * nz);
        samples.push_back({{24.0f, 48.0f, 0.0f}, {nx, 0.0f, nz}, static_cast<int32_t>(ids.size()), r.crease});
        fields.push_back(r.fields);
        ids.push_back(r.id);
    }
    std::vector<wh::Weathering> out;
    wh::ComputeWeathering(samples, fields, s, out, ids);
    ASSERT_EQ(out.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].name);
        const Expected e = Derive(rows[k], 11u);
        EXPECT_NEAR(out[k].grime, e.grime, 2e-4);
        EXPECT_NEAR(out[k].moss, e.moss, 2e-4);
        EXPECT_NEAR(out[k].salt, e.salt, 2e-4);
    }
    // The rows stay inside (0, 1), so no clamp hides a term.
    for (const auto& w : out) EXPECT_TRUE(w.grime < 1.0f && w.moss < 1.0f && w.salt < 1.0f) << w.grime << " " << w.moss;

    // Samples of a face with no id entry, or of no face, read as id 0.
    std::vector<wh::Sample> stray = {samples[0], samples[0]};
    stray[0].triangle = 99;
    stray[1].triangle = -1;
    std::vector<wh::Weathering> strayOut;
    wh::ComputeWeathering(stray, std::vector<wh::Fields>{wall, wall}, s, strayOut, ids);
    for (const auto& w : strayOut) {
        EXPECT_EQ(w.grime, out[0].grime);
        EXPECT_EQ(w.moss, out[0].moss);
    }
}

TEST(ComputeWeathering, NoAgeOrNoFiniteFieldsGiveZeros) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<wh::Sample> samples = {{{1, 2, 3}, {0, 0, 1}, 0, 0.5f}, {{4, 5, 6}, {1, 0, 0}, 0, 1.0f}};
    // Both samples name triangle 0, so both are salt.
    const std::vector<int32_t> ids = {3};  // a salt surface
    const wh::Fields open{0.2f, 1.0f, 0.0f, 0.1f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<wh::Weathering> out;

    wh::AgingSettings young;
    // Zero, negative and NaN ages each give zeros.
    for (float years : {0.0f, -5.0f, nan}) {
        young.years = years;
        wh::ComputeWeathering(samples, std::vector<wh::Fields>{open, open}, young, out, ids);
        for (const auto& w : out) EXPECT_TRUE(w.grime == 0.0f && w.moss == 0.0f && w.salt == 0.0f) << years;
    }

    const wh::Fields broken{nan, nan, nan, nan, nan, nan, nan, nan, nan};
    wh::ComputeWeathering(samples, std::vector<wh::Fields>{broken, broken}, wh::AgingSettings{}, out, ids);
    for (const auto& w : out) EXPECT_TRUE(w.grime == 0.0f && w.moss == 0.0f && w.salt == 0.0f);

    // One triple per sample that has fields.
    wh::ComputeWeathering(samples, std::vector<wh::Fields>{open}, wh::AgingSettings{}, out, ids);
    EXPECT_EQ(out.size(), 1u);
}

TEST(ComputeWeathering, SplitRangesMatchOneThread) {
    // The counts lie just below, at and just above 50000.
    for (size_t count : {size_t{49999}, size_t{50000}, size_t{50003}}) {
        std::vector<wh::Sample> samples(count);
        std::vector<wh::Fields> fields(count);
        std::vector<int32_t> ids(64);
        // The ids span 0 to 139, covering every class.
        for (size_t k = 0; k < ids.size(); ++k) ids[k] = static_cast<int32_t>(wh::Lowbias32(uint32_t(k)) % 140);
        for (size_t k = 0; k < count; ++k) {
            const auto h = static_cast<uint32_t>(k);
            const float u = wh::Lowbias01(h), v = wh::Lowbias01(h ^ 0x55u), w = wh::Lowbias01(h ^ 0xAAu);
            samples[k] = {{u * 300.0f, v * 300.0f, w * 80.0f}, {0.0f, 0.6f, 0.8f}, static_cast<int32_t>(k % 64), w};
            fields[k] = {u, v, w, 1.0f - u, v * w, 0.0f, 0.0f, w * 80.0f, u < 0.5f ? -1.0f : 1.0f};
        }
        std::vector<wh::Weathering> one, many;
        wh::ComputeWeathering(samples, fields, wh::AgingSettings{}, one, ids, 1);
        wh::ComputeWeathering(samples, fields, wh::AgingSettings{}, many, ids, 7);
        ASSERT_EQ(one.size(), count);
        ASSERT_EQ(many.size(), count);
        // A bitwise compare: the split must give exactly the floats of one thread.
        EXPECT_EQ(std::memcmp(one.data(), many.data(), count * sizeof(wh::Weathering)), 0) << count;
        // Non-zero grime in the last sample shows the final range was not skipped.
        EXPECT_GT(many.back().grime, 0.0f) << "the last range was weathered";
    }
}

}  // namespace
