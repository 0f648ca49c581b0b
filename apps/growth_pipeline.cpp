/*
 * Runs the growth job stage by stage and turns its record into messages. RunGrowPipeline checks
 * the options, then RunStages loads the targets, scatters samples, measures fields, plans within
 * the budget and builds the plant mesh. It sets run.step before each stage and times each stage
 * into run.ms. Measuring and planning build their BVHs in one shared workspace, released before
 * the mesh is grown. A bad_alloc from any stage becomes an error naming run.step and what to lower
 * there. WhyNothingCanGrow, WhyNothingPlanned and FormatGrowReport explain empty results and
 * summarise the run.
 */
#include "apps/growth_pipeline.h"

#include "apps/city_materials.h"
#include "apps/obj_reader.h"
#include "growth/plan/grown_mesh.h"
#include "growth/plan/growth_planner.h"
#include "growth/measure/sample_steps.h"
#include "growth/measure/surface_measure.h"
#include "growth/bvh/triangle_bvh.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

namespace wh::app {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The sampler drops samples on kWaterMaterialId, while HasSurfaceToGrowOn skips kCityWater; they
// must be one id for water to be left out alike in both places.
static_assert(kCityWater == kWaterMaterialId, "the generated block's ponds are the water the samples are dropped on");

// Every format is passed four doubles, and snprintf ignores the ones it does not use, so formats
// may only hold floating conversions. Text past 255 characters is cut off.
std::string Format(const char* format, double a, double b = 0.0, double c = 0.0, double d = 0.0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a, b, c, d);
    return buf;
}

// An amount as a whole number with separators, or with an exponent where that would
// run past 15 digits (or is not a number at all).
std::string Amount(double v) {
    // Rounds to the nearest whole number: 1234.6 gives "1,235". Negative values, 1e15 and above,
    // and NaN (all of whose comparisons are false) fall through to %.3g.
    if (v >= 0.0 && v < 1e15) return Count(static_cast<size_t>(v + 0.5));
    return Format("%.3g", v);
}

// Each triangle is nine values (three vertices of x, y, z), so triangle i starts at 9 * i.
double TriangleArea(const TargetTriangles& targets, size_t i) { return SoupArea({&targets.triangles[9 * i], 9}); }

// The stages after option checking. Each stage returns false with `error` set, and run.step is set
// as each stage begins, so a bad_alloc caught in RunGrowPipeline still names the stage that was
// under way.
bool RunStages(const GrowOptions& options, GrowRun& run, std::string& error, ProgressLine* progress) {
    const float upm = options.unitsPerMetre;

    if (!LoadTargets(options, run, error, progress)) return false;

    auto start = Clock::now();
    run.step = RunStep::Sampling;
    {
        ProgressStage p(progress, "wildhold: sampling " + Count(run.targets.materialIds.size()) + " triangles...");
        SampleTargets(run.targets, upm, options.pointsPerSqMetre, options.maxPoints, run.samples, run.sampling);
    }
    run.ms.sample = MillisecondsSince(start);
    // With no sample kept there is nothing to grow on. The run is marked refused, the same flag
    // LoadTargets sets for targets it cannot hold.
    if (run.samples.empty()) {
        error = kNoSurfaceError;
        run.refused = true;
        return false;
    }

    // Measuring and planning build over the same targets: the second build reuses the
    // first one's buffers, which go before the plants are built.
    whbvh::BvhBuildWorkspace bvhWorkspace;
    start = Clock::now();
    run.step = RunStep::Measuring;
    {
        ProgressStage p(progress, "wildhold: measuring " + Count(run.samples.size()) + " samples...");
        MeasureFailure failure;
        // On running out of memory, the error gains what the run can lower at this step. Passing
        // whether the device failed switches the last-resort advice away from "more memory".
        if (!MeasureSamples(run.targets, run.samples, upm, run.fields, error, bvhWorkspace, &failure)) {
            error = "measuring: " + MeasuringFailureText(error, failure) +
                    (failure.outOfMemory ? WhatToLowerAtStep(options, run, kMinGrowBudget, OnTheDevice(failure)) : "");
            return false;
        }
    }
    run.ms.measure = MillisecondsSince(start);
    run.fieldsSummary = SummariseFields(run.fields);

    start = Clock::now();
    run.step = RunStep::Planning;
    {
        ProgressStage p(progress, "wildhold: planning the growth...");
        const PlannerSettings settings = GrowPlannerSettings(options, run.sampling.keptDensity);
        if (!PlanTargets(run.targets, run.samples, run.fields, upm, settings, options.threads, run.plan, error,
                         bvhWorkspace)) {
            error = "planning: " + error;
            return false;
        }
    }
    run.ms.plan = MillisecondsSince(start);
    // Planning was the last BVH build, so its buffers are released here rather than held while the
    // plant mesh grows.
    bvhWorkspace.Release();

    start = Clock::now();
    run.step = RunStep::Growing;
    {
        ProgressStage p(progress, "wildhold: growing " + Count(run.plan.plants.size()) + " plants and " +
                                      Count(run.plan.vines.size()) + " vines...");
        BuildGrownMesh(run.plan, options.year, upm, run.mesh, options.threads);
    }
    run.triangles = run.mesh.TriangleCount();
    run.ms.build = MillisecondsSince(start);
    return true;
}

}  // namespace

