// A whole frame on the CPU: one work record per deck, decks rendered far to near and
// laid over each other, then spread into the render result.
#include "engines/cpu/cpu_renderer.h"

#include "engines/records/render_job.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace owcpu {
namespace {

using wh::Vec3;

Vec3 ToVec(const Point3& p) { return {p.x, p.y, p.z}; }
Point3 ToPoint(const Vec3& v) { return Point3(v.x, v.y, v.z); }

// The camera position is taken into volume space as a point. The axes and the sun go through
// VectorTransform, so they get no translation.
DeckWork MakeDeckWork(const RenderJob& job, const CloudVolume& volume, const CloudDeck& deck,
                      const Vec3& sunColour) {
    const Point3 camPos(job.camera[0], job.camera[1], job.camera[2]);
    DeckWork w;
    w.deck = &deck;
    w.camPos = ToVec(camPos * volume.toLocal);
    w.camX = ToVec(VectorTransform(volume.toLocal, Point3(job.camera[3], job.camera[4], job.camera[5])));
    w.camY = ToVec(VectorTransform(volume.toLocal, Point3(job.camera[6], job.camera[7], job.camera[8])));
    w.camZ = ToVec(VectorTransform(volume.toLocal, Point3(job.camera[9], job.camera[10], job.camera[11])));
    w.fov = job.fov;
    w.width = job.width;
    w.height = job.height;
    w.ortho = job.ortho;
    w.halfOrthoWidth = 0.5f * job.orthoWidth;
    // The sun is renormalised because toLocal may scale directions. The camera axes are not
    // renormalised.
    const Vec3 sun = ToVec(VectorTransform(volume.toLocal, Point3(job.sunDir[0], job.sunDir[1], job.sunDir[2])));
    w.sun = wh::Normalize(sun);
    w.sunColour = sunColour;
    // The deck's own centre as its source gave it, not the box midpoint.
    const Vec3 centre{deck.boxCentre[0], deck.boxCentre[1], deck.boxCentre[2]};
    // The sort key measures distance in world space. The deck centre goes to world through toWorld
    // and is compared with the untransformed camera position.
    const Vec3 d = ToVec(ToPoint(centre) * volume.toWorld) - ToVec(camPos);
    const float key = Dot(d, d);
    // A NaN key would break the comparator's strict ordering, so a non-finite key becomes 0 and
    // that deck sorts as nearest.
    w.sortKey = std::isfinite(key) ? key : 0.0f;  // keeps the sort's ordering strict
    return w;
}

// Lays `deck` over the accumulator: colour and the first seven element values by
// the deck's alpha, optical depth added.
void LayOver(DeckResult& acc, const DeckResult& deck) {
    const size_t pixels = static_cast<size_t>(acc.width) * static_cast<size_t>(acc.height);
    for (size_t p = 0; p < pixels; ++p) {
        const float a = deck.rgba[p * 4 + 3];
        for (size_t k = 0; k < 4; ++k) acc.rgba[p * 4 + k] = (1.0f - a) * acc.rgba[p * 4 + k] + deck.rgba[p * 4 + k];
        float* e = &acc.elements[p * kDeckElementValues];
        const float* f = &deck.elements[p * kDeckElementValues];
        for (int k = 0; k < 7; ++k) e[k] = (1.0f - a) * e[k] + f[k];
        e[7] += f[7];
    }
}

bool RenderFrame(const RenderJob& job, int samples, RenderResult* out, std::atomic<int>* rowsDone,
                 const std::atomic<bool>* cancel, std::string* error, unsigned threads, bool* outOfMemory) {
    samples = std::max(samples, 1);
    RenderSettings settings = job.settings;
    // The caps act on this copy, so job.settings is never changed.
    const uint64_t budget = CapGridBudgets(&settings);
    const float gridScale = job.preview != 0 ? settings.previewGridScale : 1.0f;
    const Vec3 sunColour = CloudSunColour(settings, Vec3{job.sunDir[0], job.sunDir[1], job.sunDir[2]});

    std::vector<DeckWork> work;
    for (const CloudVolume& volume : job.volumes) {
        for (const CloudDeck& deck : volume.decks) work.push_back(MakeDeckWork(job, volume, deck, sunColour));
    }
    // The sort is descending by squared distance, so the farthest deck is drawn first. Stable
    // sorting keeps decks with equal keys in job order.
    std::stable_sort(work.begin(), work.end(),
                     [](const DeckWork& a, const DeckWork& b) { return a.sortKey > b.sortKey; });

    DeckResult acc;
    bool first = true;
    for (const DeckWork& w : work) {
        DeckResult deck;
        // The first deck that fails ends the whole frame with false. Decks already composited are
        // discarded and out is left untouched.
        if (!RenderDeckCpu(*w.deck, w, settings, samples, budget, gridScale, &deck, rowsDone, cancel, error,
                           threads, outOfMemory)) {
            return false;
        }
        // The first deck is moved in, not blended. A later deck whose size differs from it is
        // skipped.
        if (first) {
            acc = std::move(deck);
            first = false;
        } else if (deck.width == acc.width && deck.height == acc.height) {
            LayOver(acc, deck);
        }
    }

    // A non-positive width or height gives zero pixels.
    const size_t pixels =
        job.width > 0 && job.height > 0 ? static_cast<size_t>(job.width) * static_cast<size_t>(job.height) : 0;
    out->width = job.width;
    out->height = job.height;
    out->samples = samples;
    out->gpu = 0;
    // When there are no decks, the image is transparent black.
    if (first) {
        out->image.assign(pixels * 4, 0.0f);
    } else {
        out->image = std::move(acc.rgba);
    }
    out->elements.clear();
    if (job.hasElements != 0) {
        out->elements.assign(pixels * kElementValues, 0.0f);
        // Elements are copied only when the accumulator has a full set. Otherwise they stay zero.
        // Deck values 0-2 become sky, 3-5 sun, 6 depth and 7 thickness.
        if (acc.elements.size() == pixels * kDeckElementValues) {
            for (size_t p = 0; p < pixels; ++p) {
                const float* e = &acc.elements[p * kDeckElementValues];
                float* o = &out->elements[p * kElementValues];
                for (int k = 0; k < 3; ++k) {
                    o[kElemSkyRgb + k] = e[k];
                    o[kElemSunRgb + k] = e[3 + k];
                }
                o[kElemDepth] = e[6];
                o[kElemThickness] = e[7];
            }
        }
    }
    return true;
}

}  // namespace

// The returned budget is at least one million voxels. For example, gridMillions 12 is capped to 8
// and returns 8,000,000, while 0 stays 0 and returns 1,000,000.
uint64_t CapGridBudgets(RenderSettings* settings) {
    settings->gridMillions = std::min(settings->gridMillions, 8);
    settings->farMillions = std::min(settings->farMillions, 3);
    return static_cast<uint64_t>(std::max(settings->gridMillions, 1)) * uint64_t{1000000};
}

bool RenderFrameCpu(const RenderJob& job, int samples, RenderResult* out, std::atomic<int>* rowsDone,
                    const std::atomic<bool>* cancel, std::string* error, unsigned threads, bool* outOfMemory) {
    // A bad_alloc from anywhere in the frame is reported the same way as a grid memory failure.
    // Other exceptions propagate.
    try {
        return RenderFrame(job, samples, out, rowsDone, cancel, error, threads, outOfMemory);
    } catch (const std::bad_alloc&) {
        if (error != nullptr) *error = "out of memory";
        if (outOfMemory != nullptr) *outOfMemory = true;
        return false;
    }
}

}  // namespace owcpu
