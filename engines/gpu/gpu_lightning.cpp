// Begin's lightning: strikes scheduled from the clouds, the frame's own bolts from the
// tornado product, or both, into the context's two fixed-size device buffers.
#include "engines/gpu/gpu_begin_steps.h"

#include "engines/gpu/gpu_device.h"
#include "engines/lightning/lightning.h"

#include <algorithm>
#include <vector>

namespace owgpu {
namespace {

// Appends up to the cap, with the brightness (segments) or intensity (flashes) scaled.
void AppendSegments(std::vector<BoltSegment>& to, const BoltSegment* from, size_t count, float scale) {
    // The cap counts what `to` already holds, so a later source only gets the room an earlier one
    // left; anything beyond kMaxBoltSegments is dropped without notice. Only the copy is scaled,
    // and the source stays as it was.
    for (size_t i = 0; i < count && to.size() < static_cast<size_t>(kMaxBoltSegments); ++i) {
        BoltSegment s = from[i];
        s.brightness *= scale;
        to.push_back(s);
    }
}

// Same cap rule against kMaxFlashLights: if scheduled strikes already fill every slot, a later
// call adds no flashes.
void AppendFlashes(std::vector<FlashLight>& to, const FlashLight* from, size_t count, float scale) {
    for (size_t i = 0; i < count && to.size() < static_cast<size_t>(kMaxFlashLights); ++i) {
        FlashLight f = from[i];
        f.intensity *= scale;
        to.push_back(f);
    }
}

// The two buffers, allocated once at their full size.
bool LightningBuffers(GpuRenderContext& c, std::string* error) {
    // Allocated only while null, so later frames reuse the buffer. Two float4 per segment matches
    // the packing in UploadLightning, and the full cap is reserved, so no upload can outgrow it.
    if (c.boltBuffer == nullptr) {
        const cudaError_t e = cudaMalloc(&c.boltBuffer, kMaxBoltSegments * 2 * sizeof(float4));
        if (e != cudaSuccess) {
            // Reset to null so the next call tries the allocation again.
            c.boltBuffer = nullptr;
            return CudaFailure(error, "lightning buffers", e);
        }
    }
    if (c.flashBuffer == nullptr) {
        const cudaError_t e = cudaMalloc(&c.flashBuffer, kMaxFlashLights * sizeof(float4));
        if (e != cudaSuccess) {
            c.flashBuffer = nullptr;
            return CudaFailure(error, "lightning buffers", e);
        }
    }
    return true;
}

}  // namespace

bool UploadLightning(GpuRenderContext& c, const std::vector<CloudLayer>& layers, const FrameParams& frame,
                     const RenderSettings& settings, GpuStats* stats, std::string* error) {
    // Cleared first, so every early return leaves the view with no bolts instead of the last
    // frame's: no strikes, a failed allocation or a failed copy.
    ViewDev& v = c.view;
    v.bolts = nullptr;
    v.flashes = nullptr;
    v.boltCount = 0;
    v.flashCount = 0;

    StrikeOutput strikes;
    // With lightning off, `strikes` keeps its empty lists, and only the frame's own bolts can
    // draw.
    if (settings.ltOn != 0) {
        // Storms come from the layers that render.
        std::vector<CloudLayer> firstLayers;
        // Only the first kMaxLayers layers schedule storms. firstLayers stays empty when the
        // layers fit, and the call below then passes `layers` itself, with no copy.
        if (layers.size() > static_cast<size_t>(kMaxLayers)) firstLayers.assign(layers.begin(), layers.begin() + kMaxLayers);
        const bool targets = settings.ltObjects != 0;
        ScheduleStrikes(settings, firstLayers.empty() ? layers : firstLayers, v.camera, frame.timeSeconds, &strikes,
                        targets ? frame.strikeTargets : nullptr, targets ? frame.strikeTargetCount : 0);
    }
    // `own` means the frame supplies bolts itself, and this chooses between the two branches
    // below.
    const bool own = frame.boltSegments != nullptr && frame.boltSegmentCount > 0;
    std::vector<BoltSegment> segments;
    std::vector<FlashLight> flashes;
    float3 colour;
    if (!own) {
        // With no own bolts there is nothing to draw unless strikes exist with brightness above
        // zero. The negated form also returns for NaN. It returns true: no bolts is not an error,
        // and no buffers are allocated.
        if (strikes.segments.empty() || !(strikes.brightness > 0.0f)) return true;
        // Scale 1 here, because the brightness goes into the flash colour instead.
        AppendSegments(segments, strikes.segments.data(), strikes.segments.size(), 1.0f);
        AppendFlashes(flashes, strikes.flashes.data(), strikes.flashes.size(), 1.0f);
        const float b = strikes.brightness;
        colour = make_float3(b * settings.ltColor[0], b * settings.ltColor[1], b * settings.ltColor[2]);
    } else {
        // Scheduled strikes first, dimmed by their brightness, then the frame's own.
        AppendSegments(segments, strikes.segments.data(), strikes.segments.size(), strikes.brightness);
        AppendFlashes(flashes, strikes.flashes.data(), strikes.flashes.size(), strikes.brightness);
        // The frame's bolts come after the scheduled ones, so when the cap binds, the frame's own
        // segments are dropped first.
        AppendSegments(segments, frame.boltSegments, static_cast<size_t>(frame.boltSegmentCount), 1.0f);
        if (frame.flashLights != nullptr && frame.flashLightCount > 0)
            AppendFlashes(flashes, frame.flashLights, static_cast<size_t>(frame.flashLightCount), 1.0f);
        // In this branch the colour is the frame's, not the settings' ltColor.
        colour = make_float3(frame.flashColour[0], frame.flashColour[1], frame.flashColour[2]);
    }
    if (!LightningBuffers(c, error)) return false;

    // A segment (a, b, radius, brightness) travels as (a, radius), (b, brightness).
    std::vector<float4> packed(segments.size() * 2);
    // Segment i fills float4 slots 2i and 2i+1; e.g. segment 3 fills slots 6 and 7.
    for (size_t i = 0; i < segments.size(); ++i) {
        const BoltSegment& s = segments[i];
        packed[2 * i] = make_float4(s.a.x, s.a.y, s.a.z, s.radius);
        packed[2 * i + 1] = make_float4(s.b.x, s.b.y, s.b.z, s.brightness);
    }
    std::vector<float4> lights(flashes.size());
    for (size_t i = 0; i < flashes.size(); ++i) {
        const FlashLight& f = flashes[i];
        lights[i] = make_float4(f.position.x, f.position.y, f.position.z, f.intensity);
    }
    cudaError_t e = cudaSuccess;
    // Empty lists skip their copy.
    if (!packed.empty())
        e = cudaMemcpy(c.boltBuffer, packed.data(), packed.size() * sizeof(float4), cudaMemcpyHostToDevice);
    // The flash copy runs only after the bolt copy succeeds, so `e` holds the first failure.
    if (e == cudaSuccess && !lights.empty())
        e = cudaMemcpy(c.flashBuffer, lights.data(), lights.size() * sizeof(float4), cudaMemcpyHostToDevice);
    // On failure the view keeps the cleared state set at the top.
    if (e != cudaSuccess) return CudaFailure(error, "lightning upload", e);
    // An empty list leaves its pointer null, matching its zero count.
    v.bolts = segments.empty() ? nullptr : c.boltBuffer;
    v.flashes = flashes.empty() ? nullptr : c.flashBuffer;
    v.boltCount = static_cast<int32_t>(segments.size());
    v.flashCount = static_cast<int32_t>(flashes.size());
    v.flashColour = colour;
    stats->boltSegments = v.boltCount;
    return true;
}

}  // namespace owgpu