bool CheckGrowOptions(const GrowOptions& o, std::string& error) {
    // Each test is written as "not in range" so that a NaN year, budget or density, whose
    // comparisons are all false, is rejected too.
    if (!(o.year >= kMinGrowYear && o.year <= kMaxGrowYear)) {
        error = Format("--year must be between %g and %g years", kMinGrowYear, kMaxGrowYear);
        return false;
    }
    if (!(o.budget >= kMinGrowBudget && o.budget <= kMaxGrowBudget)) {
        error = "--budget must be between " + Count(static_cast<size_t>(kMinGrowBudget)) + " and " +
                Count(static_cast<size_t>(kMaxGrowBudget)) + " triangles";
        return false;
    }
    // The isfinite test catches infinity, which passes the > 0 test.
    if (!(o.unitsPerMetre > 0.0f) || !std::isfinite(o.unitsPerMetre)) {
        error = "units per metre must be a positive number";
        return false;
    }
    if (!(o.pointsPerSqMetre >= 0.001f && o.pointsPerSqMetre <= 100.0f)) {
        error = "points per square metre must be between 0.001 and 100";
        return false;
    }
    if (o.maxPoints < 1000 || o.maxPoints > 60000000) {
        error = "the point limit must be between 1,000 and 60,000,000";
        return false;
    }
    return true;
}

bool LoadTargets(const GrowOptions& options, GrowRun& run, std::string& error, ProgressLine* progress) {
    run.step = RunStep::ReadingTargets;
    const auto start = Clock::now();
    ProgressStage p(progress, "wildhold: reading the targets...");
    // The targets and origin are reset first, so neither a failed read nor the generated block
    // leaves the previous run's targets in place.
    run.targets = TargetTriangles{};
    run.origin = LocalOrigin{};
    if (!options.targetsPath.empty()) {
        run.targetsName = options.targetsPath;
        if (!ReadTargets(options.targetsPath, run.targets, run.origin, error, run.refused)) return false;
    } else {
        BuildCityBlock(options.block, run.targets);
        char buf[96];
        // The description shows the block counts clamped to 1..16; blocksX 0 reads as 1.
        std::snprintf(buf, sizeof buf, "generated city block (%d x %d blocks)",
                      std::clamp(options.block.blocksX, 1, 16), std::clamp(options.block.blocksY, 1, 16));
        run.targetsName = buf;
    }
    run.ms.targets = MillisecondsSince(start);
    return true;
}

bool HasSurfaceToGrowOn(const TargetTriangles& targets, float unitsPerMetre) {
    // The threshold is converted into the targets' units squared: at 100 units per metre, 0.01 m2
    // becomes 100 square units.
    const double least = static_cast<double>(kMinSampledArea) * unitsPerMetre * unitsPerMetre;
    // Only triangles that have both an id and nine coordinates are checked, so arrays of different
    // lengths cannot be read past their ends.
    const size_t count = std::min(targets.materialIds.size(), targets.triangles.size() / 9);
    for (size_t i = 0; i < count; ++i) {
        if (targets.materialIds[i] != kCityWater && TriangleArea(targets, i) >= least) return true;
    }
    return false;
}

