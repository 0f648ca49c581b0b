/*
 * Gives each vertex a sample for measuring. One pass over the faces adds each triangle's cross
 * product, whose length is twice its area, into its three corners and keeps each corner's largest
 * face. Vertices are then welded by quantised position and their sums pooled per weld group, so
 * the crease reads every face around a point even where the mesh splits it there. A last pass
 * picks each vertex's own normal or its largest face's, and sends position and normal through the
 * matrix.
 */
#include "aging/engine/vertex_samples.h"

#include "aging/engine/mesh_view_access.h"
#include "aging/engine/weld_map.h"
#include "common/vec_math.h"

#include <algorithm>
#include <cmath>

namespace wh {
namespace {

struct VertexSums {
    Vec3 normal;      // sum of the adjacent faces' doubled-area normals
    float area = 0;   // sum of their doubled areas
    Vec3 bestNormal;  // of the largest adjacent face
    float bestArea = 0;
    int32_t bestFace = 0;
};

// Largest x extent over the vertices, ignoring NaN.
float ExtentX(const MeshView& view) {
    // Starting from the infinities, std::min and std::max keep the old bound when x is NaN, so NaN
    // never becomes a bound.
    float lo = INFINITY, hi = -INFINITY;
    for (int32_t v = 0; v < view.vertexCount; ++v) {
        const float x = view.positions[3 * static_cast<size_t>(v)];
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    // No vertices, all NaN or a single x give 0; the weld cell then falls back to 1e-6, as it does
    // for any extent below 10.
    return hi > lo ? hi - lo : 0.0f;
}

Vec3 Transform(const RowMatrix& m, const Vec3& p, float w) {
    Vec3 r;
    // w is 1 for points, which takes in the translation row, and 0 for directions, which leave it
    // out.
    for (int a = 0; a < 3; ++a) r[a] = p.x * m.rows[0][a] + p.y * m.rows[1][a] + p.z * m.rows[2][a] + w * m.rows[3][a];
    return r;
}

}  // namespace

void BuildVertexSamples(const MeshView& view, const RowMatrix& matrix, std::vector<Sample>& samples) {
    const int32_t nV = std::max(view.vertexCount, 0);
    samples.assign(static_cast<size_t>(nV), Sample{});
    if (nV == 0) return;

    std::vector<VertexSums> sums(static_cast<size_t>(nV));
    for (int32_t f = 0; f < view.faceCount; ++f) {
        int32_t c[3];
        if (!FaceCorners(view, f, c)) continue;
        const Vec3 p0 = VertexPosition(view, c[0]);
        const Vec3 n = Cross(VertexPosition(view, c[1]) - p0, VertexPosition(view, c[2]) - p0);
        const float a = Length(n);
        for (int32_t v : c) {
            VertexSums& s = sums[v];
            s.normal += n;
            s.area += a;
            // Strict >: the first of equal faces stays, and a zero-area face never becomes the
            // best.
            if (a > s.bestArea) {
                s.bestNormal = n;
                s.bestArea = a;
                s.bestFace = f;
            }
        }
    }

    // Crease from the sums of every vertex at the same welded position, so that split
    // vertices of a hard edge see all of its faces.
    WeldMap weld(std::max(ExtentX(view) * 1e-7f, 1e-6f), static_cast<size_t>(nV));
    std::vector<int32_t> group(static_cast<size_t>(nV));
    std::vector<VertexSums> groups;
    groups.reserve(static_cast<size_t>(nV));
    for (int32_t v = 0; v < nV; ++v) {
        group[v] = weld.WeldedIndex(view.positions + 3 * static_cast<size_t>(v));
        // WeldMap hands out ids in order of first appearance, so a new id always equals
        // groups.size().
        if (static_cast<size_t>(group[v]) == groups.size()) groups.emplace_back();
        groups[group[v]].normal += sums[v].normal;
        groups[group[v]].area += sums[v].area;
    }

    for (int32_t v = 0; v < nV; ++v) {
        const VertexSums& s = sums[v];
        const VertexSums& g = groups[group[v]];
        // Summed normal length over summed area is 1 on a flat fan. Two equal faces at a right
        // angle give 0.707, so the crease is 3 × 0.293 ≈ 0.88; faces whose normals cancel give 3,
        // capped at 1.
        const float crease =
            g.area > 0.0f ? std::min(1.0f, 3.0f * (1.0f - std::min(Length(g.normal) / g.area, 1.0f))) : 0.0f;
        const float own = Length(s.normal);
        // Normals that add up to less than half the largest face's weight give way to that face's
        // normal.
        const Vec3 n = own >= 0.5f * s.bestArea && own >= 1e-20f ? s.normal : s.bestNormal;
        const Vec3 p = Transform(matrix, VertexPosition(view, v), 1.0f);
        const Vec3 tn = Transform(matrix, n, 0.0f);
        const float len = Length(tn);
        const Vec3 unit = len > 1e-20f ? tn / len : Vec3{0.0f, 0.0f, 1.0f};

        Sample& out = samples[v];
        out = {{p.x, p.y, p.z}, {unit.x, unit.y, unit.z}, s.bestFace, crease};
    }
}

}  // namespace wh
