#include "aging/engine/box_mesh.h"

namespace wh {
namespace {

// One quad per side; quad (a, b, c, d) gives the triangles (a, b, c) and (a, c, d).
constexpr int32_t kBoxQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

}  // namespace

void AppendBox(MeshEdits& edits, const EditVertex (&corners)[8], int32_t materialId, int32_t sourceFace) {
    const auto first = static_cast<int32_t>(edits.newVertices.size());
    edits.newVertices.insert(edits.newVertices.end(), corners, corners + 8);
    auto corner = [first](int32_t k) { return NewVertexCorner(first + k); };
    for (const auto& q : kBoxQuads) {
        edits.newFaces.push_back({{corner(q[0]), corner(q[1]), corner(q[2])}, materialId, sourceFace});
        edits.newFaces.push_back({{corner(q[0]), corner(q[2]), corner(q[3])}, materialId, sourceFace});
    }
}

}  // namespace wh