double SmallTriangleArea(const TargetTriangles& targets, float unitsPerMetre) {
    const double upm2 = static_cast<double>(unitsPerMetre) * unitsPerMetre;
    double small = 0.0;
    for (size_t i = 0; i < targets.triangles.size() / 9; ++i) {
        // Each area is converted to square metres. Unlike the checks above, this sums over every
        // triangle, water included, whatever its id.
        const double area = TriangleArea(targets, i) / upm2;
        if (area < kMinSampledArea) small += area;
    }
    return small;
}

namespace {

constexpr const char* kNoCityIds =
    "the targets carry no city material ids (OBJ `usemtl` names that are numbers, such as 39 for lawns)";
constexpr const char* kNoGrowingGround =
    "no sample lies on a city material that plants grow on (see the README for the ids)";

bool Grows(uint32_t id) {
    const SurfaceKind kind = SurfaceCategory(id);
    // Ground bears plants unless its surface category is bare or other.
    return kind != kSurfaceBare && kind != kSurfaceOther;
}

}  // namespace

std::string WhyNothingCanGrow(const TargetTriangles& targets, float unitsPerMetre) {
    const std::vector<uint32_t>& ids = targets.materialIds;
    // Ids that are all 0, or no ids at all (all_of over an empty range is true), mean the targets
    // carry no city material ids.
    if (std::all_of(ids.begin(), ids.end(), [](uint32_t id) { return id == 0; })) return kNoCityIds;
    const double least = static_cast<double>(kMinSampledArea) * unitsPerMetre * unitsPerMetre;
    const size_t count = std::min(ids.size(), targets.triangles.size() / 9);
    for (size_t i = 0; i < count; ++i)
        if (Grows(ids[i]) && TriangleArea(targets, i) >= least) return {};
    return kNoGrowingGround;
}

std::string WhyNothingPlanned(const GrowRun& run) {
    if (!run.plan.plants.empty() || !run.plan.vines.empty()) return {};
    const std::vector<uint32_t>& ids = run.targets.materialIds;
    if (std::all_of(ids.begin(), ids.end(), [](uint32_t id) { return id == 0; })) return kNoCityIds;
    size_t growing = 0, open = 0;
    for (size_t i = 0; i < run.samples.size(); ++i) {
        const int32_t t = run.samples[i].triangle;
        // A sample whose triangle index is negative or past the ids counts as id 0, which the test
        // below treats like any other id.
        const uint32_t id = t >= 0 && static_cast<size_t>(t) < ids.size() ? ids[static_cast<size_t>(t)] : 0u;
        if (!Grows(id)) continue;
        ++growing;
        // Open means the sample's field sees at least 2% of the sky. Samples past the end of
        // fields never count as open.
        if (i < run.fields.size() && run.fields[i].skyView >= 0.02f) ++open;
    }
    // The reasons are checked in order: no growing ground, then all of it enclosed, then open
    // samples that still drew nothing.
    if (growing == 0) return kNoGrowingGround;
    if (open == 0) return "every sample on growing ground is enclosed: it sees less than 2% of the sky";
    return "the " + Count(open) + (open == 1 ? " sample" : " samples") +
           " on open growing ground drew no plant at this year and these amounts";
}

