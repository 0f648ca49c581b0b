/*
 * Tests the lightning scheduler end to end. It covers indexing into external density grids,
 * finding storm cells as the dense columns of cloud layers, and ScheduleStrikes in both its
 * every-frame mode (1) and its timed storm mode (0). StormScene supplies one dense block placed in
 * the world by a pure translation, StormCamera a fixed view, and LightningOn default settings with
 * lightning switched on. Bolts are shared through the process-wide strike cache, so some tests
 * clear it between runs to show that results are rebuilt identically rather than replayed, and one
 * test has several threads ask at once. SameOutput compares whole outputs byte for byte.
 */
#include "engines/lightning/lightning.h"

#include "engines/lightning/strike_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace owgpu {
namespace {

// Voxel edge in metres, used both to build the grid and to work out expected cell positions.
constexpr float kVoxel = 200.0f;
// Translation from layer space into the world. It goes into the layer's row matrices, and the
// expected cell coordinates add it back.
const wh::Vec3 kShift{1000.0f, -2000.0f, 0.0f};

// A 26 x 26 x 12 external grid of 200 m voxels holding one dense storm block, laid out
// z fastest as the bridges deliver it, in a layer moved by kShift into the world.
struct StormScene {
    olcloud::VdbGrid grid;
    std::vector<CloudLayer> layers;

