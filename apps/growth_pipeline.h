// The growth job as a chain of stages: targets (an OBJ file or the generated city
// block) -> surface samples -> measured fields -> growth plan within the triangle
// budget -> the plant mesh at a year, and the report of a run. Each stage is a
// function of its own so that other drivers can run the same job.
#pragma once

#include "apps/city_block.h"
#include "apps/origin/local_origin.h"
#include "apps/progress_line.h"
#include "common/count_text.h"
#include "growth/bvh/bvh_build_workspace.h"
#include "growth/plan/growth_plan.h"
#include "growth/measure/measure_records.h"
#include "growth/generator/plant_mesh.h"
#include "growth/measure/surface_sample.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wh::app {

inline constexpr float kMinGrowYear = 0.0f;
inline constexpr float kMaxGrowYear = 200.0f;
inline constexpr float kDefaultGrowYear = 30.0f;
inline constexpr double kMinGrowBudget = 1e3;   // triangles
inline constexpr double kMaxGrowBudget = 3e8;
inline constexpr double kDefaultGrowBudget = 1e6;

struct GrowOptions {
    std::string targetsPath;                  // empty: the generated city block
    CityBlockOptions block;                   // the generated block's layout
    float year = kDefaultGrowYear;            // build the plants as grown at this year
    double budget = kDefaultGrowBudget;       // triangles the plan aims at
    unsigned threads = 0;                     // BVH and mesh build; 0: the hardware count
    float unitsPerMetre = 1.0f;               // of the targets
    float pointsPerSqMetre = 1.0f;            // sampling density asked for
    size_t maxPoints = 4000000;               // samples kept at most
    int32_t seed = 7;                         // of the planner's position hashes
    bool age = false;                         // the host job also ages the buildings
    bool paint = false;                       // host runs: also paint with the plant object's brushes
    std::string loadPaintPath;                // host runs: the plant object's chunk to load first
    std::string savePaintPath;                // host runs: where to write its chunk after the run
    // Host runs: copy the object's mesh into the run. A job that writes no plant mesh
    // leaves it off: the copy would sit beside the object's own through every later stage.
    bool keepMesh = true;
};

// Year and budget ranges, units, sampling and the point limit. False with an error
// naming the option and its range.
bool CheckGrowOptions(const GrowOptions& options, std::string& error);

struct SampleStats {
    double areaSqMetres = 0.0;  // of every target triangle
    double smallAreaSqMetres = 0.0;  // of the triangles under kMinSampledArea, which get no sample
    float density = 0.0f;       // samples per square metre scattered with
    size_t scattered = 0;
    size_t waterDropped = 0;
    size_t kept = 0;            // after dropping water and thinning to the point limit
    float keptDensity = 0.0f;   // kept per square metre: what the planner is told
};

// Means over all samples, and the shares with a flag set.
struct FieldsSummary {
    size_t count = 0;
    float skyView = 0.0f, rain = 0.0f, sun = 0.0f, open = 0.0f, streaks = 0.0f;
    float sheltered = 0.0f;  // share with an overhang above
    float backSide = 0.0f;   // share measured on the back of their surface
    float maxHeight = 0.0f;  // metres above the lowest point
};

// Milliseconds per stage.
struct StageTimes {
    double targets = 0.0, sample = 0.0, measure = 0.0, plan = 0.0, build = 0.0, write = 0.0;
};

// The step a run is in. Each sets it in the run's record as it starts, so that memory
// running out where no step catches it fails the run naming the step and what the run
// can lower there. The host runs, render and playback add theirs to the growth job's.
enum class RunStep {
    None,
    ReadingTargets,
    LoadingPlugin,
    BuildingScene,  // the targets as nodes, the plant object on them
    LoadingPaint,
    Sampling,
    Measuring,
    Painting,
    Planning,
    Growing,
    Aging,
    TakingRecords,  // the plant object's samples, fields and plan
    DrawingViewport,
    SavingPaint,
    SettingUpRenderScene,
    Rendering,
    Playback,
    Writing,  // the outputs made and written
};

// Everything one run produced, for the report and for writing.
struct GrowRun {
    std::string targetsName;  // the file, or a description of the generated block
    TargetTriangles targets;  // about `origin`
    LocalOrigin origin;       // where the targets' file has the scene's origin; none moved for the block
    // Stopped before any work: targets single precision cannot hold, or targets with no
    // surface to grow on.
    bool refused = false;
    std::vector<Sample> samples;
    std::vector<Fields> fields;
    SampleStats sampling;
    FieldsSummary fieldsSummary;
    GrowthPlan plan;
    PlantMesh mesh;            // empty when a host run keeps no copy (GrowOptions::keepMesh)
    size_t triangles = 0;      // of the plant mesh, whether or not `mesh` holds it
    StageTimes ms;
    RunStep step = RunStep::None;  // under way, or the last one begun
};

// Memory running out in `step`, as errors say it: "measuring: out of memory" (or
// "out of memory" before any step).
std::string OutOfMemoryIn(RunStep step);