void SampleTargets(const TargetTriangles& targets, float unitsPerMetre, float pointsPerSqMetre, size_t maxPoints,
                   std::vector<Sample>& samples, SampleStats& stats) {
    // Stats and samples are reset first, so nothing from an earlier call is added to.
    stats = SampleStats{};
    samples.clear();
    // The plant object's own measuring steps, so that both pipelines sample alike.
    const double area = std::max(
        SoupArea(targets.triangles) / (static_cast<double>(unitsPerMetre) * static_cast<double>(unitsPerMetre)), 1e-6);
    // The area was floored at 1e-6 m2 above, so the densities below never divide by zero.
    stats.areaSqMetres = area;
    stats.smallAreaSqMetres = SmallTriangleArea(targets, unitsPerMetre);
    // The limit is kept between 1 and the largest int, the type ScatterKeptSamples takes for it.
    maxPoints = std::clamp<size_t>(maxPoints, 1, std::numeric_limits<int>::max());
    // The density is lowered so that maxPoints cover the area. For example, 1,000 m2 at 10 points
    // per m2 with a limit of 4,000 is scattered at 4 per m2.
    stats.density = static_cast<float>(std::min<double>(pointsPerSqMetre, static_cast<double>(maxPoints) / area));

    const KeptSamples made = ScatterKeptSamples(targets.triangles, targets.materialIds, unitsPerMetre, stats.density,
                                                kMinSampledArea, static_cast<int>(maxPoints), samples);
    stats.scattered = static_cast<size_t>(made.scattered);
    stats.waterDropped = static_cast<size_t>(made.waterDropped);
    stats.kept = samples.size();
    // The density after water is dropped and the rest thinned; GrowPlannerSettings hands this
    // value, not the scattered density, to the planner.
    stats.keptDensity = static_cast<float>(static_cast<double>(stats.kept) / area);
}

bool MeasureSamples(const TargetTriangles& targets, const std::vector<Sample>& samples, float unitsPerMetre,
                    std::vector<Fields>& fields, std::string& error, whbvh::BvhBuildWorkspace& workspace,
                    MeasureFailure* failure) {
    MeasureSettings settings;
    settings.unitsPerMetre = unitsPerMetre;
    return MeasureFields(targets.triangles, samples, settings, fields, error, nullptr, &workspace, failure);
}

// An out-of-memory failure counts as the device's only when the failing step said what it was
// doing; without that it is taken as the host's.
bool OnTheDevice(const MeasureFailure& failure) { return failure.outOfMemory && !failure.doing.empty(); }

std::string MeasuringFailureText(const std::string& error, const MeasureFailure& failure) {
    return OnTheDevice(failure) ? "the device's memory ran out " + failure.doing : error;
}

FieldsSummary SummariseFields(const std::vector<Fields>& fields) {
    FieldsSummary s;
    s.count = fields.size();
    if (fields.empty()) return s;
    // Sums are kept in double. Indices 5 and 6 add 1 for each sheltered (above 0.5) or back-side
    // (negative side) field, so their means come out as shares.
    double sum[7] = {};
    for (const Fields& f : fields) {
        sum[0] += f.skyView;
        sum[1] += f.rain;
        sum[2] += f.sun;
        sum[3] += f.open;
        sum[4] += f.streaks;
        sum[5] += f.sheltered > 0.5f ? 1.0 : 0.0;
        sum[6] += f.side < 0.0f ? 1.0 : 0.0;
        s.maxHeight = std::max(s.maxHeight, f.height);
    }
    const double n = static_cast<double>(fields.size());
    // Each pointer receives the mean at the same index as the sums, so the two lists must stay in
    // the same order. maxHeight is a maximum, not a mean.
    float* means[7] = {&s.skyView, &s.rain, &s.sun, &s.open, &s.streaks, &s.sheltered, &s.backSide};
    for (int i = 0; i < 7; ++i) *means[i] = static_cast<float>(sum[i] / n);
    return s;
}

PlannerSettings GrowPlannerSettings(const GrowOptions& options, float sampleDensity) {
    PlannerSettings settings;
    settings.horizon = options.year;
    settings.budget = static_cast<float>(options.budget);
    settings.seed = options.seed;
    settings.sampleDensity = sampleDensity;
    return settings;
}

bool PlanTargets(const TargetTriangles& targets, const std::vector<Sample>& samples, const std::vector<Fields>& fields,
                 float unitsPerMetre, const PlannerSettings& settings, unsigned threads, GrowthPlan& plan,
                 std::string& error, whbvh::BvhBuildWorkspace& workspace) {
    whbvh::TriangleBvh bvh;
    // The workspace still holds the measuring build's buffers for this build to reuse. A BVH that
    // comes out empty is reported as targets too large for the hierarchy.
    whbvh::BvhBuildForCasting(bvh, targets.triangles, threads, &workspace);
    if (bvh.Empty()) {
        error = "the targets are too large for the ray-cast hierarchy";
        return false;
    }
    return PlanGrowth(targets, samples, fields, bvh, unitsPerMetre, settings, plan, error);
}

