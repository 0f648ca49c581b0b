// The aging engine's steps on generated meshes. Weathering runs on one thread and on
// every hardware thread; the other steps run at two sizes ten times apart, and the
// report ends with the ratio of their time per element (1 for linear cost).
#include "aging/engine/buildings.h"
#include "aging/engine/glass_panes.h"
#include "aging/engine/ruins.h"
#include "aging/engine/vertex_samples.h"
#include "aging/engine/weathering.h"
#include "bench/ratio_reporter.h"
#include "common/fork_join.h"
#include "common/hash.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Holds a mesh as flat arrays: three floats per vertex in positions, three vertex indices per
// triangle in faces, and one id per triangle in ids. View passes pointers into these vectors, so a
// view stays usable only while the vectors are not resized.
struct Mesh {
    std::vector<float> positions;
    std::vector<int32_t> faces, ids;

    int32_t Vertex(float x, float y, float z) {
        positions.insert(positions.end(), {x, y, z});
        // Gives the index of the vertex just appended: the first call leaves 3 floats, so it
        // returns 3 / 3 - 1 = 0.
        return static_cast<int32_t>(positions.size() / 3 - 1);
    }
    void Triangle(int32_t a, int32_t b, int32_t c, int32_t id) {
        faces.insert(faces.end(), {a, b, c});
        ids.push_back(id);
    }
    // A grid of nu x nv quads from o along du and dv, of shared vertices.
    void Panel(const float o[3], const float du[3], const float dv[3], int nu, int nv, int32_t id) {
        // Indices are offset from the vertices already present, so each panel gets its own
        // vertices and shares none with earlier panels.
        const auto first = static_cast<int32_t>(positions.size() / 3);
        for (int j = 0; j <= nv; ++j)
            for (int i = 0; i <= nu; ++i)
                Vertex(o[0] + du[0] * float(i) + dv[0] * float(j), o[1] + du[1] * float(i) + dv[1] * float(j),
                       o[2] + du[2] * float(i) + dv[2] * float(j));
        // Row-major index with nu + 1 vertices per row: for nu = 3, at(1, 2) = first + 2 * 4 + 1 =
        // first + 9.
        auto at = [&](int i, int j) { return first + j * (nu + 1) + i; };
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                // Each quad is split along its (i, j) to (i + 1, j + 1) diagonal, so a panel has
                // (nu + 1) * (nv + 1) vertices and 2 * nu * nv faces.
                Triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), id);
                Triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), id);
            }
    }
    // A block of walls in nw x nh and nd x nh panels, and a roof of nw x nd.
    void Block(float x, float y, float z, float w, float d, float h, int nw, int nd, int nh, int32_t id) {
        // The four walls run around the footprint along +x, +y, -x and -y, each starting where the
        // last one ended, so corner vertices are repeated rather than shared.
        const float sw = w / float(nw), sd = d / float(nd), sh = h / float(nh);
        const float up[3] = {0, 0, sh};
        const float s0[3] = {x, y, z}, e0[3] = {sw, 0, 0};
        const float s1[3] = {x + w, y, z}, e1[3] = {0, sd, 0};
        const float s2[3] = {x + w, y + d, z}, e2[3] = {-sw, 0, 0};
        const float s3[3] = {x, y + d, z}, e3[3] = {0, -sd, 0};
        Panel(s0, e0, up, nw, nh, id);
        Panel(s1, e1, up, nd, nh, id);
        Panel(s2, e2, up, nw, nh, id);
        Panel(s3, e3, up, nd, nh, id);
        // The roof lies at z + h, so a block has 2 * (2 * nw * nh + 2 * nd * nh + nw * nd) faces:
        // 2 * (24 + 16 + 6) = 92 for City's blocks and 2 * (2 + 2 + 1) = 10 for its rooftop boxes.
        const float roof[3] = {x, y, z + h}, ru[3] = {sw, 0, 0}, rv[3] = {0, sd, 0};
        Panel(roof, ru, rv, nw, nd, id);
    }
    // The face count comes from ids, which gets exactly one entry per triangle.
    wh::MeshView View() const {
        return {positions.data(), static_cast<int32_t>(positions.size() / 3), faces.data(),
                static_cast<int32_t>(ids.size()), ids.data()};
    }
};

// The mesh that build(mesh, size) makes, built once per builder and size.
const Mesh& Cached(void (*build)(Mesh&, int), int size) {
    // Each (builder, size) mesh is built on its first request and kept for the whole process, so
    // building is never part of a timed loop and repeated runs reuse the same mesh.
    static std::map<std::pair<void (*)(Mesh&, int), int>, std::unique_ptr<Mesh>> cache;
    // operator[] inserts an empty pointer on the first lookup, and that empty pointer is what
    // triggers the build.
    auto& slot = cache[{build, size}];
    if (!slot) {
        slot = std::make_unique<Mesh>();
        build(*slot, size);
    }
    return *slot;
}