    StormScene() {
        grid.dims[0] = 26;
        grid.dims[1] = 26;
        grid.dims[2] = 12;
        grid.minIndex[2] = 5;  // the grid's voxel centres start at z = 1000
        grid.voxelSize = kVoxel;
        grid.name = "density";
        grid.data.assign(26 * 26 * 12, 0.0f);
        // The dense block covers voxel indices 8 to 14 in x and y, and k = 2 to 9. With minIndex 5
        // and 200 m voxels, those z indices put voxel centres at 1400 to 2800 m.
        for (int i = 8; i <= 14; ++i)
            for (int j = 8; j <= 14; ++j)
                for (int k = 2; k <= 9; ++k) grid.data[olcloud::ExternalGridIndex(grid, i, j, k)] = 1.0f;
        CloudLayer layer;
        layer.boxMin = {0.0f, 0.0f, 1000.0f};
        layer.boxMax = {5200.0f, 5200.0f, 3400.0f};
        // The first nine values form an identity rotation and the last three the translation.
        // toLocalRows holds the inverse, and the two must stay consistent.
        layer.toWorldRows = {1, 0, 0, 0, 1, 0, 0, 0, 1, kShift.x, kShift.y, kShift.z};
        layer.toLocalRows = {1, 0, 0, 0, 1, 0, 0, 0, 1, -kShift.x, -kShift.y, -kShift.z};
        layer.grid = &grid;
        layers.push_back(layer);
    }
};

// Looking along +y at the storm from 20 km away.
Camera StormCamera() {
    Camera c;
    c.origin = {3600.0f, -22000.0f, 500.0f};
    c.right = {1.0f, 0.0f, 0.0f};
    c.up = {0.0f, 0.0f, 1.0f};
    c.forward = {0.0f, -1.0f, 0.0f};
    c.fov = 0.9f;
    return c;
}

// Starts from InitRenderSettings defaults, so only the switch and the mode differ. Tests adjust
// further fields afterwards.
RenderSettings LightningOn(int32_t mode) {
    RenderSettings s;
    InitRenderSettings(&s);
    s.ltOn = 1;
    s.ltMode = mode;
    return s;
}

// Exact counts and brightness plus raw-byte comparison of segments and flashes: equal means
// identical bit for bit.
bool SameOutput(const StrikeOutput& a, const StrikeOutput& b) {
    return a.strikeCount == b.strikeCount && a.brightness == b.brightness &&
           a.segments.size() == b.segments.size() && a.flashes.size() == b.flashes.size() &&
           std::memcmp(a.segments.data(), b.segments.data(), a.segments.size() * sizeof(BoltSegment)) == 0 &&
           std::memcmp(a.flashes.data(), b.flashes.data(), a.flashes.size() * sizeof(FlashLight)) == 0;
}

// The index is (i * dims[1] + j) * dims[2] + k, with z fastest. In the 2x3x4 grid, (1, 2, 3) gives
// (1*3 + 2)*4 + 3 = 23.
TEST(ExternalGrid, IndexesZFastestAndReadsBackgroundOutside) {
    olcloud::VdbGrid g;
    g.dims[0] = 2;
    g.dims[1] = 3;
    g.dims[2] = 4;
    g.data.resize(24);
    for (size_t n = 0; n < g.data.size(); ++n) g.data[n] = static_cast<float>(n);
    EXPECT_EQ(olcloud::ExternalGridIndex(g, 0, 0, 1), 1u);
    EXPECT_EQ(olcloud::ExternalGridIndex(g, 0, 1, 0), 4u);
    EXPECT_EQ(olcloud::ExternalGridIndex(g, 1, 0, 0), 12u);
    EXPECT_EQ(olcloud::ExternalGridValue(g, 1, 2, 3), 23.0f);
    // Stepping past either end of any one dimension reads the background value.
    for (auto [i, j, k] : {std::array{-1, 0, 0}, std::array{2, 0, 0}, std::array{0, 3, 0}, std::array{0, 0, 4}})
        EXPECT_EQ(olcloud::ExternalGridValue(g, i, j, k), olcloud::kVdbBackground);
    g.data.resize(10);  // shorter than its dimensions claim: never read past it
    // After truncating the data to ten entries, index 23 falls outside and reads background. (0,
    // 2, 1) gives (0*3 + 2)*4 + 1 = 9, which is still stored.
    EXPECT_EQ(olcloud::ExternalGridValue(g, 1, 2, 3), olcloud::kVdbBackground);
    EXPECT_EQ(olcloud::ExternalGridValue(g, 0, 2, 1), 9.0f);
}

TEST(FindStormCells, FindsTheDenseColumnsOfAnExternalGrid) {
    StormScene scene;
    std::vector<StormCell> cells;
    FindStormCells(scene.layers, &cells);
    // Column centres sit halfway between voxel centres, so the block's columns 7..14
    // each see at least half density.
    ASSERT_EQ(cells.size(), 8u * 8u);
    // Column (8, 8): full density from sample 2 to 8, half at 1 and 9.
    const StormCell& c = cells[1 * 8 + 1];
    EXPECT_FLOAT_EQ(c.bottom.x, 8.5f * kVoxel + kShift.x);
    EXPECT_FLOAT_EQ(c.bottom.y, 8.5f * kVoxel + kShift.y);
    EXPECT_FLOAT_EQ(c.bottom.z, 1300.0f);
    EXPECT_FLOAT_EQ(c.top.z, 2900.0f);
    EXPECT_FLOAT_EQ(c.weight, 1.5f * 1.5f * 8.0f);
    EXPECT_EQ(c.layer, 0);
    // Row by row in y, x within a row.
    EXPECT_LT(cells[0].bottom.x, cells[1].bottom.x);
    EXPECT_LT(cells[7].bottom.y, cells[8].bottom.y);

    // The layer's density multiplier scales the grid; empty or broken grids give nothing.
    scene.layers[0].params.density = 0.01f;
    FindStormCells(scene.layers, &cells);
    EXPECT_TRUE(cells.empty());
    scene.layers[0].params.density = 1.0f;
    // Zero, negative and NaN voxel sizes each give an empty result.
    for (double voxel : {0.0, -1.0, std::nan("")}) {
        scene.grid.voxelSize = voxel;
        FindStormCells(scene.layers, &cells);
        EXPECT_TRUE(cells.empty());
    }
    scene.grid.voxelSize = kVoxel;
    // A box with no height gives no cells either.
    scene.layers[0].boxMax[2] = scene.layers[0].boxMin[2];
    FindStormCells(scene.layers, &cells);
    EXPECT_TRUE(cells.empty());
}

// Two identical procedural storm layers searched on one thread and on eight must give
// byte-identical cell lists. The lists are ordered by layer, and the two StormSignature values
// must match.
TEST(FindStormCells, ProceduralCloudsGiveTheSameCellsOnAnyThreadCount) {
    CloudLayer layer;
    layer.params.cloudType = 4;  // anvil storm clouds
    layer.params.coverage = 0.8f;
    layer.params.baseAltitude = 1000.0f;
    layer.params.thickness = 6000.0f;
    layer.boxMin = {-10000.0f, -10000.0f, 1000.0f};
    layer.boxMax = {10000.0f, 10000.0f, 9700.0f};
    layer.toWorldRows = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<CloudLayer> layers(2, layer);
    std::vector<StormCell> one, many;
    FindStormCells(layers, &one, 1);
    FindStormCells(layers, &many, 8);
    ASSERT_FALSE(one.empty());
    ASSERT_EQ(one.size(), many.size());
    EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(StormCell)), 0);
    EXPECT_EQ(one.front().layer, 0);
    EXPECT_EQ(one.back().layer, 1);
    for (const StormCell& c : one) {
        EXPECT_LE(c.bottom.z, c.top.z);
        EXPECT_GE(c.bottom.z, 1000.0f);
        EXPECT_GT(c.weight, 0.0f);
    }
    EXPECT_EQ(StormSignature(one), StormSignature(many));
}

