/*
 * Builds the mesh of a growth plan as it stands at a given year: each plant or vine born by then
 * is generated, with a plant's size or a vine's length grown according to its age. Items are
 * numbered plants first, then vines. Small plans, or a single thread, build straight into the
 * caller's mesh. Larger plans are cut into contiguous ranges of items, one range per chunk.
 * Workers claim chunk indices from a shared atomic counter and fill separate meshes, which are
 * then appended in chunk order so the triangles come out in item order. BuiltInBrushes must run
 * before any worker starts.
 */
#include "growth/grown_mesh.h"

#include "common/fork_join.h"
#include "growth/brush.h"
#include "growth/plant_generator.h"
#include "growth/point_views.h"
#include "growth/vine_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace wh {
namespace {

// A brush index from a plan may come from anywhere (an older table, a damaged plan):
// only rows of the table are built.
const Brush* BrushAt(int32_t index) {
    const std::vector<Brush>& brushes = BuiltInBrushes();
    return index >= 0 && static_cast<size_t>(index) < brushes.size() ? &brushes[static_cast<size_t>(index)] : nullptr;
}

void GrowPlantToYear(const PlannedPlant& plant, float year, float unitsPerMetre, PlantMesh& mesh) {
    const Brush* brush = BrushAt(plant.brush);
    // Written as a negated comparison so that a NaN birth or year also builds nothing.
    if (brush == nullptr || !(plant.birth <= year)) return;
    const float age = year - plant.birth;
    if (!(age > 0.0f)) return;
    // growth rises toward 1; plants below kMinPlantGrowth add nothing, and the rest are scaled by
    // it.
    const float growth = PlantGrowthAt(age, plant.growthTime);
    if (!(growth >= kMinPlantGrowth)) return;
    const float position[3] = {plant.position.x, plant.position.y, plant.position.z};
    const float normal[3] = {plant.normal.x, plant.normal.y, plant.normal.z};
    BuildPlant(*brush, position, normal, plant.seed, unitsPerMetre, growth * plant.scale, mesh);
}

// item must be below plants.size() + vines.size().
void GrowItem(const GrowthPlan& plan, size_t item, float year, float unitsPerMetre, PlantMesh& mesh) {
    if (item < plan.plants.size()) {
        GrowPlantToYear(plan.plants[item], year, unitsPerMetre, mesh);
    } else {
        GrowVineToYear(plan.vines[item - plan.plants.size()], year, unitsPerMetre, mesh);
    }
}

template <class T>
void AppendAll(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

float PlantGrowthAt(float age, float growthTime) {
    // growthTime is floored at 0.01 to avoid dividing by zero. An age of 2 with growthTime 1 gives
    // 1 - e^-2 ≈ 0.86.
    return 1.0f - std::exp(-age / std::max(growthTime, 0.01f));
}

size_t GrownMeshChunkCount(size_t items, unsigned threads) {
    const unsigned t = ResolveThreadCount(threads);
    if (items < kGrownMeshParallelFrom || t == 1) return 1;
    return size_t{kGrownChunksPerThread} * t;
}

void GrowVineToYear(const PlannedVine& vine, float year, float unitsPerMetre, PlantMesh& mesh) {
    const Brush* brush = BrushAt(vine.brush);
    if (brush == nullptr || !(vine.birth <= year) || vine.path.size() < 2) return;
    // Elapsed years times growthRate, then times unitsPerMetre, gives the grown length in scene
    // units.
    const float grown = (year - vine.birth) * vine.growthRate * unitsPerMetre;

    std::vector<StrokePoint> cut;
    cut.reserve(vine.path.size());
    cut.push_back(vine.path.front());
    float walked = 0.0f;
    for (size_t i = 1; i < vine.path.size(); ++i) {
        // Segments of 2, 2 and 2 units with grown 3 keep points 0 and 1, then a tip halfway along
        // the second segment, and stop at the third.
        if (grown <= walked) break;
        const Vec3 from = PointPosition(vine.path[i - 1]);
        const Vec3 to = PointPosition(vine.path[i]);
        const float segment = Length(to - from);
        StrokePoint point = vine.path[i];
        // A zero-length segment keeps its end point; the tip keeps path[i]'s normal.
        if (grown < walked + segment && segment > 0.0f) {
            // The tip lies inside this segment: between its own two ends.
            const Vec3 tip = from + (to - from) * ((grown - walked) / segment);
            point.position[0] = tip.x;
            point.position[1] = tip.y;
            point.position[2] = tip.z;
        }
        cut.push_back(point);
        walked += segment;
    }
    // At the birth year grown is 0, cut holds one point, and nothing is built.
    if (cut.size() >= 2) BuildVineWithWind(*brush, cut, vine.seed, unitsPerMetre, vine.scale, 1.0f, mesh);
}

void BuildGrownMeshWorker(const GrowthPlan& plan, float year, float unitsPerMetre, std::atomic<size_t>& nextChunk,
                          std::vector<PlantMesh>& chunks) {
    // 64-bit so that items * (j + 1) cannot overflow. For example, 10 items in 4 chunks split as
    // 0–2, 2–5, 5–7 and 7–10.
    const uint64_t items = plan.plants.size() + plan.vines.size();
    const uint64_t count = chunks.size();
    for (;;) {
        // fetch_add hands each chunk index to exactly one worker, so no two workers write the same
        // chunk.
        const size_t j = nextChunk.fetch_add(1, std::memory_order_relaxed);
        if (j >= count) return;
        const auto begin = static_cast<size_t>(items * j / count);
        const auto end = static_cast<size_t>(items * (j + 1) / count);
        for (size_t item = begin; item < end; ++item) GrowItem(plan, item, year, unitsPerMetre, chunks[j]);
    }
}

void BuildGrownMesh(const GrowthPlan& plan, float year, float unitsPerMetre, PlantMesh& mesh, unsigned threads) {
    BuiltInBrushes();  // the table is built here, before any worker reads it
    const size_t items = plan.plants.size() + plan.vines.size();
    const size_t chunkCount = GrownMeshChunkCount(items, threads);
    if (chunkCount == 1) {
        for (size_t item = 0; item < items; ++item) GrowItem(plan, item, year, unitsPerMetre, mesh);
        return;
    }

    std::vector<PlantMesh> chunks(chunkCount);
    std::atomic<size_t> nextChunk{0};
    RunWorkers(ResolveThreadCount(threads),
               [&](unsigned) { BuildGrownMeshWorker(plan, year, unitsPerMetre, nextChunk, chunks); });

    size_t triangles = 0;
    for (const PlantMesh& c : chunks) triangles += c.TriangleCount();
    // Reserving the totals once avoids repeated reallocation while the chunks are appended.
    mesh.positions.reserve(mesh.positions.size() + triangles * 9);
    mesh.colours.reserve(mesh.colours.size() + triangles * 3);
    mesh.parts.reserve(mesh.parts.size() + triangles);
    for (PlantMesh& c : chunks) {
        AppendAll(mesh.positions, c.positions);
        AppendAll(mesh.colours, c.colours);
        AppendAll(mesh.parts, c.parts);
        c = PlantMesh{};  // give each chunk's memory back as soon as it is copied
    }
}

}  // namespace wh
