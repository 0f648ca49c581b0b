/*
 * Turns cloud layers into lightning geometry for one moment. FindStormCells samples each layer on
 * a coarse column grid and keeps dense columns as storm cells. ScheduleStrikes derives strike ids,
 * either a fixed set per frame or at most one per time slot, and calls GenerateStrike for each.
 * GenerateStrike picks a cell and an end from hashed random streams, gets its bolt from the
 * process-wide strike cache, and emits segments and flashes scaled by the strike's age. Strikes
 * within one call share channelPoints, so later bolts can snap onto channels already built.
 */
#include "engines/lightning/lightning.h"

#include "common/fork_join.h"
#include "common/vec_math.h"
#include "engines/cloud/cloud_density.h"
#include "engines/lightning/strike_cache.h"
#include "engines/records/vdb_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace owgpu {

namespace {

using wh::kPi;
constexpr int32_t kColumns = 26;  // per axis of a deck box
constexpr int32_t kHeights = 12;  // samples per column
constexpr uint32_t kGolden32 = 0x9E3779B1u;
// Used both to time the leader phase and to place the glowing front.
constexpr float kLeaderSpeed = 200000.0f;  // scene units per second

// Trilinear density of an external grid at a volume-space point; voxel centres sit at
// whole index coordinates.
float GridTrilinear(const olcloud::VdbGrid& grid, const wh::Vec3& p) {
    // An empty or malformed grid reads as background everywhere.
    if (grid.data.empty() || !(grid.voxelSize > 0.0) || grid.dims[0] <= 0 || grid.dims[1] <= 0 || grid.dims[2] <= 0)
        return olcloud::kVdbBackground;
    int32_t base[3];
    float frac[3];
    const float coords[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
        // u is the position in voxel units from the grid's minimum index, so u = 0 sits on the
        // first voxel centre.
        const double u = coords[a] / grid.voxelSize - grid.minIndex[a];
        if (!std::isfinite(u)) return olcloud::kVdbBackground;
        // Far outside, every corner reads the background; clamping keeps the cast defined.
        const double f = std::clamp(std::floor(u), -2.0, static_cast<double>(grid.dims[a]) + 1.0);
        base[a] = static_cast<int32_t>(f);
        frac[a] = static_cast<float>(std::clamp(u - f, 0.0, 1.0));
    }
    float sum = 0.0f;
    // Weights the eight corners by the fractional offsets, skipping lookups whose weight is zero.
    for (int c = 0; c < 8; ++c) {
        const int dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
        const float w = (dx ? frac[0] : 1.0f - frac[0]) * (dy ? frac[1] : 1.0f - frac[1]) *
                        (dz ? frac[2] : 1.0f - frac[2]);
        if (w != 0.0f) sum += w * olcloud::ExternalGridValue(grid, base[0] + dx, base[1] + dy, base[2] + dz);
    }
    return sum;
}

bool ValidBox(const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
    for (size_t a = 0; a < 3; ++a)
        if (!(hi[a] > lo[a]) || !std::isfinite(lo[a]) || !std::isfinite(hi[a])) return false;
    return true;
}

// Scans one layer's columns and appends its cells in column order (y rows, x within).
void ScanLayer(const CloudLayer& layer, int32_t layerIndex, unsigned threads, std::vector<StormCell>* out) {
    if (!ValidBox(layer.boxMin, layer.boxMax)) return;
    const float cx = (layer.boxMax[0] - layer.boxMin[0]) / static_cast<float>(kColumns);
    const float cy = (layer.boxMax[1] - layer.boxMin[1]) / static_cast<float>(kColumns);
    // A quarter of the smaller column size, passed as the procedural sampler's footprint.
    const float footprint = std::min(cx, cy) * 0.25f;
    const float zMin = layer.boxMin[2], zMax = layer.boxMax[2];
    const float dz = (zMax - zMin) / static_cast<float>(kHeights);
    constexpr size_t kCount = static_cast<size_t>(kColumns) * kColumns;
    // Each column writes only its own slot of cells and found, so workers need no locking; the
    // sequential pass after the join keeps output order independent of the thread count.
    std::vector<StormCell> cells(kCount);
    std::vector<unsigned char> found(kCount, 0);

    // Grid lookups are cheap; only the procedural model is worth the threads. Rows of
    // columns are handed out one at a time: columns through cloud cost more than clear
    // ones.
    const unsigned workers = layer.grid != nullptr ? 1u : threads;
    wh::ParallelChunks(kCount, kColumns, workers, [&](size_t begin, size_t end) {
        for (size_t c = begin; c < end; ++c) {
            const int32_t i = static_cast<int32_t>(c % kColumns);
            const int32_t j = static_cast<int32_t>(c / kColumns);
            const float x = layer.boxMin[0] + (static_cast<float>(i) + 0.5f) * cx;
            const float y = layer.boxMin[1] + (static_cast<float>(j) + 0.5f) * cy;
            float sum = 0.0f, lowest = 0.0f, highest = 0.0f;
            bool any = false;
            for (int32_t l = 0; l < kHeights; ++l) {
                const float z = zMin + (static_cast<float>(l) + 0.5f) * dz;
                const float density = layer.grid != nullptr
                                          ? GridTrilinear(*layer.grid, {x, y, z}) * layer.params.density
                                          : olcloud::SampleCloudDensity(x, y, z, layer.params, footprint);
                // Only samples above 0.05 count, and lowest and highest span just those; a column
                // needs a summed density of at least 0.5 to become a cell.
                if (density > 0.05f) {
                    sum += density;
                    lowest = any ? std::min(lowest, z) : z;
                    highest = any ? std::max(highest, z) : z;
                    any = true;
                }
            }
            if (!(sum >= 0.5f)) continue;
            StormCell& cell = cells[c];
            cell.bottom = RowsPoint(layer.toWorldRows, {x, y, lowest});
            cell.top = RowsPoint(layer.toWorldRows, {x, y, highest});
            // Taller cells weigh more: 3000 units of depth, with one sample spacing included,
            // gives g = 2.3 and a weight of 5.29 times the density sum.
            const float g = (cell.top.z - cell.bottom.z + dz) / 1500.0f + 0.3f;
            cell.weight = g * g * sum;
            cell.layer = layerIndex;
            found[c] = 1;
        }
    });
    for (size_t c = 0; c < kCount; ++c)
        if (found[c]) out->push_back(cells[c]);
}

// Roulette over `weights` with pick in [0, sum): the first index at which the rest is
// used up; rounding past the end falls to the last positive weight.
size_t Roulette(const std::vector<float>& weights, float pick) {
    // last holds the latest positive weight, returned when rounding leaves pick above zero after
    // the loop; e.g. weights {1, 2} with pick 2.5 return 1.
    size_t last = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] > 0.0f) last = i;
        pick -= weights[i];
        if (pick <= 0.0f) return i;
    }
    return last;
}