// Every disabling input gives zero strikes: lightning switched off, zero intensity, no layers, and
// a NaN time. The first call also shows that stale segments and a stale strike count are cleared.
TEST(ScheduleStrikes, NothingWhenOffEmptyOrDark) {
    StormScene scene;
    StrikeOutput out;
    out.segments.resize(3);
    out.strikeCount = 4;
    RenderSettings s = LightningOn(1);
    s.ltOn = 0;
    ScheduleStrikes(s, scene.layers, StormCamera(), 1.0f, &out, nullptr, 0);
    EXPECT_TRUE(out.segments.empty());
    EXPECT_EQ(out.strikeCount, 0);
    EXPECT_EQ(out.brightness, 0.0f);
    s = LightningOn(1);
    s.ltIntensity = 0.0f;
    ScheduleStrikes(s, scene.layers, StormCamera(), 1.0f, &out, nullptr, 0);
    EXPECT_EQ(out.strikeCount, 0);
    ScheduleStrikes(LightningOn(1), {}, StormCamera(), 1.0f, &out, nullptr, 0);
    EXPECT_EQ(out.strikeCount, 0);
    ScheduleStrikes(LightningOn(1), scene.layers, StormCamera(), NAN, &out, nullptr, 0);
    EXPECT_EQ(out.strikeCount, 0);
}

TEST(ScheduleStrikes, EveryFrameModeDrawsTheAskedNumberOfWholeStrikes) {
    StormScene scene;
    struct Case { int32_t perFrame; int32_t strikes; };
    // A request for 40 strikes is capped at 12, and a request for 0 is raised to 1. Brightness
    // follows ltIntensity.
    for (const Case c : {Case{1, 1}, Case{5, 5}, Case{12, 12}, Case{40, 12}, Case{0, 1}}) {
        RenderSettings s = LightningOn(1);
        s.ltPerFrame = c.perFrame;
        s.ltIntensity = 2.5f;
        StrikeOutput out;
        ScheduleStrikes(s, scene.layers, StormCamera(), 0.5f, &out, nullptr, 0);
        EXPECT_EQ(out.strikeCount, c.strikes) << c.perFrame;
        EXPECT_FALSE(out.segments.empty());
        EXPECT_EQ(out.brightness, 2.5f);
        // Shown whole: 12 main-channel flashes per strike at least.
        EXPECT_GE(out.flashes.size(), static_cast<size_t>(12 * c.strikes));
    }
}

TEST(ScheduleStrikes, EqualSeedsAndFramesGiveEqualLightning) {
    StormScene scene;
    RenderSettings s = LightningOn(1);
    s.ltPerFrame = 4;
    StrikeOutput a, b, other;
    ScheduleStrikes(s, scene.layers, StormCamera(), 2.0f, &a, nullptr, 0);
    // Clearing the cache between the two runs shows that the second one rebuilds the same bolts
    // rather than reusing stored ones. One frame later, at 1/30 s, the output must differ.
    ProcessStrikeCache().Clear();
    ScheduleStrikes(s, scene.layers, StormCamera(), 2.0f, &b, nullptr, 0);
    EXPECT_TRUE(SameOutput(a, b));
    ScheduleStrikes(s, scene.layers, StormCamera(), 2.0f + 1.0f / 30.0f, &other, nullptr, 0);
    EXPECT_FALSE(SameOutput(a, other));
    s.ltSeed = 2;  // the seed changes the bolts, not which frame strikes
    ScheduleStrikes(s, scene.layers, StormCamera(), 2.0f, &other, nullptr, 0);
    EXPECT_FALSE(SameOutput(a, other));
}

TEST(StormSlots, PeriodAndQuietSlots) {
    RenderSettings s = LightningOn(0);
    s.ltPerMinute = 60.0f;
    // At 60 strikes per minute the slot period is 1 s.
    EXPECT_DOUBLE_EQ(StormPeriod(s), 1.0);
    int quiet = 0;
    constexpr int kSlots = 4000;
    // About 15% of slots stay quiet. A slot that strikes starts between 10% and 85% of the way
    // into the slot.
    for (int64_t slot = 0; slot < kSlots; ++slot) {
        double start = -1.0;
        if (!StormSlotStart(s, slot, &start)) {
            ++quiet;
            continue;
        }
        EXPECT_GE(start, static_cast<double>(slot) + 0.1);
        EXPECT_LT(start, static_cast<double>(slot) + 0.85);
    }
    EXPECT_NEAR(static_cast<double>(quiet) / kSlots, 0.15, 0.03);
    double start = 0.0;
    // A negative slot never strikes.
    EXPECT_FALSE(StormSlotStart(s, -1, &start));
}

