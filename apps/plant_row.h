// Stage: one plant of each brush in a row along +x, with fixed seeds.
#pragma once

#include "growth/generator/brush.h"
#include "growth/generator/plant_mesh.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wh::app {

struct PlantRowOptions {
    float spacing = 3.0f;         // metres between neighbouring plants
    uint32_t firstSeed = 1000;    // plant i gets seed firstSeed + i
    float unitsPerMetre = 1.0f;
    float scale = 1.0f;
};

// Appends plant i of `brushes` at (i x spacing, 0, 0) metres on a floor facing +Z.
// Returns the number of plants built.
size_t BuildPlantRow(const std::vector<Brush>& brushes, const PlantRowOptions& options, PlantMesh& mesh);

}  // namespace wh::app
