// The planner's two passes: an estimate of the triangles everything would cost, then
// the placing pass thinned to the budget. All randomness comes from position hashes.
#include "growth/plan/growth_planner.h"

#include "common/hash.h"
#include "growth/generator/brush.h"
#include "growth/generator/point_views.h"
#include "growth/plan/planner_pass.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

namespace wh {

namespace {

// Linear search by exact name; the first match wins. A missing name gives -1, which every planting
// path treats as "plant nothing": ScatterPlants returns on a negative brush, and walls get ivy
// only when the ivy index is at least 0.
int32_t FindBrush(std::string_view name) {
    const auto& table = BuiltInBrushes();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// All randomness in the planner goes through these two helpers. Hashes of positions, seeds and
// instance numbers are mixed by H and turned into fractions by R, so the estimating pass and the
// placing pass see the same numbers.
inline float R(uint32_t x) { return Unit01(x); }
inline uint32_t H(uint32_t x) { return Lowbias32(x); }
inline uint32_t Bits(float v) { return static_cast<uint32_t>(FloatBits(v)); }

// Saturating add: the amount is cut to the room left below INT32_MAX, so a counter at INT32_MAX -
// 5 given 10 ends at INT32_MAX. The counter must not be negative, or the room computation
// overflows.
void AddToCounter(int32_t& counter, uint64_t amount) {
    const uint64_t room = static_cast<uint64_t>(INT32_MAX - counter);
    counter += static_cast<int32_t>(std::min(amount, room));
}

// The seed of instance i of a placement call, and the year it is born in.
uint32_t InstanceSeed(uint32_t seed, uint64_t i) { return H(seed + 977u * static_cast<uint32_t>(i)); }
// A year between lo and hi, divided by the pace. For example, with lo 2, hi 10, a hash fraction of
// 0.5 and pace 2, the birth is (2 + 4) / 2 = 3, so a faster pace brings births earlier.
float BirthOf(const PlannerRun& run, uint32_t ps, float lo, float hi) {
    return (lo + R(H(ps ^ 0xB177u)) * (hi - lo)) / run.pace;
}

// Of instances from..count-1 of a placement call, those the birth test would plant:
// counted one by one, and beyond a few thousand by the share of the birth range
// within the horizon, which a count that large follows closely.
uint64_t BornWithinHorizon(const PlannerRun& run, uint32_t seed, float lo, float hi, uint64_t from,
                           uint64_t count) {
    // For example, from 100 with count 10000: instances 100..4195 are tested exactly and the other
    // 5804 are taken at the share. The reach is compared in unscaled years, horizon times pace,
    // because BirthOf divides by the pace. With lo 0, hi 20, horizon 5 and pace 1, the share is
    // 0.25. An empty span counts all of them or none.
    constexpr uint64_t kCountedOneByOne = 4096;
    const uint64_t exactEnd = count - from > kCountedOneByOne ? from + kCountedOneByOne : count;
    uint64_t born = 0;
    for (uint64_t i = from; i < exactEnd; ++i)
        if (BirthOf(run, InstanceSeed(seed, i), lo, hi) <= run.horizon) ++born;
    if (exactEnd == count) return born;
    const double span = static_cast<double>(hi) - lo;
    const double reach = static_cast<double>(run.horizon) * run.pace - lo;
    const double share = span > 0.0 ? std::clamp(reach / span, 0.0, 1.0) : (reach >= 0.0 ? 1.0 : 0.0);
    return born + static_cast<uint64_t>(share * static_cast<double>(count - exactEnd));
}

// Climbing and hanging ivy on a wall sample.
void PlaceIvy(PlannerRun& run, const Sample& sample, const PlannerSample& s, const Fields& F) {
    const PlannerSettings& set = *run.settings;
    const uint32_t h = s.h;
    const float early = s.early;
    // Chance of climbing stems on this sample. It rises with shade (1 - sun), wetness, sample area
    // and the area falloff factor, and drops with thinning.
    const float pc = s.area * (0.5f * (1.0f - F.sun) + 0.5f) * set.ivy * 0.35f * (0.4f * s.wet + 0.6f) * s.f *
                     run.thinning;
    const int nc = 2 + static_cast<int>(3.0f * R(H(h ^ 0x4444u)));
    // The climb birth lies between 2·early and 12 years before the pace divides it. Wetter samples
    // have a smaller early, so they can start sooner: with wet 1, early is 0.6 and the earliest
    // birth is 1.2 years.
    const float bc = (2.0f * early + R(H(h ^ 0xB177u)) * (12.0f - 2.0f * early)) / run.pace;
    const float qc = (0.3f + 0.3f * R(H(h ^ 0x2222u))) * run.pace;
    // Written as a negated <= so that a NaN birth also returns.
    if (!(bc <= run.horizon)) return;

    // The 120 m cap matches kMaxClimbMetres in ivy_paths, so the estimate never counts more than
    // the walk can grow.
    const float climbLength = std::min((run.horizon - bc) * qc, 120.0f);
    const float pk = set.ivy * 0.12f * s.f * s.area * run.thinning * (0.5f * F.rain + 0.5f);
    const float bk = (4.0f * early + R(H(h ^ 0x71B7u)) * (18.0f - 4.0f * early)) / run.pace;

    // The estimate adds expected triangles, scaled by the chance, instead of rolling the hash
    // tests. The curtain term uses 0.5 m per year and the 60 m strand cap.
    if (run.estimating) {
        // 0.25 m is the vine step and 30 the triangles counted per step.
        run.estimate += static_cast<double>(nc) * pc * 3.0 * (climbLength / 0.25) * 30.0 * 0.6;
        if (bk < run.horizon)
            run.estimate += (std::min((run.horizon - bk) * 0.5, 60.0) * pk * 5.0 / 0.25) * 30.0 * 0.6;
        return;
    }
    // Placing pass: one hash test against pc decides all nc stems. Stem k is born half a year
    // after stem k - 1 and grows at 0.7 to 1.0 times qc.
    if (R(H(h ^ 0xABCDu)) < pc) {
        for (int k = 0; k < nc; ++k) {
            const uint32_t uk = static_cast<uint32_t>(k);
            GrowIvyClimb(run.ivy, sample, F.side, H(h + 0x9999u * uk), bc + 0.5f * static_cast<float>(k),
                         (0.7f + 0.3f * R(H(h + uk))) * qc);
        }
    }
    // Curtains are independent of the climb: they need their own birth within the horizon and
    // their own test against pk.
    if (bk < run.horizon && R(H(h ^ 0xC1C1u)) < pk)
        GrowIvyCurtains(run.ivy, sample, F.side, h ^ 0xC2C2u, bk, (0.4f + 0.3f * R(H(h ^ 0xC3C3u))) * run.pace);
}

}  // namespace

// Looks the names up on every call, so the result follows whatever BuiltInBrushes holds. Absent
// brushes stay -1.
PlannerBrushIndices PlannerBrushIds() {
    PlannerBrushIndices ids;
    ids.wildGrass = FindBrush("Wild Grass");
    ids.dryGrass = FindBrush("Dry Grass");
    ids.weeds = FindBrush("Weeds");
    ids.dandelions = FindBrush("Dandelions");
    ids.redPoppies = FindBrush("Red Poppies");
    ids.fern = FindBrush("Fern");
    ids.ivy = FindBrush("Ivy");
    ids.bush = FindBrush("Bush");
    ids.youngTree = FindBrush("Young Tree");
    ids.deadTree = FindBrush("Dead Tree");
    ids.mossClumps = FindBrush("Moss Clumps");
    ids.tallGrass = FindBrush("Tall Grass");
    if (ids.tallGrass < 0) ids.tallGrass = ids.dryGrass;
    return ids;
}

void ScatterPlants(PlannerRun& run, int32_t role, int32_t brush, const PlannerSample& sample, float density,
                   uint32_t seed, const PlacementShape& shape, const Vec3* position, const Vec3* normal) {
    // A missing brush, or a density that is zero, negative or NaN, adds nothing in either pass.
    if (brush < 0 || !(density > 0.0f)) return;
    const float lo = shape.birthLo, hi = shape.birthHi;
    const float expected = sample.area * density * run.thinning;

    // Estimate: the share of the birth range that falls within the horizon, times triangles per
    // plant, times size squared floored at 0.3. With lo 0, hi 4, pace 1 and horizon 2, the share
    // is 0.5. The 0.01 floor on the span keeps lo == hi from dividing by zero.
    if (run.estimating) {
        const float span = std::max(hi - lo, 0.01f);
        const float share = Clamp((run.pace * run.horizon - lo) / span, 0.0f, 1.0f);
        const float perPlant =
            static_cast<size_t>(brush) < run.trianglesPerPlant.size() ? run.trianglesPerPlant[brush] : 0.0f;
        run.estimate += static_cast<double>(perPlant * share) * expected * std::max(shape.size * shape.size, 0.3f);
        return;
    }

    if (!(expected > 0.0f)) return;
    // No instance can be born within the horizon: skip the loop, whatever the count.
    if (lo <= hi && lo / run.pace > run.horizon) return;
    // Held as a 64-bit count: a huge density must not overflow the conversion; the loop
    // itself ends at the plant limit.
    const float whole = std::trunc(std::min(expected, 9.0e15f));
    // The whole part of the expected count is always planted, and one more plant is added with the
    // fractional part as its chance. With 2.3 expected, 2 are planted, and a third when this
    // call's hash fraction is below 0.3.
    uint64_t count = static_cast<uint64_t>(whole);
    if (expected - whole > R(H(seed ^ 0x51ED27u))) ++count;

    GrowthPlan& plan = *run.plan;
    // A negative plant limit acts as 0, so every plant is refused.
    const size_t limit = static_cast<size_t>(std::max(run.settings->plantLimit, 0));
    // Half the side of the sample's square area, in scene units. For example, 4 m² at 100 units
    // per metre gives 100 units.
    const float jitter = std::sqrt(sample.area) * 0.5f * run.unitsPerMetre;
    const float plantSize = run.settings->plantSize;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t ps = InstanceSeed(seed, i);
        const float birth = BirthOf(run, ps, lo, hi);
        // Skipped instances still use up their number i, so later instances keep the seed
        // InstanceSeed gives them.
        if (birth > run.horizon) continue;
        // The plan is full: this plant and every later one of the call that would be
        // born within the horizon are refused, and counted.
        if (plan.plants.size() >= limit) {
            // When the counter is already saturated, the estimating call, which can loop 4096
            // times, is skipped.
            if (plan.counters[kRefusedCounter] < INT32_MAX)
                AddToCounter(plan.counters[kRefusedCounter], BornWithinHorizon(run, seed, lo, hi, i, count));
            return;
        }

        PlannedPlant plant;
        plant.brush = brush;
        plant.normal = normal ? *normal : sample.normal * sample.side;
        plant.position = position ? *position : sample.position;
        // Instance 0 sits exactly on the sample. Later ones are moved in x and y only, so they can
        // float off sloped ground. An explicit position is never moved.
        if (i > 0 && !position) {
            plant.position.x += (2.0f * R(H(ps + 11u)) - 1.0f) * jitter;
            plant.position.y += (2.0f * R(H(ps + 13u)) - 1.0f) * jitter;
        }
        plant.seed = ps;
        // Scale spreads around ±20% of shape.size × plantSize.
        plant.scale = (0.8f + 0.4f * R(H(ps ^ 0x5151u))) * shape.size * plantSize;
        plant.birth = birth;
        // A faster pace shortens the growth time as well as moving the birth earlier.
        plant.growthTime = shape.growth / run.pace;
        plant.role = role;
        plan.plants.push_back(plant);
        AddToCounter(plan.counters[static_cast<size_t>(role)], 1);
    }
}

void PlanPass(PlannerRun& run, bool estimating, float thinning) {
    run.estimating = estimating;
    run.thinning = thinning;
    const PlannerSettings& set = *run.settings;
    const std::vector<Sample>& samples = *run.samples;
    const std::vector<Fields>& fields = *run.fields;
    const std::vector<uint32_t>& ids = run.targets->materialIds;
    const size_t triangleCount = run.targets->triangles.size() / 9;
    const uint32_t seed = static_cast<uint32_t>(set.seed);
    const float cx = set.areaCentre[0], cy = set.areaCentre[1];

    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& sample = samples[i];
        const Fields& F = fields[i];
        // Samples with almost no sky view get nothing.
        if (F.skyView < 0.02f) continue;

        PlannerSample s;
        s.position = SamplePosition(sample);
        s.normal = SampleNormal(sample);
        s.f = 1.0f;
        // The area limit works in the x-y plane. Inside areaRadius, f stays 1; at or beyond
        // outerRadius, the sample is skipped. In between, f falls along a smoothstep: at t = 0.5,
        // f = 1 - 2·0.25 = 0.5. With zero falloff the two radii are equal and the edge is hard.
        if (run.areaRadius > 0.0f) {
            const float dx = s.position.x - cx, dy = s.position.y - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d >= run.outerRadius) continue;
            if (d > run.areaRadius) {
                const float t = (d - run.areaRadius) / std::max(run.outerRadius - run.areaRadius, 1e-6f);
                s.f = 1.0f - (3.0f - 2.0f * t) * t * t;
            }
        }
        // An index outside the targets reads as "other" ground, where nothing grows.
        const uint32_t id = sample.triangle >= 0 && static_cast<size_t>(sample.triangle) < triangleCount &&
                                    static_cast<size_t>(sample.triangle) < ids.size()
                                ? ids[static_cast<size_t>(sample.triangle)]
                                : 0u;
        const SurfaceKind category = SurfaceCategory(id);
        if (category == kSurfaceBare || category == kSurfaceOther) continue;