// For every slot that strikes: nothing just before its start, and one strike just after the start
// with no flashes yet. Nothing remains once 2 * slowMo seconds plus 0.05 have passed, so slow
// motion stretches the strike's life.
TEST(ScheduleStrikes, StormStrikesLiveFromTheirStartForAtMostTwoSlowMotionSeconds) {
    StormScene scene;
    for (float slowMo : {1.0f, 50.0f}) {
        RenderSettings s = LightningOn(0);
        s.ltPerMinute = 0.1f;  // ten-minute slots: one strike at a time
        s.ltSlowMo = slowMo;
        int checked = 0;
        for (int64_t slot = 0; slot < 12; ++slot) {
            double start = 0.0;
            if (!StormSlotStart(s, slot, &start)) continue;
            ++checked;
            StrikeOutput out;
            ScheduleStrikes(s, scene.layers, StormCamera(), static_cast<float>(start - 0.01), &out, nullptr, 0);
            EXPECT_EQ(out.strikeCount, 0);
            // Just begun: the leader is on its way down.
            const float begun = static_cast<float>(start + 0.001 * slowMo);
            ScheduleStrikes(s, scene.layers, StormCamera(), begun, &out, nullptr, 0);
            EXPECT_EQ(out.strikeCount, 1);
            // Brightness reads 1 whenever segments are drawn and 0 when nothing is.
            EXPECT_EQ(out.brightness, out.segments.empty() ? 0.0f : 1.0f);
            EXPECT_TRUE(out.flashes.empty());  // no flashes before the leader lands
            ScheduleStrikes(s, scene.layers, StormCamera(), static_cast<float>(start + 2.0 * slowMo + 0.05), &out,
                            nullptr, 0);
            EXPECT_EQ(out.strikeCount, 0);
        }
        EXPECT_GE(checked, 8);
    }
}

TEST(ScheduleStrikes, StormStrikeFlickersAndFades) {
    StormScene scene;
    RenderSettings s = LightningOn(0);
    s.ltPerMinute = 0.1f;
    double start = 0.0;
    int64_t slot = 0;
    while (!StormSlotStart(s, slot, &start)) ++slot;
    // Sample the first second of the strike at 1 ms: it lights up, flickers with its
    // strokes and goes dark well before two seconds.
    int lit = 0, darkAfterLit = 0;
    bool wasLit = false;
    for (int ms = 0; ms < 1000; ms += 5) {
        StrikeOutput out;
        ScheduleStrikes(s, scene.layers, StormCamera(), static_cast<float>(start + ms * 0.001), &out, nullptr, 0);
        const bool isLit = !out.flashes.empty();
        lit += isLit;
        // wasLit latches at the first lit sample. darkAfterLit therefore counts every dark sample
        // after that point, not only the lit-to-dark transitions.
        darkAfterLit += wasLit && !isLit;
        wasLit = wasLit || isLit;
    }
    EXPECT_GT(lit, 5);
    EXPECT_GE(darkAfterLit, 1);
}

// Return strokes after the leader: the brightest segment (the main channel, at the
// stroke brightness) rises once at every stroke after the first.
int StrokeRises(int32_t strokes) {
    StormScene scene;
    RenderSettings s = LightningOn(0);
    s.ltStrokes = strokes;
    std::vector<StormCell> cells;
    FindStormCells(scene.layers, &cells);
    const float signature = StormSignature(cells);
    int rises = 0;
    float previous = -1.0f;
    for (int ms = 0; ms < 1990; ms += 3) {
        StrikeOutput out;
        std::vector<wh::Vec3> channel;
        GenerateStrike(17u, s, cells, signature, StormCamera(), static_cast<float>(ms) * 0.001f, &out, nullptr, 0,
                       &channel);
        if (out.flashes.empty()) continue;  // leader still on its way, or dark
        float brightest = 0.0f;
        for (const BoltSegment& seg : out.segments) brightest = std::max(brightest, seg.brightness);
        rises += previous >= 0.0f && brightest > previous;
        previous = brightest;
    }
    return rises;
}

TEST(ScheduleStrikes, StrokeCountFollowsTheSetting) {
    // One stroke gives no rise, and four give three. A request for 40 is capped like 12, at eleven
    // rises.
    EXPECT_EQ(StrokeRises(1), 0);
    EXPECT_EQ(StrokeRises(4), 3);
    EXPECT_EQ(StrokeRises(12), 11);
    EXPECT_EQ(StrokeRises(40), 11);
    const int random = StrokeRises(0);  // 2 to 5 strokes
    EXPECT_GE(random, 1);
    EXPECT_LE(random, 4);
}

