/*
 * Checks that a row built from the built-in brushes holds exactly the geometry of planting each
 * brush alone into one mesh, in brush order, each at its own offset along x and with its own seed.
 */
#include "apps/plant_row.h"

#include "growth/generator/brush.h"
#include "growth/generator/plant_generator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PlantRowTest, EveryBrushStandsAtItsOwnPlaceWithItsOwnSeed) {
    const auto& brushes = wh::BuiltInBrushes();
    wh::app::PlantRowOptions options;
    options.spacing = 2.0f;
    options.unitsPerMetre = 100.0f;
    wh::PlantMesh row;
    ASSERT_EQ(wh::app::BuildPlantRow(brushes, options, row), brushes.size());

    wh::PlantMesh expected;
    const float up[3] = {0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < brushes.size(); ++i) {
        // Spacing 2 at 100 units per metre puts brush i at x = 200·i units, so the third brush (i
        // = 2) stands at 400, with seed 1002.
        const float at[3] = {200.0f * static_cast<float>(i), 0.0f, 0.0f};
        wh::BuildPlant(brushes[i], at, up, 1000u + static_cast<uint32_t>(i), 100.0f, 1.0f, expected);
    }
    EXPECT_EQ(row.positions, expected.positions);
    EXPECT_EQ(row.colours, expected.colours);
    EXPECT_EQ(row.parts, expected.parts);
}

}  // namespace
