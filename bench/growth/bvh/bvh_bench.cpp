// BVH build and closest-hit ray casts, one thread against all, measured side by side
// with Embree 3 (when installed) on the same triangles and rays; ends with a table of
// ratios. Both sides build what their casts walk (ours: the cast structure alone) and
// rebuild it in place, as after the triangles moved, once a first build has sized it;
// Embree builds with its default (medium) quality. Both sides cast through the same
// fork-join harness, one ray at a time. Each case runs the two sides in turns, one
// build or one pass over the rays each, so that both meet the same load from whatever
// else runs on the machine.
#include "bench/ratio_reporter.h"
#include "bench/side_by_side.h"
#include "bench/growth/bvh/bvh_bench_scene.h"
#include "common/fork_join.h"
#include "growth/bvh/triangle_bvh.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if WH_BENCH_EMBREE
#include <embree3/rtcore.h>
#endif

namespace {

constexpr size_t kCastSceneTriangles = 1000000;
constexpr int kCoherentSide = 1024;
constexpr size_t kIncoherentRays = 1 << 20;
constexpr size_t kRayChunk = 256;
// The agreement row fails above one ray in this many that the two casts see apart.
constexpr size_t kAgreementRays = 10000;
// Each case runs at least this long (both sides together), so that a moment of load
// elsewhere on the machine weighs less in its means.
constexpr double kMinSeconds = 1.0;

struct BenchSoup {
    std::vector<float> floats;     // 9 per triangle, plus padding the peer may read past the end
    std::vector<uint32_t> indices;  // 0, 1, 2, ... for the peer's indexed triangles
    size_t triangles = 0;
    std::span<const float> Soup() const { return {floats.data(), 9 * triangles}; }
};

const BenchSoup& Soup(size_t triangles) {
    static std::map<size_t, std::unique_ptr<BenchSoup>> cache;
    auto& slot = cache[triangles];
    if (!slot) {
        slot = std::make_unique<BenchSoup>();
        slot->floats = whbench::CitySoup(triangles);
        slot->triangles = slot->floats.size() / 9;
        slot->floats.resize(slot->floats.size() + 4, 0.0f);
        slot->indices.resize(3 * slot->triangles);
        for (size_t i = 0; i < slot->indices.size(); ++i) slot->indices[i] = static_cast<uint32_t>(i);
    }
    return *slot;
}

const whbench::RaySet& Rays(bool coherent) {
    static const whbench::RaySet coherentRays = whbench::CoherentRays(kCoherentSide);
    static const whbench::RaySet incoherentRays = whbench::IncoherentRays(kIncoherentRays);
    return coherent ? coherentRays : incoherentRays;
}

const whbvh::TriangleBvh& CastBvh() {
    static const whbvh::TriangleBvh bvh = [] {
        whbvh::TriangleBvh b;
        whbvh::BvhBuildForCasting(b, Soup(kCastSceneTriangles).Soup());
        return b;
    }();
    return bvh;
}

// Casts every ray through `cast(i, t)` on `threads` workers; returns the hit count.
template <class Cast>
size_t CastAll(size_t count, unsigned threads, const Cast& cast) {
    std::atomic<size_t> hits{0};
    wh::ParallelChunks(count, kRayChunk, threads, [&](size_t b, size_t e) {
        size_t h = 0;
        for (size_t i = b; i < e; ++i) {
            float t;
            h += cast(i, t) ? 1 : 0;
        }
        hits.fetch_add(h, std::memory_order_relaxed);
    });
    return hits.load();
}

bool OurCast(const whbench::RaySet& rays, size_t i, float& t) {
    wh::Vec3 n;
    int32_t tri;
    return whbvh::BvhRayCast(CastBvh(), rays.origins[i], rays.directions[i], t, n, tri);
}

// One side of a case, set up before the timing: each call builds once or casts every ray
// once, and returns what it counted (hits of a cast).
using Round = whbench::Side;

// Runs both sides in turns (whbench::SideBySide) and adds, for casts, each side's share
// of rays that hit.
void SideBySide(benchmark::State& state, size_t items, const Round& ours, const Round& peer) {
    const whbench::SideBySideFigures f = whbench::SideBySide(state, static_cast<double>(items), ours, peer);
    const double total = static_cast<double>(f.rounds) * static_cast<double>(items);
    const char* names[2] = {"ours_hit_share", "peer_hit_share"};
    for (int side = 0; side < 2; ++side)
        if (f.seconds[side] > 0.0 && f.counted[side] != 0)
            state.counters[names[side]] = static_cast<double>(f.counted[side]) / total;
}

// The structure and the builder's buffers, both kept from build to build.
struct OurBuild {
    whbvh::TriangleBvh bvh;
    whbvh::BvhBuildWorkspace workspace;
};

Round BuildOurs(size_t triangles, unsigned threads, std::shared_ptr<void>& keep) {
    const BenchSoup& soup = Soup(triangles);
    auto build = std::make_shared<OurBuild>();
    whbvh::BvhBuildForCasting(build->bvh, soup.Soup(), threads, &build->workspace);
    keep = build;
    return [&soup, threads, b = build.get()] {
        whbvh::BvhBuildForCasting(b->bvh, soup.Soup(), threads, &b->workspace);
        benchmark::DoNotOptimize(b->bvh.wide.nodes.data());
        return size_t{0};
    };
}

Round CastOurs(bool coherent, unsigned threads) {
    const whbench::RaySet& rays = Rays(coherent);
    CastBvh();
    return [&rays, threads] {
        return CastAll(rays.Size(), threads, [&](size_t i, float& t) { return OurCast(rays, i, t); });
    };
}

#if WH_BENCH_EMBREE
struct EmbreeDevice {
    RTCDevice device;
    explicit EmbreeDevice(unsigned threads) : device(rtcNewDevice(("threads=" + std::to_string(threads)).c_str())) {}
    ~EmbreeDevice() { rtcReleaseDevice(device); }
};

RTCScene EmbreeScene(RTCDevice device, const BenchSoup& soup) {
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, soup.floats.data(), 0,
                               3 * sizeof(float), 3 * soup.triangles);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, soup.indices.data(), 0,
                               3 * sizeof(uint32_t), soup.triangles);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    return scene;
}

