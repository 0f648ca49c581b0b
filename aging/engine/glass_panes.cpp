/*
 * Groups pane-glass faces into panes. Corners are welded at 1 mm, and parallel faces that share a
 * welded edge are united. The groups are then laid out by a counting sort, and each group becomes
 * either one pane or a run of face pairs and single faces. Each emitted pane appends its faces to
 * paneFaces, an end offset to offsets, its lowest corner height to paneHeights and its corner mean
 * to centres, so these arrays stay in step.
 */
#include "aging/engine/glass_panes.h"

#include "aging/engine/material_classes.h"
#include "aging/engine/mesh_view_access.h"
#include "aging/engine/union_find.h"
#include "aging/engine/weld_map.h"
#include "common/vec_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace wh {
namespace {

// One pane-glass face with what grouping needs; area and normal come from the same cross product.
struct GlassFace {
    int32_t face;
    int32_t corners[3];  // vertex indices
    int32_t welded[3];   // welded corner ids
    double area;         // square metres
    Vec3 normal;         // unit, or 0 when degenerate
};

// Edge e of a face runs from corner e to corner (e + 1) mod 3.
int LongestEdge(const MeshView& view, const GlassFace& g) {
    const Vec3 p0 = VertexPosition(view, g.corners[0]);
    const Vec3 p1 = VertexPosition(view, g.corners[1]);
    const Vec3 p2 = VertexPosition(view, g.corners[2]);
    const Vec3 d0 = p1 - p0, d1 = p2 - p1, d2 = p0 - p2;
    const float e0 = Dot(d0, d0), e1 = Dot(d1, d1), e2 = Dot(d2, d2);
    // Ties go to the lower edge: squared lengths 4, 4, 1 pick edge 0.
    if (e2 > e0 && e2 > e1) return 2;
    return e1 > e0 ? 1 : 0;
}

}  // namespace

