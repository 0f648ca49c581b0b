/*
 * Builds one plant of each brush, spaced along +x in scene units and seeded firstSeed + i, all
 * into the same mesh.
 */
#include "apps/plant_row.h"

#include "growth/generator/plant_generator.h"

namespace wh::app {

size_t BuildPlantRow(const std::vector<Brush>& brushes, const PlantRowOptions& options, PlantMesh& mesh) {
    const float up[3] = {0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < brushes.size(); ++i) {
        // Spacing 3 m at 100 units a metre puts plant 2 at x = 600.
        const float position[3] = {static_cast<float>(i) * options.spacing * options.unitsPerMetre, 0.0f, 0.0f};
        BuildPlant(brushes[i], position, up, options.firstSeed + static_cast<uint32_t>(i), options.unitsPerMetre,
                   options.scale, mesh);
    }
    return brushes.size();
}

}  // namespace wh::app