// The peer's device and scene for the cast benchmarks, built once on every thread. The
// peer takes its thread count from the first live device, so this one is made only
// after the build benchmarks, which each make and release their own.
RTCScene EmbreeCastScene() {
    static EmbreeDevice device(wh::HardwareThreadCount());
    static RTCScene scene = EmbreeScene(device.device, Soup(kCastSceneTriangles));
    return scene;
}

bool EmbreeCast(RTCScene scene, const whbench::RaySet& rays, size_t i, float& t) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    const wh::Vec3& o = rays.origins[i];
    const wh::Vec3& d = rays.directions[i];
    rh.ray.org_x = o.x;
    rh.ray.org_y = o.y;
    rh.ray.org_z = o.z;
    rh.ray.dir_x = d.x;
    rh.ray.dir_y = d.y;
    rh.ray.dir_z = d.z;
    rh.ray.tnear = 1e-6f;
    rh.ray.tfar = 1e30f;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &rh);
    t = rh.ray.tfar;
    return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

// A scene rebuilt in place on a device of its own: one device at a time, as the peer's
// thread limit is process-wide.
struct EmbreeBuild {
    EmbreeDevice device;
    RTCScene scene;
    RTCGeometry geometry;

    EmbreeBuild(const BenchSoup& soup, unsigned threads)
        : device(threads), scene(EmbreeScene(device.device, soup)), geometry(rtcGetGeometry(scene, 0)) {}
    ~EmbreeBuild() { rtcReleaseScene(scene); }
    EmbreeBuild(const EmbreeBuild&) = delete;
    EmbreeBuild& operator=(const EmbreeBuild&) = delete;