// A rolling heightfield of side x side vertices.
void Terrain(Mesh& m, int side) {
    const float o[3] = {0, 0, 0}, du[3] = {1, 0, 0}, dv[3] = {0, 1, 0};
    // side - 1 quads per side give side x side vertices: 316 gives 99,856 vertices and 1000 gives
    // 1,000,000.
    m.Panel(o, du, dv, side - 1, side - 1, 39);
    // Heights are set after the flat grid is built; stepping by 3 from 0 visits each vertex's x,
    // with y at v + 1 and z at v + 2.
    for (size_t v = 0; v < m.positions.size(); v += 3)
        m.positions[v + 2] = 3.0f * std::sin(m.positions[v] * 0.05f) * std::cos(m.positions[v + 1] * 0.07f);
}

// Rows of windows, 1 x 1.2 m every 2 m across and 3 m up, on facades 100 m wide.
void Windows(Mesh& m, int count) {
    for (int k = 0; k < count; ++k) {
        // 50 windows per row and 30 rows make 1,500 per facade, and every further 1,500 moves the
        // facade 20 m in y. For k = 1550: x = 0.25, z = 0.6 + 3 * (31 % 30) = 3.6, y = 20.
        const float x = 2.0f * float(k % 50) + 0.25f, z = 0.6f + 3.0f * float((k / 50) % 30);
        const float y = 20.0f * float(k / 1500);
        // Each window has four vertices of its own and two faces with different ids, so 5,000
        // windows give 10,000 faces and 50,000 give 100,000.
        const int32_t a = m.Vertex(x, y, z), b = m.Vertex(x + 1, y, z), c = m.Vertex(x + 1, y, z + 1.2f),
                      d = m.Vertex(x, y, z + 1.2f);
        m.Triangle(a, b, c, 13);
        m.Triangle(a, c, d, 14);
    }
}

// A city of `buildings` blocks on a 40 m grid, 92 faces each, of hashed heights, with
// a rooftop box (10 faces) on every third one.
void City(Mesh& m, int buildings) {
    // Blocks fill a square grid of ceil(sqrt(buildings)) per row: 1,050 blocks give 33 per row.
    const int side = int(std::ceil(std::sqrt(double(buildings))));
    for (int k = 0; k < buildings; ++k) {
        const float x = 40.0f * float(k % side), y = 40.0f * float(k / side);
        // The height is derived from k alone, so every build of a given size gives the same city.
        const float h = 10.0f + 90.0f * wh::Lowbias01(uint32_t(k));
        m.Block(x, y, 0, 24, 16, h, 3, 2, 4, 4);
        // With 92 faces per block and 10 per rooftop box on every third block, 1,050 blocks give
        // 96,600 + 3,500 = 100,100 faces and 10,500 give 1,001,000.
        if (k % 3 == 0) m.Block(x + 4, y + 4, h, 3, 3, 0.8f, 1, 1, 1, 4);
    }
}

void WeatherSamples(benchmark::State& state) {
    constexpr size_t kCount = 1000000;
    static std::vector<wh::Sample> samples;
    static std::vector<wh::Fields> fields;
    static std::vector<int32_t> ids(1024);
    // The static inputs are built once and shared by both thread-count runs, so only
    // ComputeWeathering is timed and both runs see identical data.
    if (samples.empty()) {
        for (size_t k = 0; k < ids.size(); ++k) ids[k] = int32_t(wh::Lowbias32(uint32_t(k)) % 140);
        for (size_t k = 0; k < kCount; ++k) {
            const auto h = uint32_t(k);
            const float u = wh::Lowbias01(h), v = wh::Lowbias01(h ^ 0x55u), w = wh::Lowbias01(h ^ 0xAAu);
            // The integer field cycles through 0 to 1023, matching the 1,024 entries of ids.
            samples.push_back({{u * 500, v * 500, w * 100}, {0, 0.6f, 0.8f}, int32_t(k % 1024), w});
            fields.push_back({u, v, w, 1 - u, v * w, 0, 0, w * 100, 1});
        }
    }
    // An argument of 0 is passed through as the thread count; the counter records what
    // ResolveThreadCount makes of it.
    const auto threads = static_cast<unsigned>(state.range(0));
    std::vector<wh::Weathering> out;
    for (auto _ : state) {
        wh::ComputeWeathering(samples, fields, wh::AgingSettings{}, out, ids, threads);
        benchmark::DoNotOptimize(out.data());
    }
    // Rates are per sample, which makes the one-thread and all-thread runs directly comparable.
    state.SetItemsProcessed(int64_t(state.iterations() * kCount));
    state.counters["threads"] = wh::ResolveThreadCount(threads);
}
BENCHMARK(WeatherSamples)->Arg(1)->Arg(0)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);

void VertexSamples(benchmark::State& state) {
    const Mesh& m = Cached(Terrain, static_cast<int>(state.range(0)));
    std::vector<wh::Sample> samples;
    for (auto _ : state) {
        wh::BuildVertexSamples(m.View(), {}, samples);
        benchmark::DoNotOptimize(samples.data());
    }
    // Uses the sample count from the last iteration.
    state.SetItemsProcessed(int64_t(state.iterations() * samples.size()));
}
BENCHMARK(VertexSamples)->Arg(316)->Arg(1000)->ArgName("side")->UseRealTime()->Unit(benchmark::kMillisecond);

