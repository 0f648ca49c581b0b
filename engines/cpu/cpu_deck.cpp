// One deck on the CPU: near and far density grids, the GI grid, and the ray march
// over rows handed out to the workers.
#include "engines/cpu/cpu_renderer.h"

#include "common/fork_join.h"
#include "common/vec_math.h"
#include "engines/cloud/density_grid.h"
#include "engines/finish/finish.h"
#include "engines/cloud/gi_grid.h"

#include <algorithm>
#include <cmath>

namespace owcpu {
namespace {

using wh::Vec3;

using wh::kPi;

float Frac(float v) { return v - std::floor(v); }

// Point containment with inclusive minimum and exclusive maximum.
bool Contains(const olcloud::DensityGrid& g, const Vec3& p) {
    // A grid that is not valid contains nothing. A point lying exactly on a maximum face
    // (bounds[1], [3] or [5]) counts as outside.
    return g.valid && p.x >= g.bounds[0] && p.x < g.bounds[1] && p.y >= g.bounds[2] && p.y < g.bounds[3] &&
           p.z >= g.bounds[4] && p.z < g.bounds[5];
}

// Everything the row workers share; read-only while they run, except the row counter.
struct MarchContext {
    const DeckWork* work = nullptr;
    const RenderSettings* settings = nullptr;
    const olcloud::CloudParams* params = nullptr;
    const olcloud::DensityGrid* nearGrid = nullptr;
    const olcloud::DensityGrid* farGrid = nullptr;  // null in single-grid mode
    const olcloud::GiGrid* gi = nullptr;
    int samples = 1;
    // These bounds clip every ray before marching. They are copied from the far grid when it
    // exists, otherwise from the near grid.
    float bounds[6] = {};
    // Divides the ray's span inside the bounds to give a floor on the step size. The caller never
    // sets it below 32.
    int maxSteps = 32;
    float pixelFootprint = 0.0f;  // per unit of distance (perspective)
    float orthoPixel = 0.0f;      // fixed footprint (orthographic)
    float pixelStep = 1.0f;
    float stepQuality = 1.0f;
    int lightSteps = 3;
    float lightLength = 1.0f;
    float sigma = 1e-6f;
    float boxMinZ = 0.0f;
    float boxHeight = 1.0f;
    Vec3 sunColour;
    Vec3 skyAmbient;
    Vec3 groundBounce;
    int msOctaves = 1;
    float msGain = 0.5f;
    DeckResult* out = nullptr;
    // The only field written while the workers run. Each fetch_add hands one row to exactly one
    // worker.
    std::atomic<int> nextRow{0};
    // Optional progress counter, bumped once per finished row. It may be null.
    std::atomic<int>* rowsDone = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};

// A null flag means the render can never be cancelled. The relaxed load only polls a flag and
// orders no other data.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

// The near grid is tested first, so it wins wherever both grids overlap. A null result means empty
// space. nearGrid must be non-null.
const olcloud::DensityGrid* GridAt(const MarchContext& c, const Vec3& p) {
    if (Contains(*c.nearGrid, p)) return c.nearGrid;
    if (c.farGrid != nullptr && Contains(*c.farGrid, p)) return c.farGrid;
    return nullptr;
}

// Slab test of the ray against the bounds, t from 0.
bool HitBounds(const float* b, const Vec3& o, const Vec3& d, float* t0, float* t1) {
    if (!wh::IsFinite(o) || !wh::IsFinite(d)) return false;  // a broken camera sees nothing
    float lo = 0.0f;
    // Starts near the float maximum, so a ray is limited only by the slabs themselves.
    float hi = 3.4e38f;
    for (int axis = 0; axis < 3; ++axis) {
        const float mn = b[2 * axis];
        const float mx = b[2 * axis + 1];
        // A ray parallel to this slab never crosses it. It is either inside it for every t or
        // misses the box.
        if (std::fabs(d[axis]) < 1e-12f) {
            if (o[axis] < mn || o[axis] > mx) return false;
            continue;
        }
        const float inv = 1.0f / d[axis];
        float ta = (mn - o[axis]) * inv;
        float tb = (mx - o[axis]) * inv;
        // A negative direction gives entry and exit in reverse order.
        if (ta > tb) std::swap(ta, tb);
        lo = std::max(lo, ta);
        hi = std::min(hi, tb);
        if (lo > hi) return false;
    }
    *t0 = lo;
    *t1 = hi;
    return true;
}

// Computes (1 - g²) / (4π e^1.5) with e = 1 + g² - 2g cosθ. For g = 0 this is 1/(4π), about
// 0.0796, for every angle. The clamps keep the divisor away from zero when g and cosθ approach 1.
float HenyeyGreenstein(float g, float cosTheta) {
    const float e = 1.0f + g * g - 2.0f * g * cosTheta;
    return (1.0f - g * g) / (4.0f * kPi * std::max(std::sqrt(std::max(e, 1e-6f)) * e, 1e-6f));
}

// Optical depth towards the sun with steps growing by 1.6 from a0.
float SunOpticalDepth(const MarchContext& c, const Vec3& p, float minVoxel) {
    const Vec3& sun = c.work->sun;
    // The first step is lightLength / (3 · lightSteps), never below the grid's smallest voxel.
    // Example: 300 m and 5 steps give 20 m. Samples then fall at 10, 42 and 93.2 m with steps 20,
    // 32 and 51.2. Points outside both grids add no depth.
    float step = std::max(minVoxel, c.lightLength / (3.0f * static_cast<float>(c.lightSteps)));
    float dist = 0.5f * step;
    float tau = 0.0f;
    for (int i = 0; i < c.lightSteps; ++i) {
        const Vec3 q = p + sun * dist;
        const olcloud::DensityGrid* g = GridAt(c, q);
        if (g != nullptr) tau += olcloud::SampleBrickGrid(*g, q.x, q.y, q.z) * c.sigma * step;
        step *= 1.6f;
        dist += step;
    }
    return tau;
}

// Moves t on by dt; false when t no longer changes (a step below float resolution
// far from the origin), which ends the march instead of looping for ever.
bool Advance(float& t, float dt) {
    const float next = t + dt;
    // Written as !(next > t) so that a NaN also ends the march.
    if (!(next > t)) return false;
    t = next;
    return true;
}

// elements holds, in order: ambient RGB (0..2), sun RGB (3..5), the weight-summed distance (6) and
// the total optical depth (7). All of them are weighted like colour.
struct SampleValues {
    Vec3 colour;
    float alpha = 0.0f;
    float elements[kDeckElementValues] = {};
};

SampleValues MarchSample(const MarchContext& c, const CameraRayOut& ray, float jitter) {
    SampleValues s;
    float tnear = 0.0f;
    float tfar = 0.0f;
    if (!HitBounds(c.bounds, ray.origin, ray.dir, &tnear, &tfar)) return s;

    const RenderSettings& set = *c.settings;
    const olcloud::CloudParams& prm = *c.params;
    const float nearMinVoxel = c.nearGrid->minVoxel;
    // Floor on every density step. Example: a 2000 m span with maxSteps 64 never steps below 31.25
    // m.
    const float minStep = (tfar - tnear) / static_cast<float>(c.maxSteps);
    const float cosSun = Dot(ray.dir, c.work->sun);
    const float powderSetting = set.powder;

    // jitter lies in [0, 1). It shifts the start by up to max(1 m, half a near voxel) so that
    // neighbouring samples do not band.
    float t = tnear + std::max(1.0f, 0.5f * nearMinVoxel) * jitter;
    float transmittance = 1.0f;
    float firstHit = -1.0f;
    Vec3 colour;
    while (t < tfar) {
        const Vec3 p = ray.origin + ray.dir * t;
        const olcloud::DensityGrid* g = GridAt(c, p);
        if (g == nullptr) {
            // Outside both grids the march moves on by max(1 m, near minVoxel) until it re-enters
            // one.
            if (!Advance(t, std::max(1.0f, nearMinVoxel))) break;
            continue;
        }
        const float footprint = c.orthoPixel > 0.0f ? c.orthoPixel : t * c.pixelFootprint;
        // Example: footprint 1 m, pixelStep 1, minVoxel 5 gives max(1, 4) = 4. With stepQuality 2
        // that becomes dt = 2.
        float dt = std::max(footprint * c.pixelStep, 0.8f * g->minVoxel) / c.stepQuality;
        dt = std::max(dt, minStep);

        if (!g->occupancy.empty()) {
            // The cell index is clamped, so a point on the far face still reads a valid cell.
            const int cx = std::clamp(static_cast<int>(std::floor((p.x - g->origin.x) / g->cellSize.x)), 0, g->cellsX - 1);
            const int cy = std::clamp(static_cast<int>(std::floor((p.y - g->origin.y) / g->cellSize.y)), 0, g->cellsY - 1);
            const int cz = std::clamp(static_cast<int>(std::floor((p.z - g->origin.z) / g->cellSize.z)), 0, g->cellsZ - 1);
            const size_t cell = (static_cast<size_t>(cz) * static_cast<size_t>(g->cellsY) + static_cast<size_t>(cy)) *
                                    static_cast<size_t>(g->cellsX) +
                                static_cast<size_t>(cx);
            // An empty occupancy cell is skipped by at least half the smallest cell size, with no
            // density lookup.
            if (g->occupancy[cell] == 0) {
                if (!Advance(t, std::max(dt, 0.5f * g->minCellSize))) break;
                continue;
            }
        }

        const float rho = olcloud::SampleBrickGrid(*g, p.x, p.y, p.z);
        // Very thin density is passed over without lighting or accumulation.
        if (rho < 0.003f) {
            if (!Advance(t, dt)) break;
            continue;
        }
        // The first sampled density is remembered for the haze blend after the loop.
        if (firstHit < 0.0f) firstHit = t;

        const float tau = SunOpticalDepth(c, p, g->minVoxel);
        float phase = 0.0f;
        float q = 1.0f;
        // Each octave scales g, the sun optical depth and the weight by q = msGain^k. Example:
        // msGain 0.5 gives q = 1, 0.5, 0.25. Later octaves are broader and less shadowed.
        for (int k = 0; k < c.msOctaves; ++k) {
            // The forward lobe takes 0.75 of the weight with g from the params. The back lobe
            // takes 0.25 with g = -0.3q. Both are clamped to ±0.95.
            const float gF = std::clamp(prm.phaseG * q, -0.95f, 0.95f);
            const float gB = std::clamp(-0.3f * q, -0.95f, 0.95f);
            phase += (0.75f * HenyeyGreenstein(gF, cosSun) + 0.25f * HenyeyGreenstein(gB, cosSun)) *
                     std::exp(-tau * q) * q;
            q *= c.msGain;
        }
        // The factor is 1 when powder is off. Otherwise the inner term runs from -1 at zero
        // density to nearly 1 at high density. This gives a factor between 1 - p and 1 + p, where
        // p is the clamped powder.
        const float powderX =
            prm.powder <= 0.0f
                ? 1.0f
                : ((1.0f - std::exp(-rho * c.sigma * 2000.0f)) * 2.0f - 1.0f) * wh::Clamp01(prm.powder) + 1.0f;
        const float cosClamped = wh::Clamp01(cosSun);
        // Multiplying by 4π makes an isotropic phase count as 1. The silver term adds up to 2 ×
        // silverLining when looking straight at the sun through density below 0.4. At rho 0.4 and
        // above it fades to nothing.
        float light = phase * 4.0f * kPi * 0.5f * (powderSetting * powderX + 1.0f - powderSetting) *
                      (set.silverLining * 2.0f * (1.0f - wh::Clamp01(2.5f * rho)) * cosClamped * cosClamped + 1.0f);
        // Caps the sun term at 10 times the sun colour.
        light = std::min(light, 10.0f);

        float skyVis;
        float groundVis;
        if (c.gi != nullptr && c.gi->valid) {
            const olcloud::GiSample v = olcloud::SampleGiGrid(*c.gi, p.x, p.y, p.z);
            skyVis = v.sky;
            groundVis = v.ground;
        } else {
            // Without GI the ambient comes from height in the box, w from 0 at the bottom to 1 at
            // the top. Sky visibility rises from 0.35 to 1.0 and ground visibility falls from 0.3
            // to 0.
            const float w = wh::Clamp01((p.z - c.boxMinZ) / c.boxHeight);
            skyVis = 0.65f * w + 0.35f;
            groundVis = 0.3f * (1.0f - w);
        }
        const Vec3 ambient = c.groundBounce * groundVis + c.skyAmbient * skyVis;
        const Vec3 sunLight = c.sunColour * light;

        // b is this step's Beer–Lambert transmittance. weight is the fraction scattered here,
        // times what still reaches the camera.
        const float b = std::exp(-c.sigma * rho * dt);
        const float weight = (1.0f - b) * transmittance;
        colour += (ambient + sunLight) * weight;
        for (int k = 0; k < 3; ++k) {
            s.elements[k] += ambient[k] * weight;
            s.elements[3 + k] += sunLight[k] * weight;
        }
        s.elements[6] += t * weight;
        s.elements[7] += c.sigma * rho * dt;
        transmittance *= b;
        // Below 2% the march stops and alpha is forced to exactly 1.
        if (transmittance < 0.02f) {
            transmittance = 0.0f;
            break;
        }
        if (!Advance(t, dt)) break;
    }

    const float alpha = 1.0f - transmittance;
    // Haze applies only when some density was hit. Example: firstHit equal to hazeDistance gives f
    // = 1 - e⁻¹, about 0.632, times the amount. Colour is blended towards the horizon scaled by
    // alpha, since colour is already weighted by coverage.
    if (alpha > 0.0f && set.hazeDistance > 1.0f && set.hazeAmount > 0.0f && firstHit >= 0.0f) {
        const float f = (1.0f - std::exp(-firstHit / set.hazeDistance)) * std::min(set.hazeAmount, 1.0f);
        for (int k = 0; k < 3; ++k) colour[k] = f * alpha * set.horizon[k] + (1.0f - f) * colour[k];
    }
    s.colour = colour;
    s.alpha = alpha;
    return s;
}

// Each sample offsets the pixel by a per-pixel hashed value plus j times a fixed step, wrapped
// into [0, 1). It then averages all samples. Each worker writes only its own row, so the writes
// never overlap.
void RenderRow(const MarchContext& c, int row) {
    const DeckWork& w = *c.work;
    DeckResult& out = *c.out;
    const float inv = 1.0f / static_cast<float>(c.samples);
    for (int i = 0; i < w.width; ++i) {
        float o1, o2, o3;
        PixelOffsets(i, row, &o1, &o2, &o3);
        // Layout: RGB, alpha, then the element values in SampleValues order.
        float acc[4 + kDeckElementValues] = {};
        for (int j = 0; j < c.samples; ++j) {
            const float fj = static_cast<float>(j);
            const float x = static_cast<float>(i) + Frac(o1 + 0.7548777f * fj);
            const float y = static_cast<float>(row) + Frac(o2 + 0.5698403f * fj);
            const SampleValues s = MarchSample(c, CameraRay(w, x, y), Frac(o3 + 0.618034f * fj));
            acc[0] += s.colour.x;
            acc[1] += s.colour.y;
            acc[2] += s.colour.z;
            acc[3] += s.alpha;
            for (int k = 0; k < kDeckElementValues; ++k) acc[4 + k] += s.elements[k];
        }
        const size_t px = static_cast<size_t>(row) * static_cast<size_t>(w.width) + static_cast<size_t>(i);
        for (int k = 0; k < 4; ++k) out.rgba[px * 4 + static_cast<size_t>(k)] = acc[k] * inv;
        for (int k = 0; k < kDeckElementValues; ++k) {
            out.elements[px * kDeckElementValues + static_cast<size_t>(k)] = acc[4 + k] * inv;
        }
    }
}

// The body of each worker: rows from the shared counter until none is left or the
// render is cancelled.
void RenderRowsWorker(MarchContext& c) {
    for (;;) {
        if (Cancelled(c.cancel)) return;
        // Rows at or past the height are handed out but never rendered, so each worker stops on
        // its first one.
        const int row = c.nextRow.fetch_add(1, std::memory_order_relaxed);
        if (row >= c.work->height) return;
        RenderRow(c, row);
        if (c.rowsDone != nullptr) c.rowsDone->fetch_add(1, std::memory_order_relaxed);
    }
}

// Returns false so callers can write return Fail(...). A null error pointer just drops the text.
bool Fail(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return false;
}

}  // namespace

// Fills three offsets in [0, 1) from the pixel coordinates and a fixed seed. The same pixel always
// gets the same offsets, so renders repeat exactly whatever the thread count.
void PixelOffsets(int32_t i, int32_t r, float* o1, float* o2, float* o3) {
    const uint32_t s = 83492791u;  // frame seed 1
    constexpr uint32_t m = 1540483477u;
    const uint32_t ui = static_cast<uint32_t>(i);
    const uint32_t ur = static_cast<uint32_t>(r);
    const auto mix = [](uint32_t h) {
        h = (h ^ (h >> 13)) * m;
        // Keeps 24 bits, which convert exactly to float. Dividing by 2^24 keeps the result below
        // 1.
        return static_cast<float>((h ^ (h >> 15)) & 0xFFFFFFu) * (1.0f / 16777216.0f);
    };
    *o1 = mix((ur * 19349663u) ^ s ^ (ui * 73856093u));
    *o2 = mix((ur * 73856093u) ^ (ui * 19349663u) ^ (s + 584449537u));
    *o3 = mix((s + 1085406283u) ^ (ui * 73856093u - 2005428413u) ^ (ur * 19349663u + 1102930791u));
}

// x and y are fractional pixel coordinates. sx runs from -1 at the left to 1 at the right, and sy
// from 1 at the top to -1 at the bottom. Example: width 100 and x = 50 give sx = 0. The vertical
// extent is scaled by h/w in both modes, so fov and the orthographic half width are horizontal.
CameraRayOut CameraRay(const DeckWork& cam, float x, float y) {
    const float w = static_cast<float>(cam.width);
    const float h = static_cast<float>(cam.height);
    const float sx = 2.0f * x / w - 1.0f;
    const float sy = 1.0f - 2.0f * y / h;
    if (cam.ortho != 0) {
        const Vec3 origin = cam.camPos + cam.camX * (sx * cam.halfOrthoWidth) +
                            cam.camY * (sy * cam.halfOrthoWidth * (h / w));
        return {origin, wh::Normalize(-cam.camZ)};
    }
    const float t = std::tan(cam.fov * 0.5f);
    const float a = sx * t;
    const float b = sy * t * (h / w);
    return {cam.camPos, wh::Normalize(cam.camX * a + cam.camY * b - cam.camZ)};
}

// With skyAuto the elevation factor scales the warmth-and-tint colour. Otherwise the warmth tint,
// with warmth capped at 1, is scaled by the sun intensity.
Vec3 CloudSunColour(const RenderSettings& settings, const Vec3& worldSun) {
    if (settings.skyAuto != 0) {
        owfinish::Float3 zenith, horizon, ground, factor;
        owfinish::SunSkyByElevation(settings, owfinish::Float3{worldSun.x, worldSun.y, worldSun.z}, &zenith,
                                    &horizon, &ground, &factor);
        const owfinish::Float3 c = owfinish::SunWarmthTint(settings.sunWarmth, owfinish::MakeFloat3(settings.sunTint),
                                                           settings.sunIntensity);
        return {c.x * factor.x, c.y * factor.y, c.z * factor.z};
    }
    const owfinish::Float3 tint = owfinish::WarmthTint(std::min(settings.sunWarmth, 1.0f));
    return Vec3{tint.x, tint.y, tint.z} * settings.sunIntensity;
}

DeckGridPlan PlanDeckGrids(const CloudDeck& deck, const Vec3& camPos, const RenderSettings& settings,
                           uint64_t voxelBudget, float gridScale) {
    DeckGridPlan plan;
    plan.quality = (gridScale > 0.01f ? gridScale : 1.0f) * deck.resolutionFactor;
    plan.wholeBox = olcloud::GridBox{Vec3{deck.boxMin[0], deck.boxMin[1], deck.boxMin[2]},
                                     Vec3{deck.boxMax[0], deck.boxMax[1], deck.boxMax[2]}};
    plan.nearBox = plan.wholeBox;
    plan.nearBudget = voxelBudget;

    const olcloud::GridBox& whole = plan.wholeBox;
    // The near half size is never below 500 m.
    const float nearHalf = std::max(settings.nearRange, 500.0f);
    // Example: nearRange 400 gives nearHalf 500. The deck is split only if its box is wider than
    // 1200 m on x or y.
    plan.split = (whole.max.x - whole.min.x) > 2.4f * nearHalf || (whole.max.y - whole.min.y) > 2.4f * nearHalf;
    if (!plan.split) return plan;

    const float lattice = std::max(0.5f * nearHalf, 250.0f);
    // The near centre snaps to the nearest lattice point, so small camera moves keep the same near
    // box. Example: lattice 250 and camera x 380 give centre 500.
    const float cx = std::floor(camPos.x / lattice + 0.5f) * lattice;
    const float cy = std::floor(camPos.y / lattice + 0.5f) * lattice;
    olcloud::GridBox clipped = whole;
    clipped.min.x = std::max(whole.min.x, cx - nearHalf);
    clipped.max.x = std::min(whole.max.x, cx + nearHalf);
    clipped.min.y = std::max(whole.min.y, cy - nearHalf);
    clipped.max.y = std::min(whole.max.y, cy + nearHalf);
    // A clipped box thinner than 100 m on x or y is not used, and the near grid keeps the whole
    // box.
    if (clipped.max.x - clipped.min.x >= 100.0f && clipped.max.y - clipped.min.y >= 100.0f) plan.nearBox = clipped;
    plan.farBudget =
        std::min(voxelBudget, static_cast<uint64_t>(std::max(settings.farMillions, 1)) * uint64_t{1000000});
    return plan;
}

// The steps run in order: zeroed output, grid plan, near grid, optional far grid, optional GI,
// then the row march. A cancel at any stage returns false.
bool RenderDeckCpu(const CloudDeck& deck, const DeckWork& work, const RenderSettings& settings, int samples,
                   uint64_t voxelBudget, float gridScale, DeckResult* out, std::atomic<int>* rowsDone,
                   const std::atomic<bool>* cancel, std::string* error, unsigned threads, bool* outOfMemory) {
    if (work.width < 4 || work.height < 4) return Fail(error, "image too small");
    samples = std::max(samples, 1);
    const size_t pixels = static_cast<size_t>(work.width) * static_cast<size_t>(work.height);
    out->width = work.width;
    out->height = work.height;
    // Zeroed first, so rows left unrendered after a cancel stay transparent black.
    out->rgba.assign(pixels * 4, 0.0f);
    out->elements.assign(pixels * kDeckElementValues, 0.0f);

    const olcloud::CloudParams& params = deck.params;
    const DeckGridPlan plan = PlanDeckGrids(deck, work.camPos, settings, voxelBudget, gridScale);
    const bool occupancy = settings.emptySkip != 0;
    olcloud::DensityGrid nearGrid;
    olcloud::DensityGrid farGrid;
    std::string gridError;
    bool gridMemory = false;
    if (!olcloud::BuildDensityGrid(params, plan.nearBox, plan.quality, plan.nearBudget, occupancy, cancel,
                                   &nearGrid, &gridError, threads, &gridMemory)) {
        if (gridMemory && outOfMemory != nullptr) *outOfMemory = true;
        return Fail(error, Cancelled(cancel) ? "cancelled" : "the density grid could not be built");
    }
    // The far grid covers the whole deck at half the near quality, with its own budget.
    if (plan.split && !olcloud::BuildDensityGrid(params, plan.wholeBox, 0.5f * plan.quality, plan.farBudget,
                                                 occupancy, cancel, &farGrid, &gridError, threads, &gridMemory)) {
        if (gridMemory && outOfMemory != nullptr) *outOfMemory = true;
        return Fail(error, Cancelled(cancel) ? "cancelled" : "the far density grid could not be built");
    }

    olcloud::GiGrid gi;
    // A GI failure is not fatal unless the render was cancelled.
    if (settings.gi != 0 && !olcloud::BuildGiGridCpu(nearGrid, params, settings, cancel, &gi, &gridError,
                                                     threads)) {
        if (Cancelled(cancel)) return Fail(error, "cancelled");
        gi.valid = 0;  // without visibility the height-based ambient stands in
    }
    if (Cancelled(cancel)) return Fail(error, "cancelled");

    MarchContext c;
    c.work = &work;
    c.settings = &settings;
    c.params = &params;
    c.nearGrid = &nearGrid;
    c.farGrid = farGrid.valid ? &farGrid : nullptr;
    c.gi = gi.valid ? &gi : nullptr;
    c.samples = samples;
    const olcloud::DensityGrid& boundsGrid = farGrid.valid ? farGrid : nearGrid;
    std::copy(boundsGrid.bounds, boundsGrid.bounds + 6, c.bounds);
    c.maxSteps = std::max(settings.maxSteps, 32);
    // Width of one pixel per metre of distance. Example: a 60° fov and width 1000 give 2 × 0.577 /
    // 1000, about 0.00115.
    c.pixelFootprint = 2.0f * std::tan(work.fov * 0.5f) / static_cast<float>(work.width);
    if (work.ortho != 0) {
        // The orthographic pixel is the same size at every distance.
        c.orthoPixel = 2.0f * work.halfOrthoWidth / static_cast<float>(work.width) * wh::Length(work.camX);
    }
    c.pixelStep = std::max(settings.pixelStep, 0.25f);
    c.stepQuality = std::max(settings.stepQuality, 0.25f);
    // A setting below 1 falls back to the deck's own value. Either way the count is clamped to
    // 3..10.
    c.lightSteps = std::clamp(settings.lightSteps < 1 ? params.lightSteps : settings.lightSteps, 3, 10);
    c.lightLength = std::max(params.thickness, 1.0f);
    c.sigma = std::max(params.extinction, 1e-6f);
    c.boxMinZ = plan.wholeBox.min.z;
    c.boxHeight = std::max(plan.wholeBox.max.z - plan.wholeBox.min.z, 1.0f);
    c.sunColour = work.sunColour;
    // Half the sum of zenith and horizon, scaled by 0.75 and the GI strength.
    c.skyAmbient = (Vec3{settings.zenith[0], settings.zenith[1], settings.zenith[2]} +
                    Vec3{settings.horizon[0], settings.horizon[1], settings.horizon[2]}) *
                   0.5f * 0.75f * settings.giStrength;
    // Ground bounce rises from 0.15 with the sun at or below the horizon to 1.0 with the sun
    // overhead.
    c.groundBounce = Vec3{settings.ground[0], settings.ground[1], settings.ground[2]} * settings.sunIntensity *
                     settings.groundBounce * (0.15f + 0.85f * wh::Clamp01(work.sun.z));
    // Values at or below zero give 1 octave. Others are clamped to 1..6.
    c.msOctaves = params.msOctaves <= 0 ? 1 : std::clamp(params.msOctaves, 1, 6);
    // A gain outside the open range (0, 1) falls back to 0.5.
    c.msGain = (params.msGain > 0.0f && params.msGain < 1.0f) ? params.msGain : 0.5f;
    c.out = out;
    c.rowsDone = rowsDone;
    c.cancel = cancel;

    // Every worker shares c by reference and pulls rows from c.nextRow.
    wh::RunWorkers(wh::ResolveThreadCount(threads), [&c](unsigned) { RenderRowsWorker(c); });
    // After a cancel the output is only partly filled, and false is returned.
    if (Cancelled(cancel)) return Fail(error, "cancelled");
    return true;
}

}  // namespace owcpu