    void Rebuild() {
        rtcUpdateGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0);
        rtcCommitGeometry(geometry);
        rtcCommitScene(scene);
    }
};

Round BuildEmbree(size_t triangles, unsigned threads, std::shared_ptr<void>& keep) {
    auto build = std::make_shared<EmbreeBuild>(Soup(triangles), threads);
    keep = build;
    return [b = build.get()] {
        b->Rebuild();
        return size_t{0};
    };
}

Round CastEmbree(bool coherent, unsigned threads) {
    const whbench::RaySet& rays = Rays(coherent);
    RTCScene scene = EmbreeCastScene();
    return [&rays, scene, threads] {
        return CastAll(rays.Size(), threads, [&](size_t i, float& t) { return EmbreeCast(scene, rays, i, t); });
    };
}

// Rays whose hit or distance our cast and the peer's disagree on, of one kind.
struct Agreement {
    const char* kind;
    size_t rays = 0, hitDiff = 0, tDiff = 0;
};

// Both sides must see the same scene: counts the rays whose hit or distance disagrees.
std::vector<Agreement> CheckAgreement() {
    RTCScene scene = EmbreeCastScene();
    std::vector<Agreement> out;
    for (bool coherent : {true, false}) {
        const whbench::RaySet& rays = Rays(coherent);
        std::atomic<size_t> hitDiff{0}, tDiff{0};
        wh::ParallelChunks(rays.Size(), kRayChunk, 0, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) {
                float a, c;
                const bool ha = OurCast(rays, i, a), hc = EmbreeCast(scene, rays, i, c);
                if (ha != hc) hitDiff.fetch_add(1);
                else if (ha && std::fabs(a - c) > 1e-3f * std::fmax(1.0f, a)) tDiff.fetch_add(1);
            }
        });
        out.push_back({coherent ? "coherent" : "incoherent", rays.Size(), hitDiff.load(), tDiff.load()});
        std::printf("agreement on %s rays: %zu of %zu differ in hit or miss, %zu in distance\n", out.back().kind,
                    out.back().hitDiff, out.back().rays, out.back().tDiff);
    }
    return out;
}
#else
// Without the peer our side runs alone.
Round BuildEmbree(size_t, unsigned, std::shared_ptr<void>&) { return {}; }
Round CastEmbree(bool, unsigned) { return {}; }
#endif

