// One measuring sample per vertex of a mesh, with its crease value.
#pragma once

#include "aging/engine/aging_records.h"
#include "growth/measure/surface_sample.h"

#include <vector>

namespace wh {

// An affine transform of row vectors: p' = p.x rows[0] + p.y rows[1] + p.z rows[2] + rows[3].
struct RowMatrix {
    float rows[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
};

// samples gets one entry per vertex: the position and normal through the matrix (the
// normal by its axis rows, of unit length), the vertex's largest adjacent face as the
// triangle and, as the weight, its crease: 0 on a flat surface up to 1 at sharp edges
// and corners, from the normals of every face around its welded position. A vertex
// whose adjacent normals cancel takes its largest face's normal; one used by no face
// keeps face 0, crease 0 and normal (0, 0, 1).
void BuildVertexSamples(const MeshView& view, const RowMatrix& matrix, std::vector<Sample>& samples);

}  // namespace wh
