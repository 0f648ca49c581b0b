// Placing a paint file's items over a large lawn, as every --load-paint does: the
// hierarchy built over the lawn's triangles and every item's true distance to them,
// against a scan of every triangle for each item. Lawns of 2M and 8M triangles (2 m
// quads), the 565 items the job paints, a vine among them, and a million plants; the
// hierarchy's memory per triangle, from the process's peak. Checks that both ways
// count the same items off the lawn; prints the ratio at the end.
#include "bench/ratio_reporter.h"
#include "apps/origin/paint_placement.h"
#include "common/hash.h"
#include "common/proc_memory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// A square lawn of 2 m quads, two triangles each, about the origin.
const std::vector<float>& Lawn(std::size_t triangles) {
    static std::map<std::size_t, std::vector<float>> lawns;
    std::vector<float>& soup = lawns[triangles];
    if (!soup.empty()) return soup;
    const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(triangles) / 2.0));
    soup.reserve(side * side * 18);
    const float half = static_cast<float>(side);
    for (std::size_t j = 0; j < side; ++j)
        for (std::size_t i = 0; i < side; ++i) {
            const float x = 2.0f * static_cast<float>(i) - half, y = 2.0f * static_cast<float>(j) - half;
            soup.insert(soup.end(), {x, y, 0, x + 2, y, 0, x + 2, y + 2, 0, x, y, 0, x + 2, y + 2, 0, x, y + 2, 0});
        }
    return soup;
}

// `plants` plants scattered over the middle of the lawn, some in the air, and a vine
// of 12 points.
std::vector<PaintedItem> Items(std::size_t plants, float across) {
    std::vector<PaintedItem> items(plants);
    wh::Xorshift32Rng rng{7};
    for (PaintedItem& item : items) {
        item.position[0] = (rng.Next01() - 0.5f) * across;
        item.position[1] = (rng.Next01() - 0.5f) * across;
        item.position[2] = rng.Next01() < 0.1f ? 5.0f : 0.0f;
    }
    PaintedItem vine;
    vine.isStroke = 1;
    vine.points.resize(12);
    for (std::size_t k = 0; k < vine.points.size(); ++k) vine.points[k].position[2] = 0.2f * static_cast<float>(k);
    items.push_back(vine);
    return items;
}

std::size_t Scan(const std::vector<PaintedItem>& items, const std::vector<float>& soup) {
    std::size_t off = 0;
    for (const PaintedItem& item : items) {
        auto on = [&soup](const float* p) {
            for (std::size_t t = 0; t + 9 <= soup.size(); t += 9)
                if (wh::app::TriangleDistance2({p[0], p[1], p[2]}, &soup[t], &soup[t + 3], &soup[t + 6]) <= 1.0)
                    return true;
            return false;
        };
        bool stands = true;
        if (item.isStroke)
            for (const wh::StrokePoint& p : item.points) stands = stands && on(p.position);
        else
            stands = on(item.position);
        off += !stands;
    }
    return off;
}

// The items each counted off the lawn of 2M triangles.
std::size_t gPlaced = 0, gScanned = 1;

void Place(benchmark::State& state) {
    const std::vector<float>& soup = Lawn(static_cast<std::size_t>(state.range(0)));
    const std::vector<PaintedItem> items = Items(static_cast<std::size_t>(state.range(1)), 60.0f);
    std::size_t off = 0;
    for (auto _ : state) {
        const wh::app::PaintTargets targets(soup, 1.0f);
        off = wh::app::CountOffTargets(items, 1e9, {}, targets);  // no ground plane near: triangles alone
    }
    if (state.range(0) == 2000000 && state.range(1) == 565) gPlaced = off;
    state.counters["off"] = static_cast<double>(off);
}
BENCHMARK(Place)->Args({2000000, 565})->Args({8000000, 565})->Args({8000000, 1000000})->UseRealTime()
        ->Unit(benchmark::kMillisecond)->Iterations(3);

void ScanEveryTriangle(benchmark::State& state) {
    const std::vector<float>& soup = Lawn(static_cast<std::size_t>(state.range(0)));
    const std::vector<PaintedItem> items = Items(static_cast<std::size_t>(state.range(1)), 60.0f);
    for (auto _ : state) gScanned = Scan(items, soup);
    state.counters["off"] = static_cast<double>(gScanned);
}
BENCHMARK(ScanEveryTriangle)->Args({2000000, 565})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // The hierarchy's peak over a lawn held already, before any benchmark runs.
    const std::vector<float>& lawn = Lawn(8000000);
    const uint64_t before = wh::ProcessStatusBytes("VmHWM");
    { const wh::app::PaintTargets targets(lawn, 1.0f); }
    const double perTriangle =
        static_cast<double>(wh::ProcessStatusBytes("VmHWM") - before) / static_cast<double>(lawn.size() / 9);

    whbench::RatioReporter reporter;
    if (!whbench::RunWithRatios(argc, argv, reporter)) return 1;
    const double placed = reporter.Time("Place/2000000/565"), scanned = reporter.Time("ScanEveryTriangle/2000000/565");
    if (placed > 0.0 && scanned > 0.0)
        whbench::PrintRow("placing 565 painted items over a lawn of 2M triangles (the hierarchy built and every item's "
                          "distance), against a scan of every triangle for each item",
                          whbench::Ms(placed), whbench::Ms(scanned), scanned / placed,
                          gPlaced == gScanned ? "at least 10x, the same count" : "THE COUNTS DIFFER");
    char bytes[64];
    std::snprintf(bytes, sizeof bytes, "%.0f bytes", perTriangle);
    whbench::PrintTextRow("peak memory of placing painted items, per target triangle (8M)", bytes, "-", "-",
                          "at most 150 bytes");
    return 0;
}