float HorizontalDistance(const wh::Vec3& a, const wh::Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// How likely the camera sees a cell: in view, near, or neither.
float ViewWeight(const StormCell& cell, const Camera& camera, float tanHalfFov) {
    // Orthographic views weigh every cell equally.
    if (camera.ortho != 0) return 1.0f;
    const wh::Vec3 d = wh::Vec3{cell.bottom.x, cell.bottom.y, (cell.bottom.z + cell.top.z) * 0.5f} - camera.origin;
    // Depth is measured along the negated forward vector; cells at a depth of 1 or less keep a
    // small weight of 0.03.
    const float depth = -wh::Dot(d, camera.forward);
    if (!(depth > 1.0f)) return 0.03f;
    // Lateral offset over the half-width of the view at that depth: within 1.05 counts as in view
    // and up to 2.2 as near the edge. The result is halved at 40000 units of depth.
    const float lateral = std::fabs(wh::Dot(d, camera.right)) / (tanHalfFov * depth);
    const float v = lateral < 1.05f ? 1.0f : (lateral < 2.2f ? 0.25f : 0.05f);
    return v / (depth / 40000.0f + 1.0f);
}

struct StrikePath {
    wh::Vec3 start;
    wh::Vec3 end;
    int32_t kind = 0;  // 0 ground, 1 far cloud, 2 near cloud or open air, 3 tall object
    std::vector<wh::Vec3> hits;
};

// Ground point, and perhaps a tall object near it that draws the strike instead.
void ChooseGroundEnd(uint32_t* u, float h, float groundZ, const float* targets, int32_t targetCount,
                     StrikePath* path) {
    const float angle = 2.0f * kPi * LcgDraw(u);
    // The ground point lies 8% to 38% of the height away horizontally.
    const float reach = (LcgDraw(u) * 0.3f + 0.08f) * h;
    path->end = {path->start.x + std::cos(angle) * reach, path->start.y + std::sin(angle) * reach, groundZ};
    path->kind = 0;
    if (targets == nullptr || targetCount <= 0) return;
    // Targets within max(300, h/2) of that point compete, with weight rise squared over (1 +
    // (dist/150)^2); a target 60 high and 150 away weighs 1800.
    const float radius = std::max(300.0f, h * 0.5f);
    std::vector<wh::Vec3> candidates;
    std::vector<float> weights;
    float total = 0.0f;
    for (int32_t t = 0; t < targetCount; ++t) {
        // Targets are packed as consecutive x, y, z triples.
        const wh::Vec3 p{targets[3 * t], targets[3 * t + 1], targets[3 * t + 2]};
        const float dist = HorizontalDistance(p, path->end);
        if (!(dist <= radius)) continue;
        const float rise = p.z - groundZ;
        const float q = dist / 150.0f;
        const float w = rise * rise / (q * q + 1.0f);
        if (!std::isfinite(w)) continue;
        candidates.push_back(p);
        weights.push_back(w);
        total += w;
    }
    // A target is taken with probability total/(total + 3600); a lone target weighing 1800 wins
    // one time in three.
    if (!(total > 0.0f) || !(LcgDraw(u) < total / (total + 3600.0f))) return;
    const size_t chosen = Roulette(weights, LcgDraw(u) * total);
    path->end = candidates[chosen];
    path->kind = 3;
    path->hits.push_back(path->end);
    // Up to two more candidates within 400 of the chosen one join the hits, each later getting an
    // upward streamer.
    for (size_t c = 0; c < candidates.size() && path->hits.size() < 3; ++c)
        if (c != chosen && HorizontalDistance(candidates[c], path->end) <= 400.0f) path->hits.push_back(candidates[c]);
}

// Another storm cell, or open air beside this one.
void ChooseCloudEnd(uint32_t* u, const std::vector<StormCell>& cells, const StormCell& cell, StrikePath* path) {
    std::vector<size_t> candidates;
    std::vector<float> weights;
    float total = 0.0f;
    for (size_t c = 0; c < cells.size(); ++c) {
        const float dist = HorizontalDistance(cells[c].bottom, path->start);
        // Only cells 1500 to 15000 away horizontally compete, weighted by cell weight over 1 +
        // dist/5000.
        if (!(dist >= 1500.0f && dist <= 15000.0f)) continue;
        const float w = cells[c].weight / (dist / 5000.0f + 1.0f);
        candidates.push_back(c);
        weights.push_back(w);
        total += w;
    }
    // With no candidate, or on 40% of draws, the strike ends in open air 1500 to 4000 away. With
    // no candidates that draw is skipped by short-circuit, which shifts the later values of u.
    if (candidates.empty() || LcgDraw(u) >= 0.6f) {
        const float angle = 2.0f * kPi * LcgDraw(u);
        const float reach = LcgDraw(u) * 2500.0f + 1500.0f;
        float cellHeight = cell.top.z - cell.bottom.z;
        if (!(cellHeight > 0.0f)) cellHeight = 1000.0f;
        // End height lies within 20% of the cell depth of the start, using 1000 when that depth is
        // not positive.
        const float z = path->start.z + (2.0f * LcgDraw(u) - 1.0f) * 0.2f * cellHeight;
        path->end = {path->start.x + std::cos(angle) * reach, path->start.y + std::sin(angle) * reach, z};
        path->kind = 2;
        return;
    }
    const StormCell& other = cells[candidates[Roulette(weights, LcgDraw(u) * total)]];
    // Aims at 45% of the way up the other cell.
    path->end = {other.bottom.x, other.bottom.y, other.bottom.z + (other.top.z - other.bottom.z) * 0.45f};
    path->kind = HorizontalDistance(path->end, path->start) <= 5000.0f ? 2 : 1;
}

// Return-stroke brightness t seconds after the leader landed; below 0.01 nothing shows.
float StrokeBrightness(uint32_t id, const RenderSettings& s, float t) {
    // The stroke pattern depends only on id and seed, and every draw happens whatever t is, so
    // each call traces the same curve.
    const uint32_t g = id ^ static_cast<uint32_t>(s.ltSeed);
    const uint32_t r3 = LightningMix(((g >> 2) + 64u * g + 0x7F557D8Au) ^ (g * kGolden32));
    uint32_t q = (r3 ^ (r3 >> 16)) * 0x8789BE59u + 0x4E61D2D2u;
    // Two to five strokes, unless ltStrokes forces 1 to 12.
    const int32_t strokes =
        s.ltStrokes > 0 ? std::min(s.ltStrokes, 12) : 2 + static_cast<int32_t>(std::floor(LcgDraw(&q) * 3.99f));
    // ltStrokeFade is in milliseconds, with a floor of 2 ms.
    const float tau = std::max(s.ltStrokeFade * 0.001f, 0.002f);
    float b = 0.0f;
    float start = 0.0f;
    for (int32_t k = 0; k < strokes; ++k) {
        float amplitude = 1.0f;
        if (k > 0) {
            // Each later stroke starts 35 to 145 ms after the previous one at 0.45 to 0.9
            // amplitude, adding its own exponential decay.
            start += LcgDraw(&q) * 0.11f + 0.035f;
            amplitude = LcgDraw(&q) * 0.45f + 0.45f;
        }
        if (t >= start) b += amplitude * std::exp(-(t - start) / tau);
    }
    // Afterglow lasts until 180 ms after the last stroke starts.
    if (t < start + 0.18f) b += std::max(s.ltAfterglow, 0.0f) * 0.12f;
    return b;
}

}  // namespace