void FindGlassPanes(const MeshView& view, std::span<const float> heights, float unitsPerMetre, GlassPanes& panes) {
    // Reset first, so a mesh without pane glass leaves every array empty, offsets included.
    panes = GlassPanes{};
    const float upm = ResolvedUnitsPerMetre(unitsPerMetre);

    std::vector<GlassFace> glass;
    for (int32_t f = 0; f < view.faceCount; ++f) {
        GlassFace g{};
        // Faces of other materials or with out-of-range corners are dropped; g.face keeps the mesh
        // index because glass is compacted.
        if (!IsPaneGlassId(FaceMaterial(view, f)) || !FaceCorners(view, f, g.corners)) continue;
        g.face = f;
        glass.push_back(g);
    }
    if (glass.empty()) return;

    // Taken over all mesh vertices, not just glass; used only for vertices that heights does not
    // cover.
    float lowestZ = INFINITY;
    for (int32_t v = 0; v < view.vertexCount; ++v) lowestZ = std::min(lowestZ, view.positions[3 * size_t(v) + 2]);

    WeldMap weld(upm * 0.001f, 3 * glass.size());
    for (GlassFace& g : glass) {
        // Welded ids let faces that use separate but coincident vertices still share an edge.
        for (int c = 0; c < 3; ++c) g.welded[c] = weld.WeldedIndex(view.positions + 3 * size_t(g.corners[c]));
        const Vec3 p0 = VertexPosition(view, g.corners[0]);
        const Vec3 n = Cross(VertexPosition(view, g.corners[1]) - p0, VertexPosition(view, g.corners[2]) - p0);
        const float len = Length(n);
        // The cross product's length is twice the area in squared scene units: with upm 100, a
        // length of 20000 gives 1 square metre.
        g.area = 0.5 * double(len) / (double(upm) * double(upm));
        // A degenerate face keeps a zero normal; its dot with any normal is 0, below 0.995, so it
        // never joins a neighbour.
        g.normal = len > 0.0f ? n / len : Vec3{};
    }

    // Join parallel faces across shared welded edges. The edge map hands out one id per
    // unordered pair of welded corners; the first face with an edge registers it.
    const auto count = static_cast<int32_t>(glass.size());
    std::vector<std::array<int32_t, 3>> neighbour(glass.size(), {-1, -1, -1});
    UnionFind groups(glass.size());
    WeldMap edges(1.0f, 3 * glass.size());
    struct Registrant {
        int32_t face, edge;
    };
    std::vector<Registrant> registrants;
    for (int32_t t = 0; t < count; ++t) {
        for (int32_t e = 0; e < 3; ++e) {
            const int32_t a = glass[t].welded[e], b = glass[t].welded[(e + 1) % 3];
            // Ordering the pair makes the key the same whichever way a face runs along the edge.
            const int32_t id = edges.IdOf({std::min(a, b), std::max(a, b), 0});
            // A fresh id equals the number of edges seen so far, so this face is the first on the
            // edge.
            if (static_cast<size_t>(id) == registrants.size()) {
                registrants.push_back({t, e});
                continue;
            }
            const Registrant r = registrants[id];
            // The absolute cosine lets faces with opposite normals join too.
            if (std::fabs(Dot(glass[t].normal, glass[r.face].normal)) < 0.995f) continue;
            neighbour[t][e] = r.face;
            // A later face on the same edge overwrites the registrant's entry, so it keeps the
            // last joined face.
            neighbour[r.face][r.edge] = t;
            groups.Unite(t, r.face);
        }
    }

    // Groups in the order of their lowest face (a root is its set's lowest member).
    std::vector<int32_t> groupOf(glass.size()), groupStart;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t root = groups.Find(i);
        // A root is the lowest member of its set, so a non-root's root has a smaller index and
        // already has its group number.
        if (root == i) {
            groupOf[i] = static_cast<int32_t>(groupStart.size());
            groupStart.push_back(0);
        } else {
            groupOf[i] = groupOf[root];
        }
    }
    const size_t groupCount = groupStart.size();
    std::vector<int32_t> sizes(groupCount, 0);
    for (int32_t i = 0; i < count; ++i) ++sizes[groupOf[i]];
    groupStart.assign(groupCount + 1, 0);
    // groupStart becomes group offsets: sizes 2, 1, 3 give 0, 2, 3, 6.
    for (size_t k = 0; k < groupCount; ++k) groupStart[k + 1] = groupStart[k] + sizes[k];
    std::vector<int32_t> members(glass.size());
    {
        std::vector<int32_t> fill(groupStart.begin(), groupStart.end() - 1);
        // fill holds one write cursor per group; members lists each group's faces in ascending
        // order.
        for (int32_t i = 0; i < count; ++i) members[fill[groupOf[i]]++] = i;
    }

    panes.offsets.push_back(0);
    auto emitPane = [&](std::span<const int32_t> locals) {
        float lowest = INFINITY;
        double sum[3] = {0.0, 0.0, 0.0};
        for (int32_t i : locals) {
            panes.paneFaces.push_back(glass[i].face);
            for (int32_t v : glass[i].corners) {
                // Vertices beyond heights fall back to their z above the lowest vertex, in metres.
                const float h = static_cast<size_t>(v) < heights.size()
                                    ? heights[v]
                                    : (view.positions[3 * size_t(v) + 2] - lowestZ) / upm;
                lowest = std::min(lowest, h);
                for (int a = 0; a < 3; ++a) sum[a] += view.positions[3 * size_t(v) + a];
            }
        }
        // The centre averages every corner occurrence, so a corner shared by two faces counts
        // twice.
        const double corners = 3.0 * static_cast<double>(locals.size());
        panes.offsets.push_back(static_cast<int32_t>(panes.paneFaces.size()));
        panes.paneHeights.push_back(lowest);
        for (double s : sum) panes.centres.push_back(static_cast<float>(s / corners));
    };

    std::vector<uint8_t> used(glass.size(), 0);
    for (size_t k = 0; k < groupCount; ++k) {
        const std::span<const int32_t> group(members.data() + groupStart[k], members.data() + groupStart[k + 1]);
        double area = 0.0;
        for (int32_t i : group) area += glass[i].area;
        // Groups with few faces or a small area become one pane.
        if (group.size() < 3 || area <= 12.0) {
            emitPane(group);
            continue;
        }
        // A large facade breaks as quads: each face with its neighbour across its longest edge.
        for (int32_t o : group) {
            if (used[o]) continue;
            used[o] = 1;
            // Only united faces get neighbour entries, so a partner is always in the same group.
            const int32_t other = neighbour[o][LongestEdge(view, glass[o])];
            if (other >= 0 && !used[other]) {
                used[other] = 1;
                const int32_t pair[2] = {o, other};
                emitPane(pair);
            } else {
                // If there is no partner, or it is already used, the face becomes a pane on its
                // own.
                emitPane({&o, 1});
            }
        }
    }
}

}  // namespace wh
