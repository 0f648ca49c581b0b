// A run's plants and frame weighed against the memory it has before any work.
#include "apps/run_memory.h"
#include "apps/growth_pipeline.h"
#include "common/proc_memory.h"
#include "growth/measure/sample_steps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>

#include <sys/resource.h>

namespace {

using wh::app::FrameWeight;
using wh::app::MemoryRoom;
using wh::app::PlantPlan;
using wh::app::PlantWeight;
using wh::app::SceneWeight;
using wh::app::TargetWeight;
using Limit = MemoryRoom::Limit;

// The most plant triangles a plan may hold: the two cases that end with atMost set both expect
// exactly this budget, one with 20.1 GB available and one with the room unknown.
constexpr double kMost = 25e6;

// The doubles let cases write 4.096e9, and the casts truncate. The limit defaults to AddressSpace,
// whose refusals name ulimit -v, and `used` is what the process already takes of that limit.
MemoryRoom Room(double bytes, Limit limit = Limit::AddressSpace, double used = 0) {
  return {static_cast<uint64_t>(bytes), limit, static_cast<uint64_t>(used)};
}

// `given` is 0 when the planner chooses. The 1e6 beside it is the figure the refusals call "1M
// plant triangles, the fewest", and kMost caps a planned budget.
PlantWeight Plants(double given) { return {given, 1e6, kMost}; }

// Every frame built here is refused in words of "its image and 12 render elements", unlike the sky
// and window frames that name their own kind and pixel bytes.
FrameWeight Render(int width, int height) { return {.width = width, .height = height}; }

const SceneWeight kBlock;  // the generated block
const SceneWeight kSmoke{wh::app::kSmokeRunBytes, {}};
// The same on 64 hardware threads: three pools of 31 and two dedicated threads.
const SceneWeight kBlock64{wh::app::kSceneRunBytes, {}, 95};
// With 95 threads the smoke run takes about 870 MB before its 64 x 36 render. So 850 MB under the
// cgroup's limit refuses it, while 1.01 GB under ulimit -v still holds 1M plants.
const SceneWeight kSmoke64{wh::app::kSmokeRunBytes, {}, 95};
// A lawn of a million triangles from a file, with a sample on each: 1.75 GB.
const SceneWeight kLawn{wh::app::kTargetsRunBytes, TargetWeight{"big.obj", 1e6, 0, 1e6}};
// Panes of glass, a sample on each and many more over their area.
const SceneWeight kPanes{wh::app::kTargetsRunBytes, TargetWeight{"glass.obj", 4e5, 4e5, 3e6}};

// Each case is one PlanPlants call, compared on its return, the planned budget, the atMost flag
// and the exact refusal text.
TEST(RunMemoryTest, PlansTheMostPlantsThatFitOrSaysWhatTakesTheRoom) {
  const struct {
    const char* name;
    MemoryRoom room;
    const SceneWeight& scene;
    double given;  // 0: planned
    FrameWeight frame;
    double budget;  // 0: refused
    // Set only where the budget stopped at kMost rather than at what the room allows.
    bool atMost;
    // Empty when the plan succeeds; otherwise the whole refusal, ending in what would fit or what
    // limit to raise.
    const char* error;
  } cases[] = {
      {"planned, held to the most", Room(20.1e9, Limit::Available), kBlock, 0, Render(480, 270), 25e6, true, ""},
      {"planned within ulimit -v", Room(4.096e9), kBlock, 0, Render(480, 270), 8e6, false, ""},
      {"planned, the threads' stacks beside them", Room(3.8e9), kBlock, 0, Render(480, 270), 8e6, false, ""},
      {"planned, the stacks of 95 threads beside them", Room(3.8e9), kBlock64, 0, Render(480, 270), 7e6, false, ""},
      {"planned, the room unknown", MemoryRoom{}, kBlock, 0, Render(8192, 8192), 25e6, true, ""},
      {"given, fits", Room(4.096e9), kBlock, 3e6, Render(480, 270), 3e6, false, ""},
      {"given, not a whole million", Room(4.096e9), kBlock, 2.5e6, Render(480, 270), 2.5e6, false, ""},
      {"given, the plants take the room", Room(4.096e9), kBlock, 25e6, Render(480, 270), 0, false,
       "25M plant triangles (--budget 25000000) need about 9.25 GB beside the 480 x 270 render, and about 3.28 GB "
       "of the 4.10 GB ulimit -v leaves are free for them: --budget 8000000 fits"},
      {"planned, the frame takes the room", Room(6.144e9, Limit::Cgroup), kBlock, 0, Render(8192, 8192), 0, false,
       "a 8192 x 8192 render needs about 32.2 GB for its image and 12 render elements, and beside 1M plant "
       "triangles, the fewest, about 5.02 GB of the 6.14 GB the cgroup's memory.max leaves are free for it: "
       "3195 x 3195 fits (--width 3195 --height 3195)"},
      {"given, neither fits: the frame with the fewest plants", Room(6.144e9), kBlock, 25e6, Render(8192, 4096), 0,
       false,
       "a 8192 x 4096 render needs about 16.1 GB for its image and 12 render elements, and beside 1M plant "
       "triangles, the fewest, about 5.02 GB of the 6.14 GB ulimit -v leaves are free for it: 4518 x 2259 fits "
       "(--width 4518 --height 2259 --budget 1000000)"},
      {"no frame of that shape", Room(1.13e9, Limit::Data), kBlock, 0, Render(8192, 4), 0, false,
       "a 8192 x 4 render needs about 16 MB for its image and 12 render elements, and beside 1M plant triangles, "
       "the fewest, about 10 MB of the 1.13 GB ulimit -d leaves are free for it: no frame of that shape fits with "
       "room to spare; it needs about 1.14 GB: raise ulimit -d to 1132000 or more"},
      {"no frame of that shape with room to spare, though a smaller one would fit", Room(1.135e9, Limit::Cgroup),
       kBlock, 0, Render(480, 270), 0, false,
       "a 480 x 270 render needs about 62 MB for its image and 12 render elements, and beside 1M plant triangles, "
       "the fewest, about 15 MB of the 1.14 GB the cgroup's memory.max leaves are free for it: no frame of that "
       "shape fits with room to spare; it needs about 1.18 GB: raise the cgroup's memory.max by 72 MB or more"},
      {"nothing fits", Room(1.1e9, Limit::Available), kBlock, 0, Render(480, 270), 0, false,
       "a 480 x 270 render needs about 62 MB for its image and 12 render elements, and the run with 1M plant "
       "triangles, the fewest, takes about 1.12 GB before it, more than the 1.10 GB available: no render fits; it "
       "needs about 1.18 GB: free 107 MB more memory"},
      {"nothing fits under ulimit -d, the process using some of it", Room(0.9e9, Limit::Data, 0.3e9), kBlock, 0,
       Render(480, 270), 0, false,
       "a 480 x 270 render needs about 62 MB for its image and 12 render elements, and the run with 1M plant "
       "triangles, the fewest, takes about 1.12 GB before it, more than the 900 MB ulimit -d leaves: no render fits; "
       "it needs about 1.18 GB: raise ulimit -d to 1472000 or more"},
      {"nothing fits under ulimit -v, a budget given", Room(1.0e9, Limit::AddressSpace, 0.05e9), kBlock, 5e6,
       Render(480, 270), 0, false,
       "a 480 x 270 render needs about 62 MB for its image and 12 render elements, and the run with 1M plant "
       "triangles, the fewest, takes about 1.12 GB before it, more than the 1.00 GB ulimit -v leaves: no render fits; "
       "with --budget 1000000 it needs about 1.18 GB: raise ulimit -v to 1227000 or more"},
      {"the smoke run on 64 hardware threads under the cgroup's limit", Room(0.85e9, Limit::Cgroup), kSmoke64, 1e6,
       Render(64, 36), 0, false,
       "a 64 x 36 render needs about 1 MB for its image and 12 render elements, and the run with 1M plant "
       "triangles, the fewest, takes about 870 MB before it, more than the 850 MB the cgroup's memory.max leaves: no "
       "render fits; it needs about 871 MB: raise the cgroup's memory.max by 40 MB or more"},
      {"nothing fits under the cgroup v1's limit", Room(1.0e9, Limit::CgroupV1), kBlock, 0, Render(64, 36), 0, false,
       "a 64 x 36 render needs about 1 MB for its image and 12 render elements, and the run with 1M plant "
       "triangles, the fewest, takes about 1.12 GB before it, more than the 1.00 GB the cgroup's "
       "memory.limit_in_bytes leaves: no render fits; it needs about 1.12 GB: raise the cgroup's "
       "memory.limit_in_bytes by 144 MB or more"},
      {"the smoke run in a gigabyte", Room(1.01e9), kSmoke, 1e6, Render(64, 36), 1e6, false, ""},
      {"the smoke run in a gigabyte on 64 hardware threads", Room(1.01e9), kSmoke64, 1e6, Render(64, 36), 1e6, false,
       ""},
      {"nothing fits beside the stacks", Room(1.15e9, Limit::Available), kBlock64, 0, Render(480, 270), 0, false,
       "a 480 x 270 render needs about 62 MB for its image and 12 render elements, and the run with 1M plant "
       "triangles, the fewest, takes about 1.17 GB before it, more than the 1.15 GB available: no render fits; it "
       "needs about 1.23 GB: free 108 MB more memory"},
      {"planned beside the targets: fewer plants", Room(3.06e9), kLawn, 0, Render(160, 90), 2e6, false, ""},
      {"given beside the targets, the plants take the room", Room(3.06e9), kLawn, 5e6, Render(160, 90), 0, false,
       "5M plant triangles (--budget 5000000) need about 1.85 GB beside the 160 x 90 render and the targets "
       "(--targets big.obj: 1,000,000 triangles, about 1.75 GB), and about 853 MB of the 3.06 GB ulimit -v leaves "
       "are free for them: --budget 2000000 fits"},
      {"the targets do not fit beside the fewest plants", Room(2.3e9), kLawn, 0, Render(160, 90), 0, false,
       "the targets (--targets big.obj: 1,000,000 triangles) need about 1.75 GB, and the run with them, 1M plant "
       "triangles, the fewest, and the 160 x 90 render takes about 2.58 GB, more than the 2.30 GB ulimit -v "
       "leaves: the targets do not fit beside the fewest plants; targets of about 810,000 triangles would"},
      {"the targets do not fit even without plants", Room(2.03e9), kLawn, 1e6, Render(160, 90), 0, false,
       "the targets (--targets big.obj: 1,000,000 triangles) need about 1.75 GB, and the run with them, 1M plant "
       "triangles, the fewest, and the 160 x 90 render takes about 2.58 GB, more than the 2.03 GB ulimit -v "
       "leaves: even without plants the targets do not fit; targets of about 660,000 triangles would"},
      {"the frame takes the room beside the targets", Room(3.06e9), kLawn, 0, Render(8192, 8192), 0, false,
       "a 8192 x 8192 render needs about 32.2 GB for its image and 12 render elements, and beside 1M plant "
       "triangles, the fewest, and the targets (--targets big.obj: 1,000,000 triangles, about 1.75 GB), about "
       "490 MB of the 3.06 GB ulimit -v leaves are free for it: 945 x 945 fits (--width 945 --height 945)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlantPlan plan;
    std::string error;
    // PlanPlants succeeds exactly when a budget above zero is planned, so the expected return is
    // c.budget > 0.
    EXPECT_EQ(wh::app::PlanPlants(c.room, c.scene, Plants(c.given), c.frame, plan, error), c.budget > 0);
    // A refused case expects the plan left with budget 0 and atMost false.
    EXPECT_EQ(plan.budget, c.budget);
    EXPECT_EQ(plan.atMost, c.atMost);
    EXPECT_EQ(error, c.error);
  }
}

// Targets that nothing grows on render without plants: the run weighs none, and a
// refusal names target triangles that fit without them.
TEST(RunMemoryTest, TargetsThatNothingGrowsOnAreWeighedWithoutPlants) {
  // No plants at all, not even a fewest. With it, 2.3 GB holds the lawn's targets and the 160 x 90
  // render, and the budget planned is 0.
  const PlantWeight none{0, 0, 0};
  PlantPlan plan;
  std::string error;
  EXPECT_TRUE(wh::app::PlanPlants(Room(2.3e9), kLawn, none, Render(160, 90), plan, error)) << error;
  EXPECT_EQ(plan.budget, 0.0);
  // Plants(0) still carries the fewest 1e6 triangles, which push the run to about 2.58 GB, past
  // the 2.3 GB room.
  EXPECT_FALSE(wh::app::PlanPlants(Room(2.3e9), kLawn, Plants(0), Render(160, 90), plan, error))
      << "the fewest plants would not fit beside them";
  // At 2.03 GB even the run without plants (about 2.21 GB) is refused. Its suggestion, 870,000
  // triangles, is above the 660,000 offered when the fewest plants must also fit.
  EXPECT_FALSE(wh::app::PlanPlants(Room(2.03e9), kLawn, none, Render(160, 90), plan, error));
  EXPECT_EQ(error,
            "the targets (--targets big.obj: 1,000,000 triangles) need about 1.75 GB, and the run with them and the "
            "160 x 90 render takes about 2.21 GB, more than the 2.03 GB ulimit -v leaves: even without plants the "
            "targets do not fit; targets of about 870,000 triangles would");
}

// A weighed run holds its weight: whatever a refusal suggests fits the same room,
// with a little to spare for the run that takes it up; a million more plant
// triangles than it suggests would not. Where nothing smaller fits (with room to
// spare), the limit it names leaves room for the run, and not much more.
TEST(RunMemoryTest, EverySuggestionFitsTheSameRoom) {
  // Each pattern picks one kind of suggestion off the end of a refusal. In frameFits, group 4 is
  // an optional budget beside the frame. targetsFit's count has thousands separators. In
  // limitFits, group 4 is an optional budget and group 5 the raised ulimit -v.
  const std::regex budgetFits(": --budget ([0-9]+) fits$");
  const std::regex frameFits(": ([0-9]+) x ([0-9]+) fits \\(--width \\1 --height \\2( --budget ([0-9]+))?\\)$");
  const std::regex targetsFit("; targets of about ([0-9,]+) triangles would$");
  // Only ulimit -v is matched, since every room in this sweep is built with the default
  // AddressSpace limit.
  const std::regex limitFits(": no (render|window|frame of that shape) fits( with room to spare)?; "
                             "(with --budget ([0-9]+) )?it needs about [0-9.]+ [GM]B: raise ulimit -v to ([0-9]+) or "
                             "more$");
  // Each count must end above 10, so the sweep is shown to reach every kind of suggestion many
  // times.
  int budgets = 0, frames = 0, targets = 0, limits = 0;
  for (const SceneWeight& scene : {kBlock, kSmoke, kBlock64, kLawn, kPanes}) {
    // Rooms grow by a factor of 1.37 from 1 GB while under 40 GB: 1, 1.37, 1.88, 2.57 GB and so
    // on, twelve rooms in all.
    for (double room = 1.0e9; room < 40e9; room *= 1.37) {
      // 0 lets the planner choose; 300e6 asks for more than kMost.
      for (const double given : {0.0, 1e6, 7.5e6, 25e6, 300e6}) {
        // Besides ordinary renders, the frames include shapes far from square and a playback
        // window with its own pixel bytes and words.
        for (const FrameWeight& frame :
             {Render(480, 270), Render(8192, 8192), Render(8192, 5), Render(1000, 7000),
              FrameWeight{960, 8192, wh::app::kPlaybackPixelBytes, "window", "pictures"}}) {
          SCOPED_TRACE(std::to_string(scene.runBytes) + " bytes and " + std::to_string(scene.targets.triangles) +
                       " target triangles in " + std::to_string(room) + " bytes, given " + std::to_string(given) +
                       ", " + std::to_string(frame.width) + " x " + std::to_string(frame.height));
          PlantPlan plan;
          std::string error;
          // Only refusals carry a suggestion to check; a plan that fits is skipped.
          if (wh::app::PlanPlants(Room(room), scene, Plants(given), frame, plan, error)) continue;
          std::smatch m;
          if (std::regex_search(error, m, budgetFits)) {
            ++budgets;
            const double fits = std::stod(m[1]);
            // The suggested budget must be smaller than the one asked for, fit in 99% of the same
            // room, and a million more must fail in 98%, so the room to spare stays between 1% and
            // 2%.
            EXPECT_LT(fits, given);
            EXPECT_TRUE(wh::app::PlanPlants(Room(0.99 * room), scene, Plants(fits), frame, plan, error)) << error;
            EXPECT_FALSE(wh::app::PlanPlants(Room(0.98 * room), scene, Plants(fits + 1e6), frame, plan, error));
          } else if (std::regex_search(error, m, frameFits)) {
            ++frames;
            FrameWeight smaller = frame;
            smaller.width = std::stoi(m[1]);
            smaller.height = std::stoi(m[2]);
            // A suggested frame shrinks both sides. The budget beside it is the one the message
            // names (group 4), else the one given.
            EXPECT_LT(smaller.width, frame.width);
            EXPECT_LT(smaller.height, frame.height);
            const double fewest = m[4].matched ? std::stod(m[4]) : given;
            EXPECT_TRUE(wh::app::PlanPlants(Room(0.99 * room), scene, Plants(fewest), smaller, plan, error)) << error;
          } else if (std::regex_search(error, m, targetsFit)) {
            ++targets;
            std::string digits = m[1];
            // "810,000" becomes "810000" for stod.
            std::erase(digits, ',');
            // Targets as these, scaled down to the triangles that would fit.
            SceneWeight fewer = scene;
            // For example, 810,000 of 1,000,000 triangles gives 0.81, applied alike to the
            // triangles, panes and samples.
            const double scale = std::stod(digits) / scene.targets.triangles;
            EXPECT_LT(scale, 1.0);
            fewer.targets.triangles *= scale;
            fewer.targets.panes *= scale;
            fewer.targets.samples *= scale;
            // The given budget is held to at most the 1e6 fewest, as the targets were sized to fit
            // beside the fewest plants; given 0 still lets the planner choose.
            EXPECT_TRUE(wh::app::PlanPlants(Room(0.99 * room), fewer, Plants(std::min(given, 1e6)), frame, plan,
                                            error))
                << error;
          } else if (std::regex_search(error, m, limitFits)) {
            ++limits;
            // The process uses nothing of the limit here: it is the room it leaves.
            const double raised = std::stod(m[5]) * 1024.0;
            EXPECT_GT(raised, room);
            const double budget = m[4].matched ? std::stod(m[4]) : given;
            // The raised limit must fit the run at 99% of it yet fail at 97%, so it asks for
            // little more than the run needs.
            EXPECT_TRUE(wh::app::PlanPlants(Room(0.99 * raised), scene, Plants(budget), frame, plan, error)) << error;
            EXPECT_FALSE(wh::app::PlanPlants(Room(0.97 * raised), scene, Plants(budget), frame, plan, error));
          } else {
            // A refusal with no figure to try may only be one of the two target refusals that
            // offer no smaller count.
            EXPECT_TRUE(error.ends_with("even without plants the targets do not fit") ||
                        error.ends_with("the targets do not fit beside the fewest plants"))
                << error;
          }
        }
      }
    }
  }
  EXPECT_GT(budgets, 10);
  EXPECT_GT(frames, 10);
  EXPECT_GT(targets, 10);
  EXPECT_GT(limits, 10);
}

// The targets are weighed by what the run will make of them: the triangles the
// reader fans, the panes among them, and at least as many samples as the plant
// object's own scatter keeps, never more than the point limit.
TEST(RunMemoryTest, WeighsTheTargetsAsTheRunWillHoldThem) {
  wh::TargetTriangles targets;
  const auto add = [&](float side, uint32_t id, int count) {
    for (int k = 0; k < count; ++k) {
      const float x = static_cast<float>(k) * side;
      // Each triangle is a right triangle with legs of `side` along x and y, laid side by side, so
      // its area is side²/2: 0.125 m2 at 0.5, 200 m2 at 20.
      targets.triangles.insert(targets.triangles.end(), {x, 0, 0, x + side, 0, 0, x, side, 0});
      targets.materialIds.push_back(id);
    }
  };
  // 400 + 30 + 50 + 20 = 500 triangles in all, of which the 30 with id 13 are the panes the weight
  // counts.
  add(0.5f, 39, 400);   // lawn under a sample's area: one sample each
  add(20.0f, 13, 30);   // panes of 200 m2: about 200 samples each
  add(3.0f, 41, 50);    // water, scattered over and then dropped
  add(0.05f, 4, 20);    // too small to be sampled
  const struct {
    float unitsPerMetre, density;
    size_t maxPoints;
  } cases[] = {{1.0f, 1.0f, 4000000}, {1.0f, 0.5f, 4000000}, {1.0f, 3.0f, 2000}, {10.0f, 1.0f, 4000000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.unitsPerMetre) + " units per metre, " + std::to_string(c.density) + " per m2, " +
                 std::to_string(c.maxPoints) + " at most");
    const TargetWeight weight = wh::app::WeighTargets("t.obj", targets, c.unitsPerMetre, c.density, c.maxPoints);
    EXPECT_EQ(weight.path, "t.obj");
    EXPECT_EQ(weight.triangles, 500.0);
    EXPECT_EQ(weight.panes, 30.0);
    std::vector<wh::Sample> samples;
    const wh::KeptSamples kept =
        wh::ScatterKeptSamples(targets.triangles, targets.materialIds, c.unitsPerMetre, c.density,
                               wh::app::kMinSampledArea, static_cast<int>(c.maxPoints), samples);
    // At least what the scatter kept, capped at maxPoints, and no more than 500 above it, still
    // capped at maxPoints.
    EXPECT_GE(weight.samples, static_cast<double>(kept.scattered > c.maxPoints ? c.maxPoints : kept.scattered));
    EXPECT_LE(weight.samples, static_cast<double>(std::min<uint64_t>(kept.scattered + 500, c.maxPoints)));
  }
  // With true the text carries the targets' weight after the count, as the refusals that add
  // "about 1.75 GB" do.
  EXPECT_EQ(wh::app::TargetsText(wh::app::WeighTargets("t.obj", targets, 1.0f, 1.0f, 4000000), true),
            "the targets (--targets t.obj: 500 triangles, about 2 MB)");
}

TEST(RunMemoryTest, AFrameWithoutPlantsIsWeighedAlone) {
  // A sky alone, weighed against kSkyRunBytes with no plants: 8192 x 8192 needs about 4.03 GB.
  const FrameWeight sky{8192, 8192, wh::app::kSkyPixelBytes, "sky", "its image"};
  const struct {
    MemoryRoom room;
    FrameWeight frame;
    const char* error;  // empty: it fits
  } cases[] = {
      {Room(4.5e9, Limit::Available), sky, ""},
      {Room(1.0e9), sky,
       "a 8192 x 8192 sky needs about 4.03 GB for its image, and about 600 MB of the 1.00 GB ulimit -v leaves are "
       "free for it: 3109 x 3109 fits (--width 3109 --height 3109)"},
      {Room(0.3e9), sky,
       "a 8192 x 8192 sky needs about 4.03 GB for its image, and the run takes about 400 MB before it, more than "
       "the 300 MB ulimit -v leaves: no sky fits; it needs about 4.43 GB: raise ulimit -v to 4412000 or more"},
      {Room(0.3e9), FrameWeight{16, 9, wh::app::kSkyPixelBytes, "sky", "its image"},
       "a 16 x 9 sky needs about 1 MB for its image, and the run takes about 400 MB before it, more than the 300 MB "
       "ulimit -v leaves: no sky fits; it needs about 400 MB: raise ulimit -v to 399000 or more"},
  };
  for (const auto& c : cases) {
    std::string error;
    // FrameFits succeeds exactly when it writes no error.
    EXPECT_EQ(wh::app::FrameFits(c.room, wh::app::kSkyRunBytes, c.frame, error), std::string(c.error).empty());
    EXPECT_EQ(error, c.error);
  }
}

// Figures of memory in words: rounded to their last digit, a shortfall rounded up (it
// is what must at least be given), and never "0 MB" for an amount there is.
TEST(RunMemoryTest, FiguresRoundAShortfallUpAndNeverSayNoneForSome) {
  // Nothing, or a negative figure, reads as "0 MB".
  EXPECT_EQ(wh::app::MemorySize(0.0), "0 MB");
  EXPECT_EQ(wh::app::MemorySize(-5e6), "0 MB");
  // 8640 bytes is some memory, so it reads as "1 MB" rather than "0 MB".
  EXPECT_EQ(wh::app::MemorySize(8640.0), "1 MB");
  EXPECT_EQ(wh::app::MemorySize(0.4e6), "1 MB");
  EXPECT_EQ(wh::app::MemorySize(62.2e6), "62 MB");
  // As a shortfall, 62.2 MB rounds up to 63 MB.
  EXPECT_EQ(wh::app::MemorySize(62.2e6, true), "63 MB");
  // Rounding up 999.6 MB crosses into gigabytes: "1.00 GB".
  EXPECT_EQ(wh::app::MemorySize(999.6e6, true), "1.00 GB");
  EXPECT_EQ(wh::app::MemorySize(1.1822e9), "1.18 GB");
  EXPECT_EQ(wh::app::MemorySize(1.1822e9, true), "1.19 GB");
  // Three digits are kept, the last rounded up for a shortfall: 32.21 GB becomes 32.3.
  EXPECT_EQ(wh::app::MemorySize(32.21e9, true), "32.3 GB");
  // The runs that need this much hold with 2% of the room to spare: 0.98 GB, and 0.3 MB more.
  const double needed = 0.98e9 * 1.0003;
  // That 0.3 MB shortfall rounds up to 1 MB.
  EXPECT_EQ(wh::app::RaiseText(Room(1e9, Limit::Cgroup), needed), "raise the cgroup's memory.max by 1 MB or more");
  EXPECT_EQ(wh::app::RaiseText(Room(1e9, Limit::CgroupV1), needed),
            "raise the cgroup's memory.limit_in_bytes by 1 MB or more");
  EXPECT_EQ(wh::app::RaiseText(Room(1e9, Limit::Available), needed), "free 1 MB more memory");
  // 1,000,300,000 less 960,000,000 is 40.3 MB, which rounds up to 41 MB.
  EXPECT_EQ(wh::app::RaiseText(Room(0.96e9, Limit::Available), needed), "free 41 MB more memory");
}

// Each limit of the process, set for a moment a gigabyte above what it uses now,
// is the room the run reads.
TEST(RunMemoryTest, ReadsWhatTheProcessLimitsLeave) {
  const struct {
    int resource;
    const char* used;
    Limit limit;
    const char* words;
  } cases[] = {
      {RLIMIT_AS, "VmSize", Limit::AddressSpace, " ulimit -v leaves"},
      {RLIMIT_DATA, "VmData", Limit::Data, " ulimit -d leaves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.used);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(c.resource, &saved), 0);
    uint64_t used = 0;
    // What the process already takes, in bytes, from the VmSize or VmData line of its own status.
    ASSERT_TRUE(wh::ReadProcBytes("/proc/self/status", c.used, used));
    const uint64_t room = uint64_t{1} << 30;
    // A soft limit already below used + 1 GiB cannot be loosened here without raising it, so the
    // case is skipped.
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < used + room) GTEST_SKIP() << "a tighter limit is set";
    rlimit tight = saved;
    tight.rlim_cur = used + room;
    ASSERT_EQ(::setrlimit(c.resource, &tight), 0);
    const MemoryRoom read = wh::app::ReadMemoryRoom();
    // The saved limit is restored right after reading, before any check can end the test with the
    // tight limit still set.
    ASSERT_EQ(::setrlimit(c.resource, &saved), 0);
    uint64_t available = 0;
    // When less than 1 GiB is available, that becomes the tighter room, and the read limit would
    // not be this one.
    if (wh::AvailableMemoryBytes(available) && available < room) GTEST_SKIP() << "less than a gigabyte available";
    EXPECT_EQ(read.limit, c.limit);
    EXPECT_LE(read.bytes, room);
    // The room read is at most 1 GiB and at least 1 GiB less 64 MiB, which allows for what the
    // process takes between the two reads.
    EXPECT_GT(read.bytes, room - (uint64_t{64} << 20)) << "what the process uses of it is counted once";
    EXPECT_TRUE(wh::app::RoomText(read).ends_with(c.words)) << wh::app::RoomText(read);
    // What the process uses of the limit, for the limit that would fit to count it.
    EXPECT_EQ(read.used + read.bytes, tight.rlim_cur);
  }
}

}  // namespace
