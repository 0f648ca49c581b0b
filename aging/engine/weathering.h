// Per-vertex grime (with rain streaks), moss and salt from the measured fields.
#pragma once

#include "aging/engine/aging_records.h"
#include "growth/measure/measure_records.h"
#include "growth/measure/surface_sample.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace wh {

// One vertex's weathering, each value in [0, 1].
struct Weathering {
    float grime = 0.0f;
    float moss = 0.0f;
    float salt = 0.0f;
};
static_assert(sizeof(Weathering) == 12, "one triple of floats per vertex");

// Split point: fewer samples are weathered on the calling thread.
inline constexpr size_t kWeatheringSerialBelow = 50000;

// The shared, read-only inputs of one weathering pass.
struct WeatherInputs {
    std::span<const Sample> samples;  // position and normal in scene units, crease as weight
    std::span<const Fields> fields;
    std::span<const int32_t> materialIds;  // per face, 1-based; empty: every id reads 0
    AgingSettings settings;
    float unitsPerMetre = 1.0f;  // resolved
    float grimeCurve = 0.0f, streakCurve = 0.0f, mossCurve = 0.0f;
};

// The saturation curves and units of the settings.
WeatherInputs MakeWeatherInputs(std::span<const Sample> samples, std::span<const Fields> fields,
                                const AgingSettings& settings, std::span<const int32_t> materialIds);

// Weathers samples [first, last) into out[first, last).
void WeatherRange(const WeatherInputs& in, size_t first, size_t last, Weathering* out);

// out gets min(fields, samples) triples. threads: 0 for the hardware count; from
// kWeatheringSerialBelow samples up the work is split into equal consecutive ranges.
void ComputeWeathering(std::span<const Sample> samples, std::span<const Fields> fields,
                       const AgingSettings& settings, std::vector<Weathering>& out,
                       std::span<const int32_t> materialIds, unsigned threads = 0);

}  // namespace wh