// Each target is stored as an x, y, z triple in one flat array, so the count passed is the size
// divided by three.
TEST(ScheduleStrikes, TallTargetsDrawGroundStrikes) {
    StormScene scene;
    RenderSettings s = LightningOn(1);
    s.ltPerFrame = 12;
    s.ltGroundRatio = 1.0f;
    // Masts 120 m tall every 250 m under the storm.
    std::vector<float> targets;
    // 400 masts on a 20 by 20 grid at 250 m spacing, starting at the shifted origin so they lie
    // under the storm block.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            targets.push_back(kShift.x + 250.0f * static_cast<float>(i));
            targets.push_back(kShift.y + 250.0f * static_cast<float>(j));
            targets.push_back(120.0f);
        }
    int hits = 0;
    for (int frame = 0; frame < 4; ++frame) {
        StrikeOutput out;
        ScheduleStrikes(s, scene.layers, StormCamera(), static_cast<float>(frame) / 30.0f, &out, targets.data(),
                        static_cast<int32_t>(targets.size() / 3));
        for (const BoltSegment& seg : out.segments)
            for (size_t t = 0; t < targets.size(); t += 3)
                hits += seg.b == wh::Vec3{targets[t], targets[t + 1], targets[t + 2]};
    }
    EXPECT_GT(hits, 0);

}

// Untimed strikes draw their main channel at full brightness and everything else dimmer.
std::vector<BoltSegment> MainChannelSegments(const StrikeOutput& out) {
    std::vector<BoltSegment> main;
    for (const BoltSegment& seg : out.segments)
        if (seg.brightness == 1.0f) main.push_back(seg);
    return main;
}

// With ground height -25 and ratio 1, some main channels end exactly at z = -25. With ratio 0, all
// twelve strikes keep their main channels above 500 m.
TEST(ScheduleStrikes, GroundRatioChoosesGroundOrCloud) {
    StormScene scene;
    RenderSettings s = LightningOn(1);
    s.ltPerFrame = 12;
    s.ltGroundZ = -25.0f;
    s.ltGroundRatio = 1.0f;
    StrikeOutput out;
    ScheduleStrikes(s, scene.layers, StormCamera(), 0.0f, &out, nullptr, 0);
    int grounded = 0;
    for (const BoltSegment& seg : MainChannelSegments(out)) grounded += seg.b.z == -25.0f;
    EXPECT_GT(grounded, 0);

    // Never the ground: clouds start near 1860 m, and main channels stay up there.
    s.ltGroundRatio = 0.0f;
    ScheduleStrikes(s, scene.layers, StormCamera(), 0.0f, &out, nullptr, 0);
    EXPECT_EQ(out.strikeCount, 12);
    const std::vector<BoltSegment> main = MainChannelSegments(out);
    ASSERT_FALSE(main.empty());
    for (const BoltSegment& seg : main) EXPECT_GT(std::min(seg.a.z, seg.b.z), 500.0f);
}

TEST(ScheduleStrikes, RenderThreadsAskingAtOnceGetTheSerialResults) {
    StormScene scene;
    RenderSettings s = LightningOn(1);
    s.ltPerFrame = 3;
    constexpr int kFrames = 24;
    // Serial results for each frame are recorded first, then the cache is cleared, so the threads
    // rebuild everything themselves.
    std::vector<StrikeOutput> serial(kFrames);
    for (int f = 0; f < kFrames; ++f)
        ScheduleStrikes(s, scene.layers, StormCamera(), static_cast<float>(f) / 30.0f, &serial[f], nullptr, 0);
    ProcessStrikeCache().Clear();
    constexpr int kThreads = 4;
    std::vector<std::vector<StrikeOutput>> got(kThreads, std::vector<StrikeOutput>(kFrames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < kFrames; ++n) {
                // Since 5 and 24 share no factor, n * 5 mod 24 visits every frame once. Adding t *
                // 7 gives each thread a different order.
                const int f = (n * 5 + t * 7) % kFrames;  // each thread in its own order
                ScheduleStrikes(s, scene.layers, StormCamera(), static_cast<float>(f) / 30.0f, &got[t][f], nullptr, 0);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int f = 0; f < kFrames; ++f) EXPECT_TRUE(SameOutput(got[t][f], serial[f])) << t << " " << f;
    // Heavy concurrent use must still keep the shared cache within kStrikeCacheLimit.
    EXPECT_LE(ProcessStrikeCache().Size(), kStrikeCacheLimit);
}

}  // namespace
}  // namespace owgpu