void FindStormCells(const std::vector<CloudLayer>& layers, std::vector<StormCell>* out, unsigned threads) {
    out->clear();
    const unsigned workers = wh::ResolveThreadCount(threads);
    for (size_t l = 0; l < layers.size(); ++l) ScanLayer(layers[l], static_cast<int32_t>(l), workers, out);
}

float StormSignature(const std::vector<StormCell>& cells) {
    // Folds the cell count and every seventh cell's weight and base position into a value, reduced
    // by fmod, that feeds key.sceneSignature.
    double a = static_cast<double>(cells.size());
    for (size_t i = 0; i < cells.size(); i += 7)
        a = a * 1.000123 + cells[i].weight + cells[i].bottom.x * 0.001 + cells[i].bottom.y * 0.0001;
    return static_cast<float>(std::fmod(a, 10000000.0));
}

void GenerateStrike(uint32_t id, const RenderSettings& settings, const std::vector<StormCell>& cells,
                    float signature, const Camera& camera, float age, StrikeOutput* out, const float* targets,
                    int32_t targetCount, std::vector<wh::Vec3>* channelPoints) {
    if (cells.empty()) return;
    const uint32_t seed = static_cast<uint32_t>(settings.ltSeed);
    // Hashes id and seed into the stream for cell, start and end choices; bolt shape and segment
    // roughness use separate hashes of id.
    const uint32_t r = LightningMix(((id >> 2) + 64u * id + seed * kGolden32 + 0x7F4A7C26u) ^ (id * kGolden32));

    // 1. Pick the cell, favouring those the camera sees.
    std::vector<float> weights(cells.size());
    const float tanHalfFov = std::tan(camera.fov * 0.5f);
    float sum = 0.0f;
    for (size_t c = 0; c < cells.size(); ++c) {
        weights[c] = cells[c].weight * ViewWeight(cells[c], camera, tanHalfFov);
        sum += weights[c];
    }
    // Nothing is drawn when every cell weighs zero.
    if (!(sum > 0.0f)) return;
    uint32_t u = (r ^ (r >> 16)) * 0x8789BE59u + 0x4E61D2D2u;
    const size_t ci = Roulette(weights, LcgDraw(&u) * sum);
    const StormCell& cell = cells[ci];

    // 2. Start inside the cell's base, spread by the distance to its neighbour.
    float span = 1500.0f;
    if (cells.size() > 1) {
        // The next cell in list order, or the previous one for the last cell, serves as the
        // neighbour; a Manhattan distance up to 4000 replaces the 1500 default.
        const StormCell& next = cells[ci + 1 < cells.size() ? ci + 1 : ci - 1];
        const float s = std::fabs(next.bottom.x - cell.bottom.x) + std::fabs(next.bottom.y - cell.bottom.y);
        if (s > 0.0f && s <= 4000.0f) span = s;
    }
    StrikePath path;
    // The start is offset up to 40% of span on each horizontal axis.
    const float sx = (2.0f * LcgDraw(&u) - 1.0f) * span * 0.4f;
    const float sy = (2.0f * LcgDraw(&u) - 1.0f) * span * 0.4f;
    // Starts 35% of the way up the cell, with a negative depth treated as zero.
    path.start = {cell.bottom.x + sx, cell.bottom.y + sy,
                  cell.bottom.z + std::max(cell.top.z - cell.bottom.z, 0.0f) * 0.35f};
    const float groundZ = settings.ltGroundZ;
    const float h = path.start.z - groundZ;

    // 3. Where it goes.
    if (LcgDraw(&u) < settings.ltGroundRatio && h > 150.0f) {
        ChooseGroundEnd(&u, h, groundZ, targets, targetCount, &path);
    } else {
        ChooseCloudEnd(&u, cells, cell, &path);
    }
    // Ground bolts measure their drop, others the straight line.
    const float length = path.kind == 0 ? h : wh::Length(path.end - path.start);

    // 4. The bolt itself: built once per key, then reused while the strike animates.
    StrikeKey key;
    key.id = id;
    key.seed = settings.ltSeed;
    key.branchFactor = (1.0f - settings.ltBranches) * 2.6f + 1.2f;
    key.groundRatio = settings.ltGroundRatio;
    key.groundZ = groundZ;
    key.sceneSignature = signature;
    const std::shared_ptr<const Bolt> shared = ProcessStrikeCache().FindOrBuild(key, [&](Bolt* bolt) {
        // Base width grows by 0.0006 per unit of length on top of 1.5, so 5000 gives 4.5.
        const uint32_t m = LightningMix(((id >> 2) + 0x7F4A89A0u + seed + 64u * id) ^ (id * kGolden32));
        uint32_t r2 = (m ^ (m >> 16)) * 0x824E127Du + 0xEB557B7Fu;
        BuildBolt(&r2, path.start, path.kind == 0, groundZ, path.end, settings.ltBranches, length * 0.0006f + 1.5f,
                  bolt, channelPoints, path.hits);
    });
    const Bolt& bolt = *shared;
    if (bolt.nodes.empty()) return;

    // Channel points are added after BuildBolt, so a bolt never snaps to itself; only channels of
    // two or more nodes are shared.
    if (bolt.mainChannel.size() >= 2 && channelPoints != nullptr)
        for (int32_t n : bolt.mainChannel) channelPoints->push_back(bolt.nodes[static_cast<size_t>(n)].position);
    // A 4000-unit bolt takes 0.02 s to creep down.
    const float leaderTime = bolt.length / kLeaderSpeed;

    // 5. Timing: the leader creeping down, then the return strokes and their afterglow.
    const bool timed = age >= 0.0f;
    const bool leaderPhase = timed && age < leaderTime;
    const float front = leaderPhase ? age * kLeaderSpeed : 0.0f;
    float b = 1.0f;
    if (timed && !leaderPhase) {
        b = StrokeBrightness(id, settings, age - leaderTime);
        // Once the strokes fade below 0.01, the strike emits nothing, not even flashes, and is not
        // counted.
        if (b < 0.01f) return;
    }

    // 6. Glowing segments.
    const uint32_t ms = LightningMix(((id >> 2) + 64u * id + 0x7F4A81FBu) ^ (id * kGolden32));
    uint32_t segmentRng = (ms ^ (ms >> 16)) * 0x824E127Du + 0xEB557B7Fu;
    const float radiusScale = std::max(settings.ltThickness, 0.01f);
    const float jag = std::max(settings.ltJagged, 0.0f) * 0.22f;
    // Streamers start rising 2 ms before the leader lands, climbing at 100000 units per second.
    const float streamerStart = leaderTime - 0.002f;
    std::vector<wh::Vec3> points;
    for (size_t i = 1; i < bolt.nodes.size(); ++i) {
        const BoltNode& node = bolt.nodes[i];
        // Skips streamer bases; node 0 is skipped by the loop start.
        if (node.parent < 0) continue;
        const float f = node.brightness;
        float shown;
        if (node.kind == kStreamerNode) {
            if (timed) {
                if (age < streamerStart || (age - streamerStart) * 100000.0f < node.distance) continue;
                shown = leaderPhase ? 0.6f * f : b * f;
            } else {
                shown = b * f;
            }
        } else if (leaderPhase) {
            if (front < node.distance) continue;
            // Only nodes the front has passed glow: 0.8 at the front, easing over 120 units
            // towards 0.1.
            shown = std::exp(-(front - node.distance) / 120.0f) * 0.7f + 0.1f;
        } else {
            // After landing, nodes dimmer than 0.12, mostly faded branch tips, are dropped.
            if (f < 0.12f) continue;
            shown = b * f;
            // The main channel lights up as the return stroke climbs it.
            if (timed && f > 0.9f && (age - leaderTime) * 100000000.0f < bolt.length - node.distance) shown = 0.15f;
        }
        // Nodes of 0.9 or more always draw; dimmer ones stop once the output holds
        // kDimSegmentLimit segments, counted across all strikes of the call.
        if (!(f >= 0.9f || out->segments.size() < kDimSegmentLimit)) continue;
        MidpointDisplace(&segmentRng, bolt.nodes[static_cast<size_t>(node.parent)].position, node.position,
                         f > 0.9f ? 2 : 1, jag, &points);
        for (size_t k = 0; k + 1 < points.size(); ++k)
            out->segments.push_back({points[k], points[k + 1], radiusScale * node.width, shown});
    }

    // 7. Flashes inside the cloud once the channel is lit.
    if (!leaderPhase) {
        const float cloudLight = std::max(settings.ltCloudLight, 0.0f);
        const size_t n = bolt.mainChannel.size();
        if (n > 0) {
            // Twelve flashes spaced evenly along the main channel share cloudLight * b; with 30
            // nodes, k = 0 picks index 1.
            for (int k = 0; k < 12; ++k) {
                const float share = (static_cast<float>(k) + 0.5f) / 12.0f;
                const size_t at = static_cast<size_t>(std::floor(share * static_cast<float>(n)));
                const int32_t node = bolt.mainChannel[std::min(at, n - 1)];
                out->flashes.push_back({bolt.nodes[static_cast<size_t>(node)].position, cloudLight * b / 12.0f});
            }
        }
        // Every 61st node at brightness 0.9 or less adds a smaller flash scaled by its own
        // brightness.
        for (size_t i = 0; i < bolt.nodes.size(); i += 61) {
            const BoltNode& node = bolt.nodes[i];
            if (node.brightness <= 0.9f)
                out->flashes.push_back({node.position, cloudLight * node.brightness * b / 24.0f});
        }
    }
    ++out->strikeCount;
}