struct Case {
    std::string label, name;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const unsigned all = wh::HardwareThreadCount();
    std::vector<Case> cases;
    auto add = [&](const std::string& label, const std::string& name, size_t items, auto sides) {
        for (unsigned threads : {1u, all}) {
            const std::string full = name + "/threads:" + std::to_string(threads);
            benchmark::RegisterBenchmark(full.c_str(), [=](benchmark::State& s) {
                std::shared_ptr<void> keepOurs, keepPeer;
                Round ours, peer;
                sides(threads, ours, peer, keepOurs, keepPeer);
                SideBySide(s, items, ours, peer);
                // The peer's build device goes before the next case makes its own.
                peer = {};
                keepPeer.reset();
            })
                ->UseRealTime()
                ->MinTime(kMinSeconds)
                ->Unit(benchmark::kMillisecond);
            cases.push_back({label + ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads"), full + "/"});
        }
    };
    for (size_t n : {size_t{1000000}, size_t{5000000}}) {
        const std::string m = std::to_string(n / 1000000) + "M";
        add("build " + m + " triangles", "build/" + m, Soup(n).triangles,
            [n](unsigned t, Round& ours, Round& peer, std::shared_ptr<void>& keepOurs, std::shared_ptr<void>& keepPeer) {
                ours = BuildOurs(n, t, keepOurs);
                peer = BuildEmbree(n, t, keepPeer);
            });
    }
    for (bool coherent : {true, false}) {
        const std::string kind = coherent ? "coherent" : "incoherent";
        add("closest hit, " + kind + " rays", "cast/" + kind, Rays(coherent).Size(),
            [coherent](unsigned t, Round& ours, Round& peer, std::shared_ptr<void>&, std::shared_ptr<void>&) {
                ours = CastOurs(coherent, t);
                peer = CastEmbree(coherent, t);
            });
    }

    whbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
#if WH_BENCH_EMBREE
    // After the runs: the peer's cast device would otherwise fix its build thread count.
    std::printf("\n");
    const std::vector<Agreement> agreement = CheckAgreement();
#endif

    auto rate = [&](const std::string& name, const char* side) {
        return reporter.Value(name, std::string(side) + "_per_second");
    };
    std::printf("\nRatios (items per second; %u threads is every hardware thread)\n", all);
    std::printf("%-44s %14s %14s %12s\n", "case", "ours/s", "embree/s", "ours/embree");
    for (const Case& c : cases) {
        const double ours = rate(c.name, "ours"), peer = rate(c.name, "peer");
        if (ours <= 0.0) continue;
        if (peer > 0.0)
            std::printf("%-44s %14.4g %14.4g %12.2f\n", c.label.c_str(), ours, peer, ours / peer);
        else
            std::printf("%-44s %14.4g %14s %12s\n", c.label.c_str(), ours, "-", "-");
    }
    std::printf("\nThread scaling (%u threads / 1 thread)\n", all);
    for (size_t k = 0; k + 1 < cases.size(); k += 2) {
        const double o1 = rate(cases[k].name, "ours"), oa = rate(cases[k + 1].name, "ours");
        const double p1 = rate(cases[k].name, "peer"), pa = rate(cases[k + 1].name, "peer");
        if (o1 <= 0.0 || oa <= 0.0) continue;
        std::printf("%-44s ours %6.2f", cases[k].label.substr(0, cases[k].label.rfind(',')).c_str(), oa / o1);
        if (p1 > 0.0 && pa > 0.0) std::printf("   embree %6.2f", pa / p1);
        std::printf("\n");
    }
    // The table rows: builds on every thread, casts on one and on every thread.
    for (const Case& c : cases) {
        const bool build = c.name.rfind("build/", 0) == 0;
        if (build && c.label.find(", 1 thread") != std::string::npos) continue;
        const double ours = rate(c.name, "ours"), peer = rate(c.name, "peer");
        if (ours <= 0.0 || peer <= 0.0) continue;
        const char* unit = build ? "triangles" : "rays";
        whbench::PrintRow((build ? "BVH " : "") + c.label + ", against Embree 3", whbench::PerSecond(ours, unit),
                          whbench::PerSecond(peer, unit), ours / peer, build ? "at least 1.0x" : "at least 0.7x");
    }
    // Rays the two casts disagree on: a few grazing edges and corners at most, where
    // the two triangle tests round apart; more means the trees differ in what they hold.
    bool agreed = true;
#if WH_BENCH_EMBREE
    for (const Agreement& a : agreement) {
        const size_t differ = a.hitDiff + a.tDiff;
        const bool within = differ * kAgreementRays <= a.rays;
        agreed = agreed && within;
        char ours[64], total[32], share[32];
        std::snprintf(ours, sizeof ours, "%zu rays differ", differ);
        std::snprintf(total, sizeof total, "of %zu rays", a.rays);
        std::snprintf(share, sizeof share, "%.4f%%", 100.0 * static_cast<double>(differ) / static_cast<double>(a.rays));
        whbench::PrintTextRow(std::string("closest hit against Embree 3, ") + a.kind +
                                  " rays: rays whose hit or distance differs",
                              ours, total, share, "at most 1 in " + std::to_string(kAgreementRays));
    }
#endif
    benchmark::Shutdown();
    return agreed ? 0 : 1;
}