        s.side = F.side;
        s.up = F.side * s.normal.z;
        s.wet = std::min(1.0f, 0.4f * (1.0f - F.open) + 0.7f * F.rain + 0.3f);
        s.sh = 1.0f - F.sheltered;
        s.o = Clamp((0.92f - F.open) * 4.0f, 0.0f, 1.0f);
        // Wetter samples get a smaller early, which lowers the lower end of their birth ranges:
        // wet 1 gives 0.6.
        s.early = 1.0f - 0.4f * s.wet;
        // Built only from the seed and the position bits, so both passes, and every rerun, draw
        // the same numbers for a sample.
        s.h = H(H(H(Bits(s.position.x) ^ seed) ^ Bits(s.position.y)) ^ Bits(s.position.z));
        s.r0 = R(s.h);
        s.area = sample.weight > 0.0f ? sample.weight : run.defaultArea;

        // Walls take only ivy, and only where they are steep (|up| <= 0.3) and the drop is at most
        // 0.8. They never reach PlaceByCategory.
        if (category == kSurfaceWall) {
            if (std::fabs(s.up) <= 0.3f && F.drop <= 0.8f && run.brushes.ivy >= 0) PlaceIvy(run, sample, s, F);
            continue;
        }
        PlaceByCategory(run, category, s, F);
    }
}