void GlassPanes(benchmark::State& state) {
    const Mesh& m = Cached(Windows, static_cast<int>(state.range(0)));
    wh::AgingSettings s;
    s.years = 60.0f;
    wh::GlassPanes panes;
    wh::MeshEdits edits;
    std::vector<float> heights;
    // Takes each vertex's z, starting at offset 2 and stepping by 3.
    for (size_t v = 2; v < m.positions.size(); v += 3) heights.push_back(m.positions[v]);
    for (auto _ : state) {
        wh::FindGlassPanes(m.View(), heights, 1.0f, panes);
        wh::BreakGlass(m.View(), panes, s, edits);
        benchmark::DoNotOptimize(edits.newFaces.data());
    }
    // Counting per face lets main compare time per element between the two sizes.
    state.SetItemsProcessed(int64_t(state.iterations() * m.ids.size()));
    state.counters["new_faces"] = double(edits.newFaces.size());
}
BENCHMARK(GlassPanes)->Arg(5000)->Arg(50000)->ArgName("windows")->UseRealTime()->Unit(benchmark::kMillisecond);

void Buildings(benchmark::State& state) {
    const Mesh& m = Cached(City, static_cast<int>(state.range(0)));
    wh::BuildingBoxes buildings;
    for (auto _ : state) {
        wh::FindBuildings(m.View(), 1.0f, buildings);
        benchmark::DoNotOptimize(buildings.boxes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * m.ids.size()));
    state.counters["buildings"] = double(buildings.BuildingCount());
    state.counters["faces"] = double(m.ids.size());
}
BENCHMARK(Buildings)->Arg(1050)->Arg(10500)->ArgName("blocks")->UseRealTime()->Unit(benchmark::kMillisecond);

// Towers of 60 to 150 m in 4 m wall panels, every one ruined.
void Towers(Mesh& m, int count) {
    for (int k = 0; k < count; ++k) {
        // Walls are split into 6 x 5 panels of 4 m across and int(h / 4) rows, so panel height
        // stays near 4 m at any tower height.
        const float h = 60.0f + 90.0f * wh::Lowbias01(uint32_t(k) ^ 0x700u);
        m.Block(60.0f * float(k % 20) + 0.5f, 60.0f * float(k / 20) + 0.5f, 0, 24, 20, h, 6, 5, int(h / 4), 4);
    }
}

void Ruins(benchmark::State& state) {
    const Mesh& m = Cached(Towers, static_cast<int>(state.range(0)));
    wh::AgingSettings s;
    s.ruinEvery = 1;
    s.years = 60.0f;
    wh::BuildingBoxes buildings;
    // Buildings are found once, outside the loop, so only clearing and RuinTowers are timed.
    wh::FindBuildings(m.View(), 1.0f, buildings);
    wh::MeshEdits edits;
    int32_t ruined = 0;
    for (auto _ : state) {
        // Resetting the edits to the base face count makes every iteration start from the same
        // state rather than adding to the previous rubble.
        wh::ClearEdits(edits, m.View().faceCount);
        wh::RuinTowers(m.View(), buildings, s, edits, &ruined);
        benchmark::DoNotOptimize(edits.newFaces.data());
    }
    // Counting per building keeps the 20- and 200-tower runs comparable.
    state.SetItemsProcessed(int64_t(state.iterations() * buildings.BuildingCount()));
    state.counters["ruined"] = ruined;
    state.counters["faces"] = double(m.ids.size());
    state.counters["rubble_faces"] = double(edits.newFaces.size());
}
BENCHMARK(Ruins)->Arg(20)->Arg(200)->ArgName("towers")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    whbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Dividing the all-thread rate by the one-thread rate gives the speed-up.
    const double one = reporter.Rate("WeatherSamples/threads:1/"), all = reporter.Rate("WeatherSamples/threads:0/");
    if (one > 0 && all > 0)
        std::printf("ComputeWeathering, 1M samples: %u threads / 1 thread = %.2fx\n", wh::HardwareThreadCount(), all / one);
    const struct {
        const char* what;
        std::string small, large;
    } scaling[] = {
        {"BuildVertexSamples, 1M / 100k vertices", "VertexSamples/side:316/", "VertexSamples/side:1000/"},
        {"FindGlassPanes + BreakGlass, 100k / 10k glass faces", "GlassPanes/windows:5000/", "GlassPanes/windows:50000/"},
        {"FindBuildings, 1M / 100k faces", "Buildings/blocks:1050/", "Buildings/blocks:10500/"},
        {"RuinTowers, 200 / 20 towers", "Ruins/towers:20/", "Ruins/towers:200/"},
    };
    for (const auto& s : scaling) {
        // The rate is elements per unit time, so small / large equals large time per element over
        // small time per element; 1.00 means linear cost. VertexSamples' small argument, side 316,
        // is about 100k vertices.
        const double small = reporter.Rate(s.small), large = reporter.Rate(s.large);
        // A line is skipped when either run did not report, for example when a filter excluded it.
        if (small > 0 && large > 0)
            std::printf("%s: time per element, large / small = %.2f\n", s.what, small / large);
    }
    return 0;
}
