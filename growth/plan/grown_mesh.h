// The plan as grown at a year: every planned plant scaled along its growth curve and
// every ivy vine extended along its path, in one PlantMesh. Large plans are built on
// worker threads: each item's triangles are counted first, so every item is written
// straight into its own slice of the output; the result depends only on the plan, the
// year and the units, never on the thread count.
#pragma once

#include "growth/plan/growth_plan.h"
#include "growth/generator/plant_mesh.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace wh {

// Plans with fewer items (plants plus vines) are built on the calling thread.
inline constexpr size_t kGrownMeshParallelFrom = 2000;
// Chunks per worker thread, cut by triangles: threads that draw quick chunks take more
// while others are slower.
inline constexpr unsigned kGrownChunksPerThread = 8;
// Plants that have grown less than this share of their size are left out.
inline constexpr float kMinPlantGrowth = 0.03f;

// Growth of a plant `age` years after its birth: 1 - exp(-age / max(growthTime, 0.01)).
float PlantGrowthAt(float age, float growthTime);

// Chunks a plan of `items` is cut into on `threads` threads (0: the hardware count):
// 1 (the calling thread) below kGrownMeshParallelFrom items or with one thread, else
// kGrownChunksPerThread per thread.
size_t GrownMeshChunkCount(size_t items, unsigned threads);

// Appends the plan as grown at `year` to `mesh` (not cleared first). Items are the
// plan's plants followed by its vines; items whose brush index is outside the
// built-in table are skipped. threads: 0 uses the hardware count clamped to 1..32.
void BuildGrownMesh(const GrowthPlan& plan, float year, float unitsPerMetre, PlantMesh& mesh, unsigned threads = 0);

// Appends one vine as grown at `year`: its path cut at the length grown since its
// birth. Nothing before its birth year or for a path of fewer than two points.
void GrowVineToYear(const PlannedVine& vine, float year, float unitsPerMetre, PlantMesh& mesh);

// The triangles item `item` (a plant, or vine item - plants) adds at `year`, counted
// without building it.
size_t GrownItemTriangleCount(const GrowthPlan& plan, size_t item, float year, float unitsPerMetre);

// Per-thread body of BuildGrownMesh: takes chunk numbers from `nextChunk` until none is
// left and builds the items of chunk j (itemStart[j] up to itemStart[j + 1]), item i
// into the triangles from slot[i] on of `mesh`, which is sized for them all. False
// (and stopping the other workers) when an item built another number of triangles
// than its slice holds.
bool BuildGrownMeshWorker(const GrowthPlan& plan, float year, float unitsPerMetre, std::atomic<size_t>& nextChunk,
                          const std::vector<size_t>& itemStart, const std::vector<size_t>& slot, PlantMesh& mesh);

}  // namespace wh