bool PlanGrowth(const TargetTriangles& targets, const std::vector<Sample>& samples,
                const std::vector<Fields>& fields, const whbvh::TriangleBvh& bvh, float unitsPerMetre,
                const PlannerSettings& settings, GrowthPlan& plan, std::string& error) {
    // The plan is reset before the input check, so a failed call leaves an empty plan whose
    // horizon is the one given.
    plan = GrowthPlan{};
    plan.horizon = settings.horizon;
    if (fields.size() != samples.size()) {
        error = "planning needs one measured field record per sample (" + std::to_string(samples.size()) +
                " samples, " + std::to_string(fields.size()) + " field records)";
        return false;
    }

    PlannerRun run;
    run.targets = &targets;
    run.samples = &samples;
    run.fields = &fields;
    run.bvh = &bvh;
    run.settings = &settings;
    run.plan = &plan;
    run.unitsPerMetre = unitsPerMetre;
    run.horizon = std::max(settings.horizon, 0.5f);
    run.pace = std::max(settings.pace, 0.1f);
    run.defaultArea = 1.0f / std::max(settings.sampleDensity, 1e-4f);
    run.areaRadius = settings.areaRadius * unitsPerMetre;
    // The falloff widens the radius as a fraction of itself: radius 10 m with falloff 0.5 gives an
    // outer radius of 15 m, converted to scene units.
    run.outerRadius = (std::max(settings.areaFalloff, 0.0f) + 1.0f) * settings.areaRadius * unitsPerMetre;
    run.brushes = PlannerBrushIds();
    // The estimate reads these for every placement: take them once, not per call.
    const size_t brushCount = BuiltInBrushes().size();
    run.trianglesPerPlant.resize(brushCount);
    for (size_t b = 0; b < brushCount; ++b) run.trianglesPerPlant[b] = TrianglesPerPlant(static_cast<int32_t>(b));
    run.ivy.bvh = &bvh;
    run.ivy.unitsPerMetre = unitsPerMetre;
    run.ivy.horizon = run.horizon;
    run.ivy.pace = run.pace;
    run.ivy.plantSize = settings.plantSize;
    run.ivy.ivyBrush = run.brushes.ivy;
    run.ivy.plan = &plan;

    // The pass order matters: the estimating pass runs with thinning 1 and places nothing. Its
    // total fixes the thinning for the placing pass. For example, an estimate of 3e7 against a
    // budget of 1.5e7 gives 0.5, which halves every expected count and chance.
    PlanPass(run, true, 1.0f);
    plan.estimate = run.estimate;
    const double budget = settings.budget;
    plan.thinning = run.estimate > budget ? static_cast<float>(budget / run.estimate) : 1.0f;
    PlanPass(run, false, plan.thinning);
    return true;
}

}  // namespace wh