// Seconds per slot, with ltPerMinute floored at 0.01; 6 per minute gives 10 s.
double StormPeriod(const RenderSettings& settings) { return 60.0 / std::max(settings.ltPerMinute, 0.01f); }

bool StormSlotStart(const RenderSettings& settings, int64_t slot, double* startSeconds) {
    if (slot < 0) return false;
    const uint32_t k = static_cast<uint32_t>(slot + 1);
    const uint32_t seed = static_cast<uint32_t>(settings.ltSeed);
    uint32_t h = LightningMix((k * kGolden32) ^ (k / 4u + seed + 64u * k + 2135588772u));
    h ^= h >> 16;
    h = 1315033810u - h * 2021015975u;
    // Slots whose hash falls below 0.15 stay quiet; the others start 10% to 85% of the way into
    // their period.
    if (wh::Unit01(h) < 0.15f) return false;
    *startSeconds = (static_cast<double>(wh::Unit01(LcgNext(h))) * 0.75 + static_cast<double>(slot) + 0.1) *
                    StormPeriod(settings);
    return true;
}

void ScheduleStrikes(const RenderSettings& settings, const std::vector<CloudLayer>& layers, const Camera& camera,
                     float timeSeconds, StrikeOutput* out, const float* targets, int32_t targetCount) {
    out->segments.clear();
    out->flashes.clear();
    out->brightness = 0.0f;
    out->strikeCount = 0;
    // Disabled or degenerate input leaves the output cleared.
    if (settings.ltOn == 0 || layers.empty() || !(settings.ltIntensity > 0.0f) || !std::isfinite(timeSeconds)) return;

    std::vector<StormCell> cells;
    // Cells are rescanned on every call.
    FindStormCells(layers, &cells);
    const float signature = StormSignature(cells);
    std::vector<wh::Vec3> channelPoints;

    if (settings.ltMode == 1) {
        // A fixed number of strikes in every frame, each shown whole.
        const double frame = std::floor(static_cast<double>(timeSeconds) * 30.0 + 0.5);
        const uint32_t fn = static_cast<uint32_t>(static_cast<int64_t>(std::clamp(frame, -2147483648.0, 2147483647.0)));
        const int32_t n = std::clamp(settings.ltPerFrame, 1, 12);
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t h = LightningMix(((fn + 1u) / 4u + 64u * fn + static_cast<uint32_t>(i) + 2135588026u) ^
                                            ((fn + 1u) * kGolden32));
            GenerateStrike(h ^ (h >> 16), settings, cells, signature, camera, -1.0f, out, targets, targetCount,
                           &channelPoints);
        }
    } else {
        // A storm over time: one possible strike per period, some periods quiet.
        const double period = StormPeriod(settings);
        // Current slot index; the loop also tries the two before it, whose strikes may still be
        // within their 2 s of age. Slots below 0 are rejected by StormSlotStart.
        const int64_t d = static_cast<int64_t>(std::clamp(std::floor(timeSeconds / period), -4.0, 2147483647.0));
        const double slowMo = std::max(settings.ltSlowMo, 1.0f);
        for (int64_t s = d - 2; s <= d; ++s) {
            double startTime = 0.0;
            if (!StormSlotStart(settings, s, &startTime)) continue;
            // ltSlowMo, at least 1, stretches time; strikes show for ages 0 to 2.
            const double age = (static_cast<double>(timeSeconds) - startTime) / slowMo;
            if (age >= 0.0 && age <= 2.0)
                GenerateStrike(static_cast<uint32_t>(s + 1), settings, cells, signature, camera,
                               static_cast<float>(age), out, targets, targetCount, &channelPoints);
            // Checked after each slot, so a strike that crosses the limit is kept whole.
            if (out->segments.size() > kStormSegmentLimit) break;
        }
    }
    // Intensity applies only when something was emitted.
    out->brightness = (!out->segments.empty() || !out->flashes.empty()) ? settings.ltIntensity : 0.0f;
}

}  // namespace owgpu
