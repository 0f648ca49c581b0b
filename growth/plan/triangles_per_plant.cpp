// Mean triangle counts of the built-in brushes, measured once per process by
// building a few sample plants of each.
#include "growth/plan/growth_planner.h"

#include "growth/generator/brush.h"
#include "growth/generator/plant_generator.h"
#include "growth/generator/plant_mesh.h"

#include <mutex>
#include <vector>

namespace wh {

namespace {

// Eight sample plants per brush are built and their count is averaged.
constexpr int kSamplePlants = 8;
// Fixed seeds 1000 to 1007 make each measurement repeat exactly.
constexpr uint32_t kFirstSampleSeed = 1000;

std::mutex& CacheMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<float>& Cache() {
    static std::vector<float> cache;
    return cache;
}

}  // namespace

// The lock is held for the whole call, so the first caller builds the table while any other caller
// waits.
float TrianglesPerPlant(int32_t brushIndex) {
    const std::lock_guard<std::mutex> lock(CacheMutex());
    const auto& brushes = BuiltInBrushes();
    std::vector<float>& cache = Cache();
    // The table is built again whenever its size differs from the brush count, as on the first
    // call.
    if (cache.size() != brushes.size()) {
        cache.assign(brushes.size(), 0.0f);
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        const float up[3] = {0.0f, 0.0f, 1.0f};
        for (size_t b = 0; b < brushes.size(); ++b) {
            PlantMesh mesh;
            for (int k = 0; k < kSamplePlants; ++k)
                BuildPlant(brushes[b], origin, up, kFirstSampleSeed + static_cast<uint32_t>(k), 1.0f, 1.0f, mesh);
            cache[b] = static_cast<float>(mesh.parts.size()) / static_cast<float>(kSamplePlants);
        }
    }
    // An index out of range answers 0.
    if (brushIndex < 0 || static_cast<size_t>(brushIndex) >= cache.size()) return 0.0f;
    return cache[static_cast<size_t>(brushIndex)];
}

}  // namespace wh
