// Checked reads of a MeshView.
#pragma once

#include "aging/engine/aging_records.h"
#include "common/vec_math.h"

namespace wh {

// The face's corner indices; false when one lies outside the vertex range, and such a
// face takes part in nothing.
inline bool FaceCorners(const MeshView& view, int32_t face, int32_t (&corners)[3]) {
    for (int c = 0; c < 3; ++c) {
        corners[c] = view.faces[3 * static_cast<size_t>(face) + c];
        if (corners[c] < 0 || corners[c] >= view.vertexCount) return false;
    }
    return true;
}

inline Vec3 VertexPosition(const MeshView& view, int32_t vertex) {
    const float* p = view.positions + 3 * static_cast<size_t>(vertex);
    return {p[0], p[1], p[2]};
}

// The face's 1-based material id; 0 without ids.
inline int32_t FaceMaterial(const MeshView& view, int32_t face) {
    return view.materialIds ? view.materialIds[face] : 0;
}

}  // namespace wh
