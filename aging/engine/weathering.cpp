/*
 * Turns each sample's measured fields into grime, moss and salt. MakeWeatherInputs gathers the
 * spans and settings and turns the age into three saturation curves once. WeatherRange reads those
 * shared inputs and writes only out[first, last), so ComputeWeathering can size out and hand
 * disjoint ranges to ParallelRanges. The spans are views, so the samples, fields and ids must
 * outlive the inputs.
 */
#include "aging/engine/weathering.h"

#include "aging/engine/material_classes.h"
#include "aging/engine/value_noise.h"
#include "common/fork_join.h"
#include "common/vec_math.h"

#include <algorithm>
#include <cmath>

namespace wh {
namespace {

// Not finite or below 0 gives 0; above 1 gives 1.
float Settle(float v) { return std::isfinite(v) && v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

}  // namespace

WeatherInputs MakeWeatherInputs(std::span<const Sample> samples, std::span<const Fields> fields,
                                const AgingSettings& settings, std::span<const int32_t> materialIds) {
    WeatherInputs in;
    in.samples = samples;
    in.fields = fields;
    in.materialIds = materialIds;
    in.settings = settings;
    in.unitsPerMetre = ResolvedUnitsPerMetre(settings.unitsPerMetre);
    const float age = AgingAge(settings);
    in.grimeCurve = SaturationCurve(age, 12.0f);
    in.streakCurve = SaturationCurve(age, 7.0f);
    in.mossCurve = SaturationCurve(age, 16.0f);
    return in;
}

void WeatherRange(const WeatherInputs& in, size_t first, size_t last, Weathering* out) {
    const AgingSettings& s = in.settings;
    const float upm = in.unitsPerMetre;
    const auto seed = static_cast<uint32_t>(s.seed);
    // Both strengths depend only on the settings, so they are worked out once per range.
    const float streakiness = in.streakCurve * s.streaks;
    const float grimeStrength = s.grime * in.grimeCurve;

    for (size_t k = first; k < last; ++k) {
        const Sample& sample = in.samples[k];
        const Fields& F = in.fields[k];
        // In metres, so the lattices are in metres: at 100 units per metre a position of 800 reads
        // 8, coordinate 1 of the coarse lattice.
        const float px = sample.position[0] / upm, py = sample.position[1] / upm, pz = sample.position[2] / upm;
        const float coarse = ValueNoise3(px * 0.125f, py * 0.125f, pz * 0.125f, seed);  // 8 m lattice
        // A different seed from the coarse octave.
        const float fine = ValueNoise3(px / 1.5f, py / 1.5f, pz / 1.5f, seed * 7u + 3u);  // 1.5 m lattice

        const int32_t f = sample.triangle;
        // A negative or out-of-range triangle, or an empty id list, reads id 0.
        const int32_t id = f >= 0 && static_cast<size_t>(f) < in.materialIds.size() ? in.materialIds[f] : 0;
        const bool glass = IsGlassId(id);

        // NaN fails the test too and reads as 0.
        const float height = F.height > 0.0f ? F.height : 0.0f;
        // 1 at height 0, and e^-1 ≈ 0.37 at height 1.2.
        const float ground = std::exp(-height / 1.2f);
        const float lowGround = std::exp(-height / 2.5f);
        // Noise lies in [0, 1), so mix lies in [0.4, 1).
        const float mix = fine * 0.4f + 0.6f;

        float grime;
        if (glass) {
            grime = ((1.0f - F.skyView) * 0.3f + 0.4f + fine * 0.25f) * grimeStrength +
                    streakiness * 0.6f * F.streaks * mix;
        } else {
            // Outside glass, grime also grows with enclosure, nearness to the ground and crease,
            // all scaled by the coarse noise.
            grime = ((1.0f - F.skyView) * 0.45f + 0.12f + (1.0f - F.open) * 0.35f + ground * 0.45f +
                     std::clamp(sample.weight, 0.0f, 1.0f) * 0.55f) *
                        grimeStrength * (coarse * 0.7f * mix + 0.55f) +
                    streakiness * 1.1f * F.streaks * mix;
            if (IsMasonryId(id))
                grime += (coarse * 0.35f + 0.3f + fine * 0.25f + (1.0f - F.open) * 0.4f) * grimeStrength;
            if (id == 2) grime += 0.35f * grimeStrength;
        }

        // Moss on what faces up, turned to the side that was measured as open.
        const float sign = F.side < 0.0f ? -1.0f : 1.0f;
        // A negative side flips the normal, so a face measured open on its back counts as facing
        // up when its normal points down.
        const float upward = ClampNanLow(sign * sample.normal[2], 0.0f, 1.0f);
        // From 0.25 on a wall well above the ground up to 1 on a level top or at the ground.
        const float facing = std::max(upward, lowGround) * 0.75f + 0.25f;
        float moss = std::pow(ClampNanLow(1.0f - F.sun, 0.0f, 1.0f), 0.7f) * s.moss * in.mossCurve * F.rain * facing *
                     (fine * 1.2f * coarse + 0.4f);
        if (glass) moss *= 0.2f;

        const float salt = IsSaltSurfaceId(id) ? in.streakCurve * s.wet * ClampNanLow(F.streaks * 1.3f, 0.0f, 1.0f) *
                                                     (fine * 0.65f + 0.35f) * (F.rain * 0.4f + 0.6f)
                                               : 0.0f;

        // Settle turns NaN, infinity and negatives into 0 and caps at 1.
        out[k] = {Settle(grime), Settle(moss), Settle(salt)};
    }
}

void ComputeWeathering(std::span<const Sample> samples, std::span<const Fields> fields,
                       const AgingSettings& settings, std::vector<Weathering>& out,
                       std::span<const int32_t> materialIds, unsigned threads) {
    const size_t count = std::min(samples.size(), fields.size());
    // Sized before any worker starts, so each writes into its own slice and nothing reallocates.
    out.assign(count, Weathering{});
    const WeatherInputs in = MakeWeatherInputs(samples, fields, settings, materialIds);
    ParallelRanges(count, threads, kWeatheringSerialBelow,
                   [&](size_t begin, size_t end, unsigned) { WeatherRange(in, begin, end, out.data()); });
}

}  // namespace wh