bool RunGrowPipeline(const GrowOptions& options, GrowRun& run, std::string& error, ProgressLine* progress) {
    // The run is reset first, so a failed option check or an early stage leaves nothing from a
    // previous run behind.
    run = GrowRun{};
    if (!CheckGrowOptions(options, error)) return false;
    try {
        if (RunStages(options, run, error, progress)) return true;
    } catch (const std::bad_alloc&) {
        // run.step still names the stage that was under way, giving, for example, "planning: out
        // of memory. It holds ...".
        error = OutOfMemoryIn(run.step) + WhatToLowerAtStep(options, run, kMinGrowBudget);
    }
    // The mesh and its triangle count are cleared on every failure, so a partial mesh is never
    // reported or written.
    run.mesh = PlantMesh{};
    run.triangles = 0;
    return false;
}

std::string OutOfMemoryIn(RunStep step) {
    const char* name = "";
    switch (step) {
        // Before any step there is no name, so the message carries no prefix.
        case RunStep::None: return "out of memory";
        case RunStep::ReadingTargets: name = "reading the targets"; break;
        case RunStep::LoadingPlugin: name = "loading the plug-in"; break;
        case RunStep::BuildingScene: name = "building the scene"; break;
        case RunStep::LoadingPaint: name = "loading the paint file (--load-paint)"; break;
        case RunStep::Sampling: name = "sampling"; break;
        case RunStep::Measuring: name = "measuring"; break;
        case RunStep::Painting: name = "painting"; break;
        case RunStep::Planning: name = "planning"; break;
        case RunStep::Growing: name = "growing"; break;
        case RunStep::Aging: name = "aging the buildings"; break;
        case RunStep::TakingRecords: name = "taking the plant object's records"; break;
        case RunStep::DrawingViewport: name = "drawing the viewport"; break;
        case RunStep::SavingPaint: name = "saving the paint file (--save-paint)"; break;
        case RunStep::SettingUpRenderScene: name = "setting up the render scene"; break;
        case RunStep::Rendering: name = "rendering"; break;
        case RunStep::Playback: name = "playback"; break;
        case RunStep::Writing: name = "writing the outputs"; break;
    }
    return std::string(name) + ": out of memory";
}

std::string FewerPlants(const GrowOptions& options, double leastBudget) {
    // A budget already at the least cannot be lowered, so only an earlier year is offered.
    return options.budget > leastBudget ? "an earlier --year or a lower --budget" : "an earlier --year";
}

std::string WhatToLowerAtStep(const GrowOptions& options, const GrowRun& run, double leastBudget, bool device) {
    // Plants weigh from the painted ones and the plan on; samples, which follow the
    // targets' area, while they are made, measured and planned on.
    bool plants = false, samples = false;
    // Steps before sampling weigh by neither plants nor samples. Sampling and measuring weigh by
    // samples, planning by both, and the default case puts every other step, painting and loading
    // paint among them, with the plants.
    switch (run.step) {
        case RunStep::None:
        case RunStep::ReadingTargets:
        case RunStep::LoadingPlugin:
        case RunStep::BuildingScene: break;
        case RunStep::Sampling:
        case RunStep::Measuring: samples = true; break;
        case RunStep::Planning: samples = plants = true; break;
        default: plants = true; break;
    }
    std::string what = plants ? "grow fewer plants (" + FewerPlants(options, leastBudget) + ")" : "";
    // Targets can be offered only for a file; the generated block has no --targets to lower.
    if (!options.targetsPath.empty()) {
        what += what.empty() ? "" : " or ";
        what += samples ? "give fewer or smaller targets (--targets)" : "give fewer target triangles (--targets)";
    }
    // A device's memory cannot be given more: only other targets than the block need less.
    if (what.empty())
        what = device ? "give targets smaller than the generated block (--targets)" : "give the run more memory";
    // Targets still being read are not yet held.
    const size_t targets = run.targets.materialIds.size();
    // With no targets held yet, the text is just ": " and the advice, such as ": give the run more
    // memory".
    if (targets == 0 || run.step == RunStep::ReadingTargets) return ": " + what;
    return ". It holds " + Count(targets) + " target triangles" +
           (run.triangles > 0 ? " and " + Count(run.triangles) + " plant triangles" : "") + ": " + what;
}

