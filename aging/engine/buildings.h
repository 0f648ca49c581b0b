// The buildings of a city mesh: connected building faces, boxed, with rooftop
// structures merged into the building they stand on.
#pragma once

#include "aging/engine/aging_records.h"

namespace wh {

// Fills buildings: faces of building materials welded at 2 mm form one box each; then,
// largest footprint first (equal ones in box order), a box whose footprint centre lies
// on a larger one's footprint (widened by 1 m) and whose top is at most 1 m above that
// one's top joins it. Buildings are numbered by their lowest first box.
void FindBuildings(const MeshView& view, float unitsPerMetre, BuildingBoxes& buildings);

}  // namespace wh
