// Ruined towers: about one tower in N is cut down along a noisy line, bitten by noisy
// spheres, and rubble boxes are piled around its foot.
#pragma once

#include "aging/engine/aging_records.h"

#include <cstdint>
#include <vector>

namespace wh {

struct BiteSphere {
    float centre[3];  // scene units
    float radius;
};

// Which towers fall and how, before any face is looked at.
struct RuinPlan {
    float collapse = 0.0f;               // d: how far the years have brought the collapse, 0..2
    std::vector<uint8_t> chosen;         // per building
    std::vector<float> cutHeight;        // per building: z of the cut, 1e30 when not chosen
    std::vector<int32_t> sphereOffsets;  // per building, then the end: its range in spheres
    std::vector<BiteSphere> spheres;
    int32_t ruinedCount = 0;
};

// An empty plan (no building chosen) when nothing is ruined: ruinEvery below 1,
// collapse not above 0, no building, or a collapse of at most 0.001 after the years.
RuinPlan PlanRuins(const BuildingBoxes& buildings, const AgingSettings& settings);

// Removes the faces of the chosen towers above their cut or inside a bite, except
// those already removed, and adds rubble (material 204) in proportion to the removed
// area, at most 6000 pieces a tower. Adds to edits; ruinedCount may be null.
void RuinTowers(const MeshView& view, const BuildingBoxes& buildings, const AgingSettings& settings,
                MeshEdits& edits, int32_t* ruinedCount);

}  // namespace wh
