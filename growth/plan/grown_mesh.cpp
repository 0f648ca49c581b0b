#include "growth/plan/grown_mesh.h"

#include "common/fork_join.h"
#include "growth/generator/brush.h"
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

// The scale a plant is built at in `year`; false when it adds nothing yet.
bool PlantScaleAt(const PlannedPlant& plant, float year, float& scale) {
    if (BrushAt(plant.brush) == nullptr || !(plant.birth <= year)) return false;
    const float age = year - plant.birth;
    if (!(age > 0.0f)) return false;
    const float growth = PlantGrowthAt(age, plant.growthTime);
    if (!(growth >= kMinPlantGrowth)) return false;
    scale = growth * plant.scale;
    return true;
}

void GrowPlantToYear(const PlannedPlant& plant, float year, float unitsPerMetre, PlantMesh& mesh) {
    float scale;
    if (!PlantScaleAt(plant, year, scale)) return;
    const float position[3] = {plant.position.x, plant.position.y, plant.position.z};
    const float normal[3] = {plant.normal.x, plant.normal.y, plant.normal.z};
    BuildPlant(*BrushAt(plant.brush), position, normal, plant.seed, unitsPerMetre, scale, mesh);
}

// The vine's path cut at the length grown by `year`; false when it adds nothing.
bool CutVinePath(const PlannedVine& vine, float year, float unitsPerMetre, std::vector<StrokePoint>& cut) {
    cut.clear();
    if (BrushAt(vine.brush) == nullptr || !(vine.birth <= year) || vine.path.size() < 2) return false;
    const float grown = (year - vine.birth) * vine.growthRate * unitsPerMetre;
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
    return cut.size() >= 2;
}

void GrowItem(const GrowthPlan& plan, size_t item, float year, float unitsPerMetre, PlantMesh& mesh) {
    if (item < plan.plants.size()) {
        GrowPlantToYear(plan.plants[item], year, unitsPerMetre, mesh);
    } else {
        GrowVineToYear(plan.vines[item - plan.plants.size()], year, unitsPerMetre, mesh);
    }
}

void ResizeMesh(PlantMesh& mesh, size_t triangles) {
    mesh.positions.resize(9 * triangles);
    mesh.colours.resize(3 * triangles);
    mesh.parts.resize(triangles);
}

// Copies every triangle of `from` into `to` from triangle `at` on.
void CopyInto(const PlantMesh& from, PlantMesh& to, size_t at) {
    std::copy(from.positions.begin(), from.positions.end(), to.positions.begin() + static_cast<ptrdiff_t>(9 * at));
    std::copy(from.colours.begin(), from.colours.end(), to.colours.begin() + static_cast<ptrdiff_t>(3 * at));
    std::copy(from.parts.begin(), from.parts.end(), to.parts.begin() + static_cast<ptrdiff_t>(at));
}

void ClearMesh(PlantMesh& mesh) {
    mesh.positions.clear();
    mesh.colours.clear();
    mesh.parts.clear();
}

// Appends the items in order on this thread, the mesh reserved once.
void GrowInOrder(const GrowthPlan& plan, float year, float unitsPerMetre, size_t triangles, PlantMesh& mesh) {
    try {
        mesh.positions.reserve(mesh.positions.size() + 9 * triangles);
        mesh.colours.reserve(mesh.colours.size() + 3 * triangles);
        mesh.parts.reserve(mesh.parts.size() + triangles);
    } catch (const std::bad_alloc&) {
        // The reservation only saves copies: the mesh grows as it goes instead.
    } catch (const std::length_error&) {
    }
    const size_t items = plan.plants.size() + plan.vines.size();
    for (size_t item = 0; item < items; ++item) GrowItem(plan, item, year, unitsPerMetre, mesh);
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
    std::vector<StrokePoint> cut;
    if (!CutVinePath(vine, year, unitsPerMetre, cut)) return;
    BuildVineWithWind(*BrushAt(vine.brush), cut, vine.seed, unitsPerMetre, vine.scale, 1.0f, mesh);
}

