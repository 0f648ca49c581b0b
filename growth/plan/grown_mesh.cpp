#include "growth/plan/grown_mesh.h"

#include "common/fork_join.h"
#include "growth/generator/brush.h"
#include "growth/plan/growth_planner.h"
#include "growth/generator/plant_generator.h"
#include "growth/generator/point_views.h"
#include "growth/generator/vine_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>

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
    if (brush == nullptr || !(plant.birth <= year)) return;
    const float age = year - plant.birth;
    if (!(age > 0.0f)) return;
    const float growth = PlantGrowthAt(age, plant.growthTime);
    if (!(growth >= kMinPlantGrowth)) return;
    const float position[3] = {plant.position.x, plant.position.y, plant.position.z};
    const float normal[3] = {plant.normal.x, plant.normal.y, plant.normal.z};
    BuildPlant(*brush, position, normal, plant.seed, unitsPerMetre, growth * plant.scale, mesh);
}

void GrowItem(const GrowthPlan& plan, size_t item, float year, float unitsPerMetre, PlantMesh& mesh) {
    if (item < plan.plants.size()) {
        GrowPlantToYear(plan.plants[item], year, unitsPerMetre, mesh);
    } else {
        GrowVineToYear(plan.vines[item - plan.plants.size()], year, unitsPerMetre, mesh);
    }
}

// Triangles an item adds at most (give or take a rare plant above its brush's mean),
// so that a mesh is reserved once instead of growing by doubling, which copies it and
// touches its memory again. Reserved room that is never written costs no memory.
size_t TriangleBound(const GrowthPlan& plan, size_t item, float year, float unitsPerMetre,
                     const std::vector<float>& perPlant) {
    if (item < plan.plants.size()) {
        const PlannedPlant& p = plan.plants[item];
        if (BrushAt(p.brush) == nullptr || !(p.birth <= year) || !(year - p.birth > 0.0f) ||
            !(PlantGrowthAt(year - p.birth, p.growthTime) >= kMinPlantGrowth))
            return 0;
        return static_cast<size_t>(perPlant[static_cast<size_t>(p.brush)] * 1.1f) + 8;
    }
    const PlannedVine& v = plan.vines[item - plan.plants.size()];
    const Brush* brush = BrushAt(v.brush);
    if (brush == nullptr || !(v.birth <= year) || v.path.size() < 2) return 0;
    const float grown = (year - v.birth) * v.growthRate * unitsPerMetre;
    size_t segments = 0;
    float walked = 0.0f;
    for (size_t i = 1; i < v.path.size() && grown > walked; ++i) {
        walked += Length(PointPosition(v.path[i]) - PointPosition(v.path[i - 1]));
        ++segments;
    }
    // Per segment a tube and at least one leaf, plus the leaves per metre along it
    // (with room for the segment lengthening where it is lifted off a bend).
    const float metres = std::min(grown, walked) / unitsPerMetre;
    const float leaves = std::max(brush->density, 0.0f) * metres;
    if (!std::isfinite(leaves) || leaves > 1e9f) return 0;
    return segments * (2 * static_cast<size_t>(std::max(3, brush->sides)) + 4) + 2 * static_cast<size_t>(1.1f * leaves);
}

void ReserveMore(PlantMesh& mesh, size_t triangles) {
    mesh.positions.reserve(mesh.positions.size() + triangles * 9);
    mesh.colours.reserve(mesh.colours.size() + triangles * 3);
    mesh.parts.reserve(mesh.parts.size() + triangles);
}

// A reservation from bounds only saves copies: when it cannot be had, the mesh grows
// as it goes, and only the triangles themselves can run out of memory.
void TryReserveMore(PlantMesh& mesh, size_t triangles) {
    try {
        ReserveMore(mesh, triangles);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
}

// Mean triangles of one plant of each built-in brush.
std::vector<float> TrianglesPerBrush() {
    std::vector<float> perPlant(BuiltInBrushes().size());
    for (size_t b = 0; b < perPlant.size(); ++b) perPlant[b] = TrianglesPerPlant(static_cast<int32_t>(b));
    return perPlant;
}

template <class T>
void AppendAll(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

float PlantGrowthAt(float age, float growthTime) {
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
    const float grown = (year - vine.birth) * vine.growthRate * unitsPerMetre;

    std::vector<StrokePoint> cut;
    cut.reserve(vine.path.size());
    cut.push_back(vine.path.front());
    float walked = 0.0f;
    for (size_t i = 1; i < vine.path.size(); ++i) {
        if (grown <= walked) break;
        const Vec3 from = PointPosition(vine.path[i - 1]);
        const Vec3 to = PointPosition(vine.path[i]);
        const float segment = Length(to - from);
        StrokePoint point = vine.path[i];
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
    if (cut.size() >= 2) BuildVineWithWind(*brush, cut, vine.seed, unitsPerMetre, vine.scale, 1.0f, mesh);
}

void BuildGrownMeshWorker(const GrowthPlan& plan, float year, float unitsPerMetre, std::atomic<size_t>& nextChunk,
                          std::vector<PlantMesh>& chunks, const std::vector<float>& trianglesPerBrush) {
    const uint64_t items = plan.plants.size() + plan.vines.size();
    const uint64_t count = chunks.size();
    for (;;) {
        const size_t j = nextChunk.fetch_add(1, std::memory_order_relaxed);
        if (j >= count) return;
        const auto begin = static_cast<size_t>(items * j / count);
        const auto end = static_cast<size_t>(items * (j + 1) / count);
        size_t bound = 0;
        for (size_t item = begin; item < end; ++item)
            bound += TriangleBound(plan, item, year, unitsPerMetre, trianglesPerBrush);
        TryReserveMore(chunks[j], bound);
        for (size_t item = begin; item < end; ++item) GrowItem(plan, item, year, unitsPerMetre, chunks[j]);
    }
}

void BuildGrownMesh(const GrowthPlan& plan, float year, float unitsPerMetre, PlantMesh& mesh, unsigned threads) {
    // The brush table and the per-brush sizes are made here, before any worker reads them.
    const std::vector<float> perBrush = TrianglesPerBrush();
    const size_t items = plan.plants.size() + plan.vines.size();
    const size_t chunkCount = GrownMeshChunkCount(items, threads);
    if (chunkCount == 1) {
        size_t bound = 0;
        for (size_t item = 0; item < items; ++item) bound += TriangleBound(plan, item, year, unitsPerMetre, perBrush);
        TryReserveMore(mesh, bound);
        for (size_t item = 0; item < items; ++item) GrowItem(plan, item, year, unitsPerMetre, mesh);
        return;
    }

    std::vector<PlantMesh> chunks(chunkCount);
    std::atomic<size_t> nextChunk{0};
    RunWorkers(ResolveThreadCount(threads),
               [&](unsigned) { BuildGrownMeshWorker(plan, year, unitsPerMetre, nextChunk, chunks, perBrush); });

    size_t triangles = 0;
    for (const PlantMesh& c : chunks) triangles += c.TriangleCount();
    ReserveMore(mesh, triangles);
    for (PlantMesh& c : chunks) {
        AppendAll(mesh.positions, c.positions);
        AppendAll(mesh.colours, c.colours);
        AppendAll(mesh.parts, c.parts);
        c = PlantMesh{};  // give each chunk's memory back as soon as it is copied
    }
}

}  // namespace wh
