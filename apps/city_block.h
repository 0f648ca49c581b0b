// A generated city block to grow over when no target file is given: a grid of city
// blocks between roads, each with a pavement ring, box buildings with masonry walls,
// glass windows and flat roofs around a lawn courtyard with a pond; one block of a
// larger grid is a park. Metres, z up, faces carrying city material ids.
#pragma once

#include "growth/plan/growth_plan.h"

#include <cstdint>

namespace wh::app {

struct CityBlockOptions {
    int blocksX = 3;             // city blocks along x
    int blocksY = 3;             // and along y
    float blockSize = 60.0f;     // metres: side of a square block, pavement included
    float streetWidth = 10.0f;   // road between blocks and around the grid
    float pavementWidth = 3.0f;  // pavement ring along the block's edge
    float buildingDepth = 12.0f; // buildings stand in a ring of this depth inside the pavement
    int minFloors = 2;
    int maxFloors = 8;
    uint32_t seed = 1;           // building widths and heights
    // For the aging modifier: shop fronts of pane glass (id 14) on the street side of every
    // ground floor, and a tower over 40 m beside the grid's east edge.
    bool shopWindows = false;
    bool tower = false;
};

// A single block with low buildings: quick to measure, for smoke runs and tests.
CityBlockOptions SmallCityBlock();

// A rectangle on the ground, metres.
struct GroundRect {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// The courtyard of city block (bx, by) (bx along x, by along y, from 0) of the city that
// BuildCityBlock makes from these options: the lawn with its pond inside the block's
// ring of buildings. False for the park, which has no ring, and outside the grid.
bool CityCourtyard(const CityBlockOptions& options, int bx, int by, GroundRect& courtyard);

// Appends the generated triangles and their material ids to `targets`. Options out
// of sense (no blocks, a block too small for its pavement and buildings) are brought
// into range first, so every call gives a valid city.
void BuildCityBlock(const CityBlockOptions& options, TargetTriangles& targets);

}  // namespace wh::app
