// Closed boxes of eight new vertices, for planks and rubble.
#pragma once

#include "aging/engine/aging_records.h"

namespace wh {

// Appends the corners and the 12 triangles of a box, each wound outward: corner k lies
// on the + side of the first axis when bit 0 of k is set, of the second by bit 1 and
// of the third by bit 2, the three axes forming a right-handed frame.
void AppendBox(MeshEdits& edits, const EditVertex (&corners)[8], int32_t materialId, int32_t sourceFace);

}  // namespace wh