// What a run holding too many plant triangles can lower: "an earlier --year", and
// "or a lower --budget" while its budget is above `leastBudget`.
std::string FewerPlants(const GrowOptions& options, double leastBudget);

// What a run can lower where memory ran out in run.step, to follow the error: ". It
// holds 1,098 target triangles and 600,000 plant triangles: grow fewer plants
// (FewerPlants) or give fewer target triangles (--targets)", naming what the step
// holds (fewer or smaller targets where the samples, which follow their area, weigh);
// where it can lower nothing, ": give the run more memory", or for the `device`'s
// memory, which cannot be given, targets smaller than the generated block.
std::string WhatToLowerAtStep(const GrowOptions& options, const GrowRun& run, double leastBudget,
                              bool device = false);

// Stage 1: the target triangles with their city material ids into run.targets (from a
// file, placed about their local origin, run.origin), their name into run.targetsName
// and the stage's time into run.ms.targets. Targets a file places where single
// precision cannot hold them are refused (run.refused). progress may be null.
bool LoadTargets(const GrowOptions& options, GrowRun& run, std::string& error, ProgressLine* progress = nullptr);


// Square metres below which a triangle is not worth a sample.
inline constexpr float kMinSampledArea = 0.01f;
// The error of a run whose targets leave nothing to sample.
inline constexpr const char* kNoSurfaceError =
    "sampling: the targets have no surface to grow on (every triangle is degenerate, smaller than 0.01 m2 or water)";

// True when some target triangle other than water has at least kMinSampledArea.
bool HasSurfaceToGrowOn(const TargetTriangles& targets, float unitsPerMetre);

// Square metres of the target triangles under kMinSampledArea: the sampler skips them.
double SmallTriangleArea(const TargetTriangles& targets, float unitsPerMetre);

// Above this share of the target area in triangles too small to sample, the report
// says how much was skipped.
inline constexpr double kLargeSkippedShare = 0.1;

// Why a run planned no plant and no vine, from its targets, samples and fields; empty
// when the plan holds something.
std::string WhyNothingPlanned(const GrowRun& run);

// Why nothing can grow on targets that have a surface to grow on, known before any
// sample: they carry no city material ids, or none of their sampled triangles lies on
// a material that plants grow on; in the words WhyNothingPlanned uses, empty when
// some triangle can bear plants.
std::string WhyNothingCanGrow(const TargetTriangles& targets, float unitsPerMetre);

// Stage 2: scatters samples at the density asked for (lowered so that about
// maxPoints fit the area), drops the samples on water and thins the rest to maxPoints,
// each kept sample then standing for the area of those it replaces.
void SampleTargets(const TargetTriangles& targets, float unitsPerMetre, float pointsPerSqMetre, size_t maxPoints,
                   std::vector<Sample>& samples, SampleStats& stats);

// Stage 3: one Fields record per sample, measured on the CUDA device. workspace: the
// run's BVH build buffers, which stage 4 builds in again. failure (optional) hears
// whether memory ran out and what the failing step did (MeasureFields).
bool MeasureSamples(const TargetTriangles& targets, const std::vector<Sample>& samples, float unitsPerMetre,
                    std::vector<Fields>& fields, std::string& error, whbvh::BvhBuildWorkspace& workspace,
                    MeasureFailure* failure = nullptr);

// Whether measuring failed for the device's memory rather than the host's.
bool OnTheDevice(const MeasureFailure& failure);

// What a user is told of a failed measuring: where the device's memory ran out, what
// it was for in words (the error names the runtime call as the code writes it); else
// `error` as it stands.
std::string MeasuringFailureText(const std::string& error, const MeasureFailure& failure);

FieldsSummary SummariseFields(const std::vector<Fields>& fields);

// The planner's settings of a run: horizon at the year, the budget and the seed, the
// kept sample density; every growth amount at its normal value.
PlannerSettings GrowPlannerSettings(const GrowOptions& options, float sampleDensity);

// Stage 4: builds the targets' BVH and plans the growth within the budget.
bool PlanTargets(const TargetTriangles& targets, const std::vector<Sample>& samples, const std::vector<Fields>& fields,
                 float unitsPerMetre, const PlannerSettings& settings, unsigned threads, GrowthPlan& plan,
                 std::string& error, whbvh::BvhBuildWorkspace& workspace);

// Stages 1 to 5 (the plant mesh at the year); writing is left to the caller. On
// failure the error names the stage, and where memory ran out what the run can lower
// (WhatToLowerAtStep). progress may be null.
bool RunGrowPipeline(const GrowOptions& options, GrowRun& run, std::string& error, ProgressLine* progress = nullptr);

// Plants of the plan per planner role (0..8).
std::array<size_t, kPlannerRoleCount> PlantsPerRole(const GrowthPlan& plan);

// Whole numbers as messages write them: 1234567 -> "1,234,567".
using wh::Count;

// The short report of a run: targets, samples, fields, plan per role, triangles
// against the budget and the time of each stage; ends in a newline.
std::string FormatGrowReport(const GrowRun& run, const GrowOptions& options);

}  // namespace wh::app
