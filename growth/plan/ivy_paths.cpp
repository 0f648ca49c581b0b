// Ivy paths: walks along the wall by probing a little off it and casting back, one
// 0.25 m step at a time.
#include "growth/plan/ivy_paths.h"

#include "common/hash.h"
#include "growth/generator/plant_build_state.h"
#include "growth/generator/point_views.h"

#include <algorithm>
#include <cmath>

namespace wh {

namespace {

inline float R(uint32_t x) { return Unit01(x); }
inline uint32_t H(uint32_t x) { return Lowbias32(x); }

constexpr float kStepMetres = 0.25f;
constexpr float kMaxClimbMetres = 120.0f;
constexpr float kMaxStrandMetres = 60.0f;
constexpr float kProbeMetres = 250.0f;

// Horizontal direction along the wall of normal n.
Vec3 AlongWall(const Vec3& n) {
    // The normal turned 90° about z in the horizontal plane. For a flat, horizontal normal, the
    // 1e-9 avoids a division by zero, and the result is the zero vector.
    return Vec3(-n.y, n.x, 0.0f) / (std::sqrt(n.x * n.x + n.y * n.y) + 1e-9f);
}

// A stem waiting to be walked. GrowIvyClimb keeps these on an explicit stack, depth first, instead
// of recursing.
struct ClimbTask {
    StrokePoint start;
    float birth = 0.0f;
    float length = 0.0f;  // metres
    float drift = 0.0f;
    uint32_t seed = 0;
    int depth = 0;  // 0 for a main stem
};

}  // namespace

// Each step moves along the wall by drift and up or down by vertical, is pushed 0.5 m off the
// wall, and casts back along -n. The walk stops when nothing is hit, the hit is more than 1 m
// away, or the surface is flat. The path holds the start plus one point per step taken.
void WalkVine(const IvyRun& run, const Vec3& start, const Vec3& normal, float vertical, float drift,
              uint32_t seed, float length, std::vector<StrokePoint>& path, Vec3* endPosition,
              Vec3* endNormal) {
    const float upm = run.unitsPerMetre;
    const float step = kStepMetres * upm;
    const float limit = length * upm;
    path.push_back(MakeStrokePoint(start, normal));
    Vec3 p = start, n = normal;
    Vec3 end = start;
    float walked = 0.0f;
    while (walked < limit) {
        const Vec3 a = AlongWall(n);
        // k comes from the float-accumulated distance, not an exact step count: the two
        // differ at some unit scales, and k fixes which path a seed gives.
        const auto k = static_cast<uint32_t>(TruncToInt(walked / step));
        // The drift is a random walk of the step number, clamped to ±0.95, so the vertical share
        // below never reaches zero.
        drift = Clamp(drift + (R(H(7u * k + seed)) - 0.5f) * 0.45f, -0.95f, 0.95f);
        const Vec3 q = p + a * (drift * step) +
                       Vec3(0.0f, 0.0f, vertical * std::sqrt(std::max(1.0f - drift * drift, 0.05f)) * step) +
                       n * (0.5f * upm);
        float t = 0.0f;
        Vec3 hitNormal;
        int32_t triangle = -1;
        if (!run.bvh || !whbvh::BvhRayCast(*run.bvh, q, -n, t, hitNormal, triangle) || t > upm) break;
        const Vec3 hit = q - n * t;
        // A flat hit ends the walk without adding a point, but the hit is reported as the end,
        // which curtains use as the wall top.
        if (std::fabs(hitNormal.z) > 0.5f) {  // a roof or a floor: the wall ends here
            end = hit;
            break;
        }
        path.push_back(MakeStrokePoint(hit, hitNormal));
        p = hit;
        n = hitNormal;
        end = hit;
        walked += step;
    }
    if (endPosition) *endPosition = end;
    if (endNormal) *endNormal = n;
}

void GrowIvyClimb(const IvyRun& run, const Sample& sample, float side, uint32_t seed, float birth, float rate) {
    if (run.ivyBrush < 0 || !run.plan) return;
    std::vector<ClimbTask> stack;
    ClimbTask first;
    first.start = MakeStrokePoint(SamplePosition(sample), SampleNormal(sample) * side);
    first.birth = birth;
    // Length is what the stem grows by the horizon at this rate, capped at 120 m.
    first.length = std::min((run.horizon - birth) * rate, kMaxClimbMetres);
    first.drift = R(H(seed ^ 0x3333u)) - 0.5f;
    first.seed = seed;
    stack.push_back(first);

    int made = 0;
    while (!stack.empty() && made < kMaxVinesPerClimb) {
        const ClimbTask task = stack.back();
        stack.pop_back();
        // Stems under 0.5 m, or with a NaN length, are dropped before walking.
        if (!(task.length >= 0.5f)) continue;

        PlannedVine vine;
        vine.brush = run.ivyBrush;
        vine.seed = H(task.seed ^ 0x1111u);
        vine.scale = run.plantSize * (task.depth > 0 ? 0.85f : 1.0f);
        vine.birth = task.birth;
        vine.growthRate = rate;
        WalkVine(run, PointPosition(task.start), PointNormal(task.start), 1.0f, task.drift, task.seed, task.length,
                 vine.path, nullptr, nullptr);
        // A walk of fewer than three points is dropped with its branches, and it does not count
        // toward kMaxVinesPerClimb.
        if (vine.path.size() < 3) continue;

        // Depth 0 is the main stem. Branches reach depth 2 at most: branches of branches, and no
        // further.
        if (task.depth < 2) {
            for (size_t j = 1; j < vine.path.size(); ++j) {
                const float d = kStepMetres * static_cast<float>(j);
                const uint32_t hj = H(131u * static_cast<uint32_t>(j) + task.seed);
                const float rj = R(hj);
                // About 23% of path points sprout a branch. The same fraction sets the branch
                // length to 35–44% of the stem left, and its drift to 0.55–0.64.
                if (rj > 0.25f / 1.1f) continue;
                // Born when the parent reaches that point. The rate floor of 0.05 m per year keeps
                // a stalled rate from giving an infinite birth.
                const float branchBirth = task.birth + d / std::max(rate, 0.05f);
                const float remaining = task.length - d;
                if (!(remaining >= 0.8f && branchBirth <= run.horizon)) continue;
                // The side a branch leans to comes from the lowest hash bit, which
                // the branch chance above never looks at.
                const float sign = (hj & 1u) ? 1.0f : -1.0f;
                ClimbTask branch;
                branch.start = vine.path[j];
                branch.birth = branchBirth;
                branch.length = (0.35f + 0.4f * rj) * remaining;
                branch.drift = sign * (0.55f + 0.35f * rj);
                branch.seed = hj;
                branch.depth = task.depth + 1;
                stack.push_back(branch);
            }
        }
        run.plan->vines.push_back(std::move(vine));
        ++made;
    }
    // Counts climbs that kept at least one vine, not vines. The counter does not saturate.
    if (made > 0) ++run.plan->counters[kRoleIvy];
}

void GrowIvyCurtains(const IvyRun& run, const Sample& sample, float side, uint32_t seed, float birth,
                     float rate) {
    if (run.ivyBrush < 0 || !run.plan) return;
    const float upm = run.unitsPerMetre;
    std::vector<StrokePoint> probe;
    Vec3 top, topNormal;
    // A probe walk of up to 250 m finds the wall top. It needs at least three steps up the wall.
    WalkVine(run, SamplePosition(sample), SampleNormal(sample) * side, 1.0f, 0.0f, seed ^ 0xA0Au, kProbeMetres,
             probe, &top, &topNormal);
    if (probe.size() < 4) return;

    const int strands = 3 + static_cast<int>(5.0f * R(H(seed ^ 0x6161u)));
    const Vec3 a = AlongWall(topNormal);
    for (int i = 0; i < strands; ++i) {
        const uint32_t hi = H(seed + 0x5151u * static_cast<uint32_t>(i));
        const float ri = R(hi);
        // Strands start up to ±1.1 m along the wall and 5 cm below the top, then walk down
        // (vertical -1). Births are staggered by up to 3 years.
        const Vec3 start = top + a * ((ri - 0.5f) * 2.2f * upm) - Vec3(0.0f, 0.0f, 0.05f * upm);
        PlannedVine vine;
        vine.brush = run.ivyBrush;
        vine.seed = H(hi ^ 0x1111u);
        vine.scale = 0.95f * run.plantSize;
        vine.birth = birth + 3.0f * ri;
        vine.growthRate = (0.7f + 0.5f * ri) * rate;
        if (!(vine.birth <= run.horizon)) continue;
        const float length = std::min((run.horizon - vine.birth) * vine.growthRate, kMaxStrandMetres);
        WalkVine(run, start, topNormal, -1.0f, (ri - 0.5f) * 0.4f, hi, length, vine.path, nullptr, nullptr);
        if (vine.path.size() >= 3) run.plan->vines.push_back(std::move(vine));
    }
    // Counted once per call, even when no strand was kept.
    ++run.plan->counters[kRoleIvy];
}

}  // namespace wh