size_t GrownItemTriangleCount(const GrowthPlan& plan, size_t item, float year, float unitsPerMetre) {
    if (item < plan.plants.size()) {
        const PlannedPlant& plant = plan.plants[item];
        float scale;
        return PlantScaleAt(plant, year, scale) ? PlantTriangleCount(*BrushAt(plant.brush), scale) : 0;
    }
    const PlannedVine& vine = plan.vines[item - plan.plants.size()];
    std::vector<StrokePoint> cut;
    if (!CutVinePath(vine, year, unitsPerMetre, cut)) return 0;
    return VineTriangleCount(*BrushAt(vine.brush), cut, unitsPerMetre, vine.scale, 1.0f);
}

bool BuildGrownMeshWorker(const GrowthPlan& plan, float year, float unitsPerMetre, std::atomic<size_t>& nextChunk,
                          const std::vector<size_t>& itemStart, const std::vector<size_t>& slot, PlantMesh& mesh) {
    PlantMesh item;  // one item at a time, then copied into its slice
    for (;;) {
        const size_t j = nextChunk.fetch_add(1, std::memory_order_relaxed);
        if (j + 1 >= itemStart.size()) return true;
        for (size_t i = itemStart[j]; i < itemStart[j + 1]; ++i) {
            ClearMesh(item);
            GrowItem(plan, i, year, unitsPerMetre, item);
            if (item.TriangleCount() != slot[i + 1] - slot[i]) {
                nextChunk.store(itemStart.size());  // no worker needs to go on
                return false;
            }
            CopyInto(item, mesh, slot[i]);
        }
    }
}

void BuildGrownMesh(const GrowthPlan& plan, float year, float unitsPerMetre, PlantMesh& mesh, unsigned threads) {
    BuiltInBrushes();  // made here, before any worker reads the table
    const size_t items = plan.plants.size() + plan.vines.size();
    const size_t chunkCount = GrownMeshChunkCount(items, threads);
    const unsigned T = chunkCount == 1 ? 1 : ResolveThreadCount(threads);

    // slot[i]: the first triangle of item i; slot[items]: all of them, after the mesh's own.
    std::vector<size_t> slot(items + 1, 0);
    slot[0] = mesh.TriangleCount();
    ParallelChunks(items, 4096, T, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) slot[i + 1] = GrownItemTriangleCount(plan, i, year, unitsPerMetre);
    });
    for (size_t i = 0; i < items; ++i) slot[i + 1] += slot[i];
    if (chunkCount == 1) {
        GrowInOrder(plan, year, unitsPerMetre, slot[items] - slot[0], mesh);
        return;
    }

    // Chunks of about equal triangle counts (a chunk holds whole items).
    std::vector<size_t> itemStart(chunkCount + 1, items);
    const size_t total = slot[items] - slot[0];
    for (size_t j = 0; j < chunkCount; ++j) {
        const size_t target = slot[0] + static_cast<size_t>(static_cast<double>(total) * static_cast<double>(j) /
                                                            static_cast<double>(chunkCount));
        itemStart[j] = static_cast<size_t>(std::lower_bound(slot.begin(), slot.end() - 1, target) - slot.begin());
    }
    itemStart[0] = 0;

    const size_t before = slot[0];
    ResizeMesh(mesh, slot[items]);
    std::atomic<size_t> nextChunk{0};
    std::atomic<bool> counted{true};
    RunWorkers(T, [&](unsigned) {
        if (!BuildGrownMeshWorker(plan, year, unitsPerMetre, nextChunk, itemStart, slot, mesh))
            counted.store(false, std::memory_order_relaxed);
    });
    if (!counted.load()) {
        // An item built another number of triangles than counted (a brush or a scale
        // at the edge of what the count foresees): build everything in order instead.
        ResizeMesh(mesh, before);
        GrowInOrder(plan, year, unitsPerMetre, slot[items] - before, mesh);
    }
}

}  // namespace wh