std::array<size_t, kPlannerRoleCount> PlantsPerRole(const GrowthPlan& plan) {
    std::array<size_t, kPlannerRoleCount> counts{};
    for (const PlannedPlant& p : plan.plants)
        if (p.role >= 0 && p.role < kPlannerRoleCount) ++counts[static_cast<size_t>(p.role)];
    return counts;
}

std::string FormatGrowReport(const GrowRun& run, const GrowOptions& options) {
    // The names follow role index order. Ivy is left out of the per-role line below, where the
    // plan line already counts the ivy vines.
    static constexpr const char* kRoleNames[kPlannerRoleCount] = {"weeds", "grass",     "ivy",   "vehicles", "moss",
                                                                  "balconies", "trees", "meadow", "bushes"};
    const SampleStats& s = run.sampling;
    const FieldsSummary& f = run.fieldsSummary;
    const GrowthPlan& plan = run.plan;
    std::string out;
    out += "targets   " + run.targetsName + ": " + Count(run.targets.materialIds.size()) + " triangles, " +
           Amount(s.areaSqMetres) + " m2\n";
    // The origin line appears only for targets moved about their centre; its distance is the
    // length of the offset.
    if (run.origin.Moved()) {
        const auto& o = run.origin.offset;
        out += "origin    grown about the targets' centre " + OriginText(run.origin) + ", " +
               Amount(std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2])) +
               " m from their file's origin; the OBJs are written back where the targets lie\n";
    }
    out += "samples   " + Count(s.kept) + " kept of " + Count(s.scattered) + " (" + Count(s.waterDropped) +
           " on water dropped), " + Format("%.3g per m2", s.keptDensity);
    // The skipped share is reported once it reaches 10%: 150 m2 of small triangles in 1,000 m2
    // prints "15%".
    if (s.areaSqMetres > 0.0 && s.smallAreaSqMetres / s.areaSqMetres >= kLargeSkippedShare) {
        out += Format("; %.0f%% of the target area lies in triangles under %g m2, which get no samples",
                      100.0 * s.smallAreaSqMetres / s.areaSqMetres, kMinSampledArea);
    }
    out += "\n";
    out += Format("fields    means: sky view %.2f, rain %.2f, sun %.2f, open %.2f", f.skyView, f.rain, f.sun, f.open) +
           Format("; sheltered %.1f%%, back side %.1f%%, highest %.1f m\n", 100.0 * f.sheltered, 100.0 * f.backSide,
                  f.maxHeight);
    out += "plan      " + Count(plan.plants.size()) + " plants, " + Count(plan.vines.size()) + " ivy vines" +
           Format(" over %g years; estimate ", plan.horizon) + Amount(plan.estimate) +
           Format(" triangles, thinning %.3f\n", plan.thinning);
    out += "  plants ";
    const auto perRole = PlantsPerRole(plan);
    for (int r = 0; r < kPlannerRoleCount; ++r) {
        if (r == kRoleIvy) continue;
        out += std::string(" ") + kRoleNames[r] + " " + Count(perRole[static_cast<size_t>(r)]);
    }
    // Plants refused at the plant limit are added only when the planner counted some.
    if (plan.counters[kRefusedCounter] > 0)
        out += " (" + Count(static_cast<size_t>(plan.counters[kRefusedCounter])) + " refused at the plant limit)";
    out += "\n";
    // Adds a reason line only when the plan holds neither plants nor vines.
    const std::string why = WhyNothingPlanned(run);
    if (!why.empty()) out += "          nothing was planned: " + why + "\n";
    out += "mesh      " + Count(run.triangles) + Format(" triangles at year %g (budget %.0f)\n", options.year,
                                                                     options.budget);
    const StageTimes& t = run.ms;
    out += Format("time      targets %.0f ms, sampling %.0f ms, measuring %.0f ms, planning %.0f ms", t.targets, t.sample,
                  t.measure, t.plan) +
           Format(", growing %.0f ms, writing %.0f ms\n", t.build, t.write);
    return out;
}

}  // namespace wh::app
