// The plan as grown at a year: every planned plant scaled along its growth curve and
// every ivy vine extended along its path, in one PlantMesh. Large plans are built on
// worker threads in chunks; the result depends only on the plan, the year and the
// units, never on the thread count.
#pragma once

#include "growth/plan/growth_plan.h"
#include "growth/generator/plant_mesh.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace wh {

// Plans with fewer items (plants plus vines) are built on the calling thread.
inline constexpr size_t kGrownMeshParallelFrom = 2000;
// Chunks per worker thread: threads that draw cheap chunks (grass) take more while
// others build trees.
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

// Per-thread body of BuildGrownMesh: takes chunk numbers from `nextChunk` until none
// is left and builds chunk j (items n j / K up to n (j + 1) / K, K = chunks.size())
// into chunks[j], item by item, reserving the chunk once from trianglesPerBrush (the
// mean triangles of a plant of each built-in brush).
void BuildGrownMeshWorker(const GrowthPlan& plan, float year, float unitsPerMetre, std::atomic<size_t>& nextChunk,
                          std::vector<PlantMesh>& chunks, const std::vector<float>& trianglesPerBrush);

}  // namespace wh
