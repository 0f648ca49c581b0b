// The CPU cloud engine on a small deck: errors, thread-count independence, cancel,
// progress, element values, far-to-near compositing, orthographic rays, the sun
// below the horizon, and a golden image.
#include "engines/cpu/cpu_renderer.h"

#include "cpu_renderer_fixture.h"
#include "engines/records/render_job.h"
#include "tests/common/guarded_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>

namespace {

using whtest::SmallJob;

RenderResult Render(const RenderJob& job, int samples = 1, unsigned threads = 0, std::atomic<int>* rows = nullptr) {
    RenderResult r;
    std::string error;
    EXPECT_TRUE(owcpu::RenderFrameCpu(job, samples, &r, rows, nullptr, &error, threads)) << error;
    return r;
}

float MeanAlpha(const RenderResult& r) {
    double sum = 0.0;
    for (size_t i = 3; i < r.image.size(); i += 4) sum += r.image[i];
    return static_cast<float>(sum / static_cast<double>(r.image.size() / 4));
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(CameraRay, PerspectiveAndOrthographic) {
    owcpu::DeckWork w;
    w.width = 200;
    w.height = 100;
    w.fov = 1.5707963f;  // tan(fov / 2) = 1
    w.camPos = {1.0f, 2.0f, 3.0f};
    w.camX = {1.0f, 0.0f, 0.0f};
    w.camY = {0.0f, 1.0f, 0.0f};
    w.camZ = {0.0f, 0.0f, 1.0f};
    owcpu::CameraRayOut centre = owcpu::CameraRay(w, 100.0f, 50.0f);
    EXPECT_NEAR(centre.dir.z, -1.0f, 1e-6f);
    EXPECT_EQ(centre.origin, w.camPos);
    // Top-left corner: a = -1, b = +0.5.
    const owcpu::CameraRayOut corner = owcpu::CameraRay(w, 0.0f, 0.0f);
    const float len = std::sqrt(1.0f + 0.25f + 1.0f);
    EXPECT_NEAR(corner.dir.x, -1.0f / len, 1e-6f);
    EXPECT_NEAR(corner.dir.y, 0.5f / len, 1e-6f);

    // Orthographic: parallel rays from points spread over the view width.
    w.ortho = 1;
    w.halfOrthoWidth = 50.0f;
    const owcpu::CameraRayOut left = owcpu::CameraRay(w, 0.0f, 0.0f);
    const owcpu::CameraRayOut right = owcpu::CameraRay(w, 200.0f, 100.0f);
    EXPECT_EQ(left.dir, (wh::Vec3{0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(right.dir, left.dir);
    EXPECT_NEAR(left.origin.x, 1.0f - 50.0f, 1e-4f);
    EXPECT_NEAR(left.origin.y, 2.0f + 25.0f, 1e-4f);
    EXPECT_NEAR(right.origin.x, 1.0f + 50.0f, 1e-4f);
    EXPECT_NEAR(right.origin.y, 2.0f - 25.0f, 1e-4f);
}

TEST(PixelOffsets, InUnitRangeAndDifferentPerPixel) {
    float a1, a2, a3, b1, b2, b3;
    owcpu::PixelOffsets(0, 0, &a1, &a2, &a3);
    owcpu::PixelOffsets(1, 0, &b1, &b2, &b3);
    for (float v : {a1, a2, a3, b1, b2, b3}) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
    EXPECT_NE(a1, b1);
    EXPECT_NE(a3, b3);
    // The first offset of pixel (0, 0) by hand: h = s, mixed.
    uint32_t h = 83492791u;
    h = (h ^ (h >> 13)) * 1540483477u;
    EXPECT_EQ(a1, static_cast<float>((h ^ (h >> 15)) & 0xFFFFFFu) / 16777216.0f);
}

TEST(PlanDeckGrids, BudgetsAndSplitMode) {
    RenderSettings s;
    InitRenderSettings(&s);  // 64 M near and far, near range 12 km
    EXPECT_EQ(owcpu::CapGridBudgets(&s), 8000000u);
    EXPECT_EQ(s.gridMillions, 8);
    EXPECT_EQ(s.farMillions, 3);

    // A 40 km deck is wider than 2.4 near ranges: a 24 km near box around the camera's
    // snapped position (6 km lattice) at the full budget, the whole box at 3 M.
    CloudDeck deck = whtest::SmallDeck();
    deck.params = CloudDeck().params;  // default detail: the budgets, not the noise, size the grids
    deck.boxMin = {-20000.0f, -20000.0f, 900.0f};
    deck.boxMax = {20000.0f, 20000.0f, 1915.0f};
    owcpu::DeckGridPlan plan = owcpu::PlanDeckGrids(deck, wh::Vec3{0.0f, -2000.0f, 2.0f}, s, 8000000u, 1.0f);
    ASSERT_TRUE(plan.split);
    EXPECT_EQ(plan.nearBox.min, (wh::Vec3{-12000.0f, -12000.0f, 900.0f}));
    EXPECT_EQ(plan.nearBox.max, (wh::Vec3{12000.0f, 12000.0f, 1915.0f}));
    EXPECT_EQ(plan.wholeBox.max, (wh::Vec3{20000.0f, 20000.0f, 1915.0f}));
    EXPECT_EQ(plan.quality, 1.0f);
    EXPECT_EQ(plan.nearBudget, 8000000u);
    EXPECT_EQ(plan.farBudget, 3000000u);
    for (const auto& [box, quality, budget] : {std::tuple{plan.nearBox, plan.quality, plan.nearBudget},
                                               std::tuple{plan.wholeBox, 0.5f * plan.quality, plan.farBudget}}) {
        olcloud::DensityGrid g;
        bool reduced = false;
        std::string error;
        ASSERT_TRUE(olcloud::SizeDensityGrid(deck.params, box, quality, budget, &g, &reduced, &error)) << error;
        const double voxels = static_cast<double>(g.nx) * g.ny * g.nz;
        EXPECT_TRUE(reduced);
        EXPECT_LE(voxels, static_cast<double>(budget));
        EXPECT_GT(voxels, 0.9 * static_cast<double>(budget));
    }

    // Near an edge the near box is clipped to the deck; a camera far outside keeps the
    // whole box (the clipped one would be empty).
    plan = owcpu::PlanDeckGrids(deck, wh::Vec3{19000.0f, 0.0f, 0.0f}, s, 8000000u, 1.0f);
    EXPECT_EQ(plan.nearBox.min.x, 6000.0f);
    EXPECT_EQ(plan.nearBox.max.x, 20000.0f);
    plan = owcpu::PlanDeckGrids(deck, wh::Vec3{100000.0f, 0.0f, 0.0f}, s, 8000000u, 1.0f);
    EXPECT_TRUE(plan.split);
    EXPECT_EQ(plan.nearBox.min, plan.wholeBox.min);
    EXPECT_EQ(plan.nearBox.max, plan.wholeBox.max);

    // A narrower deck is one grid; a preview scale and the deck's factor set its quality.
    deck.resolutionFactor = 8.0f;
    s.nearRange = 20000.0f;
    plan = owcpu::PlanDeckGrids(deck, wh::Vec3{}, s, 8000000u, 0.5f);
    EXPECT_FALSE(plan.split);
    EXPECT_EQ(plan.nearBox.min, plan.wholeBox.min);
    EXPECT_EQ(plan.quality, 4.0f);
    EXPECT_EQ(owcpu::PlanDeckGrids(deck, wh::Vec3{}, s, 8000000u, 0.0f).quality, 8.0f);  // no scale: 1
}

TEST(RenderFrameCpu, ErrorsAndEmptyJobs) {
    RenderJob job = SmallJob();
    job.width = 3;
    job.height = 100;
    RenderResult r;
    std::string error;
    EXPECT_FALSE(owcpu::RenderFrameCpu(job, 1, &r, nullptr, nullptr, &error));
    EXPECT_EQ(error, "image too small");

    // No volumes: a transparent image of the job's size.
    RenderJob empty;
    empty.width = 7;
    empty.height = 5;
    empty.hasElements = 1;
    r = Render(empty, 0);
    EXPECT_EQ(r.width, 7);
    EXPECT_EQ(r.height, 5);
    EXPECT_EQ(r.samples, 1);
    EXPECT_EQ(r.gpu, 0);
    ASSERT_EQ(r.image.size(), 7u * 5u * 4u);
    ASSERT_EQ(r.elements.size(), 7u * 5u * 17u);
    for (float v : r.image) EXPECT_EQ(v, 0.0f);
    for (float v : r.elements) EXPECT_EQ(v, 0.0f);

    // A camera that is not finite sees nothing rather than marching NaNs.
    RenderJob broken = SmallJob();
    broken.camera[1] = NAN;
    r = Render(broken);
    for (float v : r.image) EXPECT_EQ(v, 0.0f);
}

TEST(RenderFrameCpu, SamplesZeroRendersAndReportsOne) {
    const RenderJob job = SmallJob();
    const RenderResult zero = Render(job, 0);
    const RenderResult one = Render(job, 1);
    EXPECT_EQ(zero.samples, 1);
    EXPECT_TRUE(SameBits(zero.image, one.image));
    EXPECT_EQ(Render(job, 3).samples, 3);
}

TEST(RenderFrameCpu, OneThreadAndManyGiveTheSameBits) {
    RenderJob job = SmallJob();
    job.settings.gi = 1;  // the GI grid is threaded too
    job.hasElements = 1;
    const RenderResult one = Render(job, 2, 1);
    const RenderResult many = Render(job, 2, 7);
    EXPECT_GT(MeanAlpha(one), 0.1f);
    EXPECT_TRUE(SameBits(one.image, many.image));
    EXPECT_TRUE(SameBits(one.elements, many.elements));

    // Split mode (a near range much smaller than the deck) with its far grid as well.
    job.settings.gi = 0;
    job.settings.nearRange = 500.0f;
    const RenderResult splitOne = Render(job, 1, 1);
    const RenderResult splitMany = Render(job, 1, 5);
    EXPECT_GT(MeanAlpha(splitOne), 0.1f);
    EXPECT_TRUE(SameBits(splitOne.image, splitMany.image));
}

TEST(RenderFrameCpu, CancelAndProgress) {
    RenderJob job = SmallJob();
    std::atomic<bool> cancel{true};
    std::atomic<int> rows{0};
    RenderResult r;
    std::string error;
    EXPECT_FALSE(owcpu::RenderFrameCpu(job, 1, &r, &rows, &cancel, &error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(rows.load(), 0);

    // Cancelled from another thread while rows are being marched: the frame stops
    // between rows and reports it.
    {
        RenderJob big = SmallJob();
        big.width = 160;
        big.height = 120;
        std::atomic<bool> stop{false};
        std::atomic<int> done{0};
        RenderResult out;
        std::string text;
        bool ok = true;
        std::thread worker([&] { ok = owcpu::RenderFrameCpu(big, 4, &out, &done, &stop, &text, 1); });
        const bool marching = wh::test::WaitUntil([&] { return done.load() >= 1; });
        stop.store(true);
        worker.join();
        ASSERT_TRUE(marching) << "no row marched within the guard: " << text;
        EXPECT_FALSE(ok);
        EXPECT_EQ(text, "cancelled");
        EXPECT_LT(done.load(), big.height);
    }

    // Two decks: the counter runs on to height x decks.
    CloudVolume second = job.volumes[0];
    second.toWorld.SetTrans(Point3(0.0f, 500.0f, 0.0f));
    second.toLocal = Inverse(second.toWorld);
    job.volumes.push_back(second);
    Render(job, 1, 3, &rows);
    EXPECT_EQ(rows.load(), 2 * job.height);
}

TEST(RenderFrameCpu, ElementValues) {
    RenderJob job = SmallJob();
    job.settings.hazeAmount = 0.0f;  // colour is then exactly ambient + sun
    EXPECT_TRUE(Render(job).elements.empty());

    job.hasElements = 1;
    const RenderResult r = Render(job, 2);
    ASSERT_EQ(r.elements.size(), static_cast<size_t>(job.width * job.height * 17));
    int covered = 0;
    for (size_t p = 0; p < r.image.size() / 4; ++p) {
        const float* e = &r.elements[p * 17];
        const float* c = &r.image[p * 4];
        for (int k : {6, 7, 8, 9, 10, 11, 13, 14, 16}) EXPECT_EQ(e[k], 0.0f) << "slot " << k;
        if (c[3] == 0.0f) {
            for (int k = 0; k < 17; ++k) EXPECT_EQ(e[k], 0.0f) << "empty pixel slot " << k;
            continue;
        }
        if (c[3] < 0.2f) continue;
        ++covered;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], e[k] + e[3 + k], 1e-4f * (1.0f + c[k]));
        EXPECT_GT(e[0], 0.0f);
        EXPECT_GT(e[3], 0.0f);
        EXPECT_GT(e[15], 0.0f);
        // Depth / alpha lies between the camera's distances to the box.
        const float depth = e[12] / c[3];
        EXPECT_GT(depth, 1500.0f);
        EXPECT_LT(depth, 7000.0f);
    }
    EXPECT_GT(covered, 20);
}

// Haze blends the cloud colour towards the horizon colour x opacity by one factor
// per pixel that grows with the first-hit distance; opacity and elements are untouched.
TEST(RenderFrameCpu, HazeBlendsTowardsTheHorizon) {
    RenderJob job = SmallJob();
    job.hasElements = 1;
    job.settings.horizon[0] = 1.0f;
    job.settings.horizon[1] = 0.0f;
    job.settings.horizon[2] = 0.0f;
    job.settings.hazeAmount = 0.0f;
    const RenderResult clear = Render(job);
    job.settings.hazeAmount = 1.0f;
    job.settings.hazeDistance = 1.0f;  // not above 1: off
    EXPECT_TRUE(SameBits(Render(job).image, clear.image));
    job.settings.hazeDistance = 3000.0f;
    const RenderResult hazy = Render(job);
    EXPECT_TRUE(SameBits(hazy.elements, clear.elements));

    int checked = 0;
    for (size_t p = 0; p < clear.image.size() / 4; ++p) {
        const float* c = &clear.image[p * 4];
        const float* h = &hazy.image[p * 4];
        EXPECT_EQ(h[3], c[3]);
        if (c[3] < 0.2f || c[1] < 0.05f) continue;
        const float f = 1.0f - h[1] / c[1];  // green: no horizon in it, only (1 - f) x colour
        // The camera sees the deck from 1.5 to 7 km away.
        EXPECT_GT(f, 1.0f - std::exp(-1500.0f / 3000.0f) - 1e-3f);
        EXPECT_LT(f, 1.0f - std::exp(-7000.0f / 3000.0f) + 1e-3f);
        EXPECT_NEAR(h[2], (1.0f - f) * c[2], 1e-4f * (1.0f + c[2]));
        EXPECT_NEAR(h[0], f * c[3] + (1.0f - f) * c[0], 1e-4f * (1.0f + c[0]));
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

TEST(RenderFrameCpu, NearerDeckIsLaidOverTheFartherOne) {
    RenderJob nearJob = SmallJob();
    nearJob.volumes[0].toWorld.SetTrans(Point3(300.0f, -1200.0f, 0.0f));
    nearJob.volumes[0].toLocal = Inverse(nearJob.volumes[0].toWorld);
    const RenderJob farJob = SmallJob();

    RenderJob both = nearJob;  // the near deck listed first: order comes from distance
    both.volumes.push_back(farJob.volumes[0]);

    const RenderResult n = Render(nearJob);
    const RenderResult f = Render(farJob);
    const RenderResult b = Render(both);
    ASSERT_EQ(b.image.size(), n.image.size());
    int overlapped = 0;
    for (size_t p = 0; p < b.image.size() / 4; ++p) {
        const float a = n.image[p * 4 + 3];
        if (a > 0.05f && f.image[p * 4 + 3] > 0.05f) ++overlapped;
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(b.image[p * 4 + k], (1.0f - a) * f.image[p * 4 + k] + n.image[p * 4 + k], 1e-6f);
        }
    }
    EXPECT_GT(overlapped, 5);
}

// Decks are ordered by the centre their source gives them, not by their box midpoint:
// two decks over the same box, the first said to lie near the camera, the second far.
TEST(RenderFrameCpu, DecksAreOrderedByTheirGivenCentre) {
    RenderJob first = SmallJob();
    first.volumes[0].decks[0].boxCentre = {0.0f, -1500.0f, 1400.0f};
    RenderJob second = SmallJob();
    second.volumes[0].decks[0].params.seed = 11;
    second.volumes[0].decks[0].boxCentre = {0.0f, 1500.0f, 1400.0f};
    RenderJob both = first;
    both.volumes.push_back(second.volumes[0]);

    const RenderResult n = Render(first);
    const RenderResult f = Render(second);
    const RenderResult b = Render(both);
    ASSERT_EQ(b.image.size(), n.image.size());
    float worst = 0.0f;
    float orderMatters = 0.0f;
    for (size_t p = 0; p < b.image.size() / 4; ++p) {
        const float an = n.image[p * 4 + 3];
        const float af = f.image[p * 4 + 3];
        for (size_t k = 0; k < 4; ++k) {
            const float nearOverFar = (1.0f - an) * f.image[p * 4 + k] + n.image[p * 4 + k];
            const float farOverNear = (1.0f - af) * n.image[p * 4 + k] + f.image[p * 4 + k];
            worst = std::max(worst, std::fabs(b.image[p * 4 + k] - nearOverFar));
            orderMatters = std::max(orderMatters, std::fabs(nearOverFar - farOverNear));
        }
    }
    EXPECT_GT(orderMatters, 0.01f);  // the fixture can tell the two orders apart
    EXPECT_LT(worst, 1e-6f);
}

// A volume turned a quarter about z, scaled by 2 and moved, seen by a camera and lit by
// a sun moved the same way, looks exactly like the untouched volume: the camera's
// position and axes and the sun are all taken into volume space.
TEST(RenderFrameCpu, CameraAndSunAreTakenIntoVolumeSpace) {
    const RenderJob plain = SmallJob();
    RenderJob moved = plain;
    CloudVolume& volume = moved.volumes[0];
    volume.toWorld = Matrix3(Point3(0.0f, 2.0f, 0.0f), Point3(-2.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, 2.0f),
                             Point3(512.0f, 256.0f, 0.0f));
    volume.toLocal = Inverse(volume.toWorld);
    const Point3 pos = Point3(plain.camera[0], plain.camera[1], plain.camera[2]) * volume.toWorld;
    moved.camera[0] = pos.x;
    moved.camera[1] = pos.y;
    moved.camera[2] = pos.z;
    for (int axis = 1; axis <= 3; ++axis) {
        const float* a = &plain.camera[static_cast<size_t>(axis) * 3];
        const Point3 w = VectorTransform(volume.toWorld, Point3(a[0], a[1], a[2])) * 0.5f;
        moved.camera[static_cast<size_t>(axis) * 3 + 0] = w.x;
        moved.camera[static_cast<size_t>(axis) * 3 + 1] = w.y;
        moved.camera[static_cast<size_t>(axis) * 3 + 2] = w.z;
    }
    const Point3 sun = VectorTransform(volume.toWorld, Point3(plain.sunDir[0], plain.sunDir[1], plain.sunDir[2])) * 0.5f;
    moved.sunDir = {sun.x, sun.y, sun.z};

    const RenderResult a = Render(plain);
    const RenderResult b = Render(moved);
    EXPECT_GT(MeanAlpha(a), 0.1f);
    ASSERT_EQ(a.image.size(), b.image.size());
    for (size_t i = 0; i < a.image.size(); ++i) EXPECT_NEAR(a.image[i], b.image[i], 1e-5f * (1.0f + a.image[i]));
}

TEST(RenderFrameCpu, OrthographicJobsUseParallelRays) {
    RenderJob job = SmallJob();
    // Looking straight up from under the deck: every parallel ray crosses the box.
    job.camera = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, -1.0f};
    job.ortho = 1;
    job.orthoWidth = 2800.0f;
    const RenderResult ortho = Render(job);
    job.ortho = 0;
    const RenderResult persp = Render(job);
    EXPECT_GT(MeanAlpha(ortho), 0.1f);
    EXPECT_FALSE(SameBits(ortho.image, persp.image));

    // A narrow parallel view sees only the middle of the deck: nearly uniform.
    job.ortho = 1;
    job.orthoWidth = 1.0f;
    const RenderResult narrow = Render(job);
    const float first = narrow.image[3];
    for (size_t i = 3; i < narrow.image.size(); i += 4) EXPECT_NEAR(narrow.image[i], first, 0.05f);
}

TEST(RenderFrameCpu, SunSetByTheSkyLightsNothing) {
    RenderSettings s;
    InitRenderSettings(&s);
    const wh::Vec3 below{0.98480775f, 0.0f, -0.17364818f};  // -10 degrees
    const wh::Vec3 lit = owcpu::CloudSunColour(s, below);
    EXPECT_EQ(lit, (wh::Vec3{0.0f, 0.0f, 0.0f}));
    s.skyAuto = 0;
    const wh::Vec3 full = owcpu::CloudSunColour(s, below);
    EXPECT_FLOAT_EQ(full.x, 1.0f);
    EXPECT_FLOAT_EQ(full.y, 0.96f);

    RenderJob job = SmallJob();
    job.hasElements = 1;
    job.sunDir = {below.x, below.y, below.z};
    const RenderResult r = Render(job);
    float sun = 0.0f;
    float sky = 0.0f;
    for (size_t p = 0; p < r.elements.size() / 17; ++p) {
        sun += r.elements[p * 17];
        sky += r.elements[p * 17 + 3];
    }
    EXPECT_EQ(sun, 0.0f);
    EXPECT_GT(sky, 0.0f);
}

TEST(RenderFrameCpu, PreviewGridScaleKeepsTheFinalGridAtFactorOne) {
    RenderJob job = SmallJob();
    const RenderResult final = Render(job);
    job.preview = 1;
    job.settings.previewGridScale = 0.5f;
    EXPECT_TRUE(SameBits(Render(job).image, final.image));
}

// The golden image: a tiny render with GI, compared with a tolerance. Set
// WH_REGENERATE_GOLDEN=1 to rewrite the reference after an intended change.
TEST(RenderFrameCpu, GoldenImage) {
    RenderJob job = SmallJob();
    job.settings.gi = 1;
    const RenderResult r = Render(job, 2);
    const std::string path = std::string(WH_TEST_DATA_DIR) + "/cpu_small_golden.txt";

    const char* regenerate = std::getenv("WH_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string(regenerate) == "1") {
        std::ofstream out(path);
        out << r.width << ' ' << r.height << '\n';
        char text[32];
        for (size_t i = 0; i < r.image.size(); ++i) {
            std::snprintf(text, sizeof(text), "%.6g", static_cast<double>(r.image[i]));
            out << text << ((i % 4 == 3) ? '\n' : ' ');
        }
        ASSERT_TRUE(out.good()) << "could not write " << path;
        GTEST_SKIP() << "reference rewritten: " << path;
    }

    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << "missing reference " << path << " (run with WH_REGENERATE_GOLDEN=1)";
    int w = 0;
    int h = 0;
    in >> w >> h;
    ASSERT_EQ(w, r.width);
    ASSERT_EQ(h, r.height);
    float worst = 0.0f;
    for (size_t i = 0; i < r.image.size(); ++i) {
        float v = 0.0f;
        ASSERT_TRUE(static_cast<bool>(in >> v)) << "reference too short at " << i;
        worst = std::max(worst, std::fabs(v - r.image[i]));
    }
    EXPECT_LT(worst, 2e-3f) << "largest difference from the golden image";
}

}  // namespace
