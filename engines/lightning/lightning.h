// Procedural lightning: storm cells found in the cloud layers, strikes scheduled over
// the frames of an animation, branching bolts with leaders, return strokes and
// afterglow, emitted as glowing segments and in-cloud flash lights for the GPU pass.
// Every random choice comes from hashes of the strike id and the 32-bit LCG, so the
// same settings, scene and time always give the same lightning.
#pragma once

#include "engines/lightning/bolt.h"
#include "engines/records/cloud_layer.h"
#include "engines/records/gpu_camera.h"
#include "engines/records/lightning_records.h"
#include "engines/records/render_settings.h"

#include <cstdint>
#include <vector>

namespace owgpu {

// A column of a cloud layer dense enough to throw lightning (world coordinates).
struct StormCell {
    wh::Vec3 bottom;
    wh::Vec3 top;
    float weight = 0.0f;
    int32_t layer = 0;
};
static_assert(sizeof(StormCell) == 32);

struct StrikeOutput {
    std::vector<BoltSegment> segments;
    std::vector<FlashLight> flashes;
    float brightness = 0.0f;
    int32_t strikeCount = 0;
};

// The dim-branch segments of one frame stop here; main-channel segments always draw.
inline constexpr size_t kDimSegmentLimit = 2601;
// A storm schedule adds no further strike once the frame holds more segments than this.
inline constexpr size_t kStormSegmentLimit = 3500;

// Scans each layer's deck box in 26 x 26 columns of 12 samples. `threads` as for
// wh::ResolveThreadCount; the cells come out in the same order on any count.
void FindStormCells(const std::vector<CloudLayer>& layers, std::vector<StormCell>* out, unsigned threads = 0);

// A number that follows the storm cells, part of every strike's cache key.
float StormSignature(const std::vector<StormCell>& cells);

// Seconds between the storm's strike slots: 60 / ltPerMinute.
double StormPeriod(const RenderSettings& settings);

// Whether storm slot `slot` (0, 1, ...) holds a strike, and when it starts (seconds).
// About one slot in seven stays quiet.
bool StormSlotStart(const RenderSettings& settings, int64_t slot, double* startSeconds);

// The strikes alive at `timeSeconds`, with their segments, flashes and brightness.
// `targets` holds `targetCount` tall-object points (x, y, z each), or is null.
void ScheduleStrikes(const RenderSettings& settings, const std::vector<CloudLayer>& layers, const Camera& camera,
                     float timeSeconds, StrikeOutput* out, const float* targets, int32_t targetCount);

// One strike `age` seconds after it began (-1: shown whole, untimed). Appends to out;
// adds its main channel to channelPoints so later strikes of the frame can join it.
void GenerateStrike(uint32_t id, const RenderSettings& settings, const std::vector<StormCell>& cells,
                    float signature, const Camera& camera, float age, StrikeOutput* out, const float* targets,
                    int32_t targetCount, std::vector<wh::Vec3>* channelPoints);

}  // namespace owgpu
