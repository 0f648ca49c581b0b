/*
 * Decides, pane by pane, what aging does to window glass and records it in MeshEdits. BreakGlass
 * clears the edits and, for each pane whose faces are valid, asks DecidePaneFate for a state
 * hashed from the pane centre. It then leaves the faces alone, marks them removed, retags them as
 * cracked, or removes them and adds new geometry. Boarded panes get planks from BoardPane and
 * holed panes get shards from HolePane. Both of those work in a PaneFrame from MakeFrame: HolePane
 * projects each triangle into the pane's 2D plane, clips it into wedges and maps the pieces back
 * through barycentric weights. Every random choice for a pane comes from its fate hash, so the
 * same seed and position give the same glass on every evaluation.
 */
#include "aging/engine/box_mesh.h"
#include "aging/engine/glass_panes.h"
#include "aging/engine/lattice_hash.h"
#include "aging/engine/mesh_view_access.h"
#include "aging/engine/polygon_clip.h"
#include "common/hash.h"
#include "common/vec_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace wh {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The plane of a pane: centre o, unit normal n, in-plane up U and side S = U x n, with
// the extents [g, f] along U and [sLo, sHi] along S of its corners around o.
struct PaneFrame {
    Vec3 o, n, up, side;
    // The bounds start inverted so that the first corner sets each of them.
    float g = INFINITY, f = -INFINITY, sLo = INFINITY, sHi = -INFINITY;

    float Height() const { return f - g; }
    float Width() const { return sHi - sLo; }
    // In-plane coordinates of a point: x along S, y along U.
    Point2 Project(const Vec3& q) const {
        const Vec3 d = q - o;
        return {Dot(side, d), Dot(up, d)};
    }
};

// The normal comes from the first face only, so the pane is taken to be flat. Up is world +Z with
// its normal part removed; when that part is shorter than 0.1 (a nearly horizontal pane), +Y is
// used instead. Example: a wall facing +X gives n = (1,0,0), up = (0,0,1) and side = up x n =
// (0,1,0).
PaneFrame MakeFrame(const MeshView& view, std::span<const int32_t> faces, const float* centre) {
    PaneFrame fr;
    fr.o = {centre[0], centre[1], centre[2]};
    int32_t c[3];
    FaceCorners(view, faces[0], c);
    const Vec3 p0 = VertexPosition(view, c[0]);
    fr.n = Cross(VertexPosition(view, c[1]) - p0, VertexPosition(view, c[2]) - p0);
    const float len = Length(fr.n);
    // A zero-area first face leaves n at zero, so up stays plain +Z.
    if (len > 0.0f) fr.n /= len;
    fr.up = Vec3{0.0f, 0.0f, 1.0f} - fr.n * fr.n.z;
    if (Length(fr.up) < 0.1f) fr.up = Vec3{0.0f, 1.0f, 0.0f} - fr.n * fr.n.y;
    fr.up /= Length(fr.up);
    fr.side = Cross(fr.up, fr.n);
    // The extents are measured from the centre o, not from a corner, so g and sLo are normally
    // negative.
    for (int32_t face : faces) {
        FaceCorners(view, face, c);
        for (int32_t v : c) {
            const Vec3 d = VertexPosition(view, v) - fr.o;
            const float u = Dot(fr.up, d), s = Dot(fr.side, d);
            fr.g = std::min(fr.g, u);
            fr.f = std::max(fr.f, u);
            fr.sLo = std::min(fr.sLo, s);
            fr.sHi = std::max(fr.sHi, s);
        }
    }
    return fr;
}

// Planks are 0.17 m wide with 0.035 m gaps and are 0.044 m thick, all scaled by upm. At least one
// plank is placed. Example with upm 1 and a 1 m tall pane: pitch 0.205, rows 4, stack 4*0.17 +
// 3*0.035 = 0.785, so the first plank starts at g + 0.1075.
void BoardPane(const PaneFrame& fr, uint32_t paneHash, float upm, int32_t firstFace, MeshEdits& edits) {
    const float width = 0.17f * upm, gap = 0.035f * upm, pitch = width + gap, halfThickness = 0.022f * upm;
    const float hp = fr.Height();
    const int32_t rows = FloorToCell(hp / pitch);
    const int32_t count = std::max(rows, 1);
    // Centre the planks in the pane.
    const float first =
        fr.g + (hp - (static_cast<float>(rows >= 2 ? rows - 1 : 0) * gap + static_cast<float>(count) * width)) * 0.5f;

    for (int32_t i = 0; i < count; ++i) {
        // Each plank gets its own hash from the pane hash and its index, so planks differ from one
        // another but repeat on every evaluation.
        const uint32_t h = Lowbias32(paneHash ^ (static_cast<uint32_t>(i) * 0x632BE5ABu));
        if (Lowbias01(h) < 0.18f) continue;  // a missing plank
        // The overhang is 0.06 m times (draw + 0.5) past each side of the pane.
        const float overhang = 0.06f * upm * (Lowbias01(h ^ 0x63u) + 0.5f);
        const float right = fr.sHi + overhang, left = fr.sLo - overhang;
        // The slope tilts the plank: its up position shifts by slope times the side distance from
        // the plank's middle.
        const float slope = (Lowbias01(h ^ 0x4Du) - 0.5f) * 0.08f;
        const float middle = (right + left) * 0.5f;
        const float texOffset = Lowbias01(h ^ 5u);

        EditVertex corners[8];
        // Bit 0 of j picks left or right along S, bit 1 the lower or upper plank edge along U, and
        // bit 2 the back or front along n. This is the corner layout AppendBox expects.
        for (int j = 0; j < 8; ++j) {
            const float s = (j & 1) ? right : left;
            const float u = static_cast<float>(i) * pitch + first + 0.5f * width + ((j & 2) ? 0.5f : -0.5f) * width +
                            (s - middle) * slope;
            const float t = (j & 4) ? halfThickness : -halfThickness;
            const Vec3 p = fr.o + fr.side * s + fr.up * u + fr.n * t;
            // With no source face, u and v are written directly. u runs along the plank in metres
            // plus three times a random offset; v is 0 or 0.17 across the plank, plus 0.02 on the
            // front.
            corners[j] = {{p.x, p.y, p.z}, -1, {0.0f, 0.0f, 0.0f},
                          (s - left) / upm + 3.0f * texOffset, ((j & 2) ? 0.17f : 0.0f) + ((j & 4) ? 0.02f : 0.0f)};
        }
        // (S, U, n) is right-handed, so the shared box winding faces out.
        AppendBox(edits, corners, kBoardsId, firstFace);
    }
}

// The side of the crack ray at `angle` from the hole centre: counter-clockwise of it for
// sign +1, clockwise for -1.
struct Crack {
    double a, b, d;  // a x + b y + d
};
// (a, b) is a unit vector, and d makes the line pass exactly through the hole centre (hx, hy),
// since a hx + b hy + d = 0.
Crack CrackAt(double angle, double hx, double hy, double sign) {
    const double a = -std::sin(angle) * sign, b = std::cos(angle) * sign;
    return {a, b, -(a * hx + b * hy)};
}

void HolePane(const MeshView& view, const PaneFrame& fr, std::span<const int32_t> faces, const PaneFate& fate,
              float upm, MeshEdits& edits) {
    const uint32_t H = fate.hash;
    const double wp = fr.Width(), hp = fr.Height();
    const double hx = (Lowbias01(H ^ 0x1Fu) * 0.5 + 0.25) * wp + fr.sLo;
    const double hy = (Lowbias01(H ^ 0x2Fu) * 0.5 + 0.15) * hp + fr.g;
    const int m = 6 + static_cast<int>(std::floor(4.0 * Lowbias01(H ^ 0x35u)));
    const double a0 = Lowbias01(H ^ 0x3Bu) * kTwoPi;
    const double r0 = std::sqrt(hp * hp + wp * wp) * (fate.severity * 0.55 + 0.18) * 0.5;

    std::vector<double> angle(static_cast<size_t>(m) + 1);
    std::vector<Point2> corner(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) {
        const auto uk = static_cast<uint32_t>(k);
        // Crack k sits at k/m of a turn plus up to ±0.3 of a wedge of jitter, plus the random
        // start a0. Neighbouring angles therefore stay in increasing order.
        angle[k] = ((Lowbias01(H ^ (131u * uk + 7u)) - 0.5) * 0.6 + k) * kTwoPi / m + a0;
        // Hole corner radii range from 0.55 r0 to 1.45 r0, which makes the hole outline jagged.
        const double radius = (Lowbias01(H ^ (197u * uk + 11u)) * 0.9 + 0.55) * r0;
        corner[k] = {hx + radius * std::cos(angle[k]), hy + radius * std::sin(angle[k])};
    }
    // The extra angle, one full turn past crack 0, closes the last wedge back onto the first
    // crack.
    angle[m] = angle[0] + kTwoPi;
    // Because (a, b) is a unit vector, subtracting the inset from d moves each crack line by
    // exactly 0.0025 m in scene units. This narrows every shard and leaves a visible gap between
    // neighbours.
    const double inset = 0.0025 * upm;

    std::vector<Point2> piece, scratch;
    for (int32_t face : faces) {
        int32_t c[3];
        FaceCorners(view, face, c);
        const Vec3 p[3] = {VertexPosition(view, c[0]), VertexPosition(view, c[1]), VertexPosition(view, c[2])};
        const Point2 t[3] = {fr.Project(p[0]), fr.Project(p[1]), fr.Project(p[2])};
        // This is the signed doubled area of the projected triangle. Faces seen edge-on in the
        // pane plane are skipped, which also avoids dividing by zero further down.
        const double twiceArea = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
        if (std::fabs(twiceArea) < 1e-20) continue;

        for (int k = 0; k < m; ++k) {
            // The wedge between cracks k and k + 1.
            const Crack lower = CrackAt(angle[k], hx, hy, 1.0);
            const Crack upper = CrackAt(angle[k + 1], hx, hy, -1.0);
            ClipPolygonHalfPlane(t, lower.a, lower.b, lower.d, scratch);
            ClipPolygonHalfPlane(scratch, upper.a, upper.b, upper.d, piece);
            if (piece.size() < 3) continue;

            // Outside the hole's edge between corners k and k + 1.
            const Point2 c0 = corner[k], c1 = corner[(k + 1) % m];
            // The normal of hole edge k is flipped so that the hole centre gives a negative value,
            // making the clip keep only the glass outside the hole.
            double ea = -(c1.y - c0.y), eb = c1.x - c0.x;
            if (ea * (hx - c0.x) + eb * (hy - c0.y) > 0.0) {
                ea = -ea;
                eb = -eb;
            }
            ClipPolygonHalfPlane(piece, ea, eb, -(ea * c0.x + eb * c0.y), scratch);
            if (scratch.size() < 3) continue;

            // The same wedge falls out of every face of the pane.
            if (fate.severity * 0.22f > Lowbias01(H ^ (13u + 389u * static_cast<uint32_t>(k)))) continue;

            ClipPolygonHalfPlane(scratch, lower.a, lower.b, lower.d - inset, piece);
            ClipPolygonHalfPlane(piece, upper.a, upper.b, upper.d - inset, scratch);
            if (scratch.size() < 3) continue;
            const double area = PolygonArea(scratch);
            // The negated test also skips a NaN area.
            if (!(std::fabs(area) >= 1e-12)) continue;

            const auto first = static_cast<int32_t>(edits.newVertices.size());
            for (const Point2& q : scratch) {
                // These are barycentric weights in the projected triangle. Example: q = t[1] gives
                // w1 = 1 and w2 = 0, so w0 = 0.
                const double w1 = ((q.x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (q.y - t[0].y)) / twiceArea;
                const double w2 = ((t[1].x - t[0].x) * (q.y - t[0].y) - (q.x - t[0].x) * (t[1].y - t[0].y)) / twiceArea;
                const double w0 = 1.0 - w1 - w2;
                EditVertex v{};
                for (int a = 0; a < 3; ++a)
                    v.position[a] = static_cast<float>(w0 * p[0][a] + w1 * p[1][a] + w2 * p[2][a]);
                v.sourceFace = face;
                v.weights[0] = static_cast<float>(w0);
                v.weights[1] = static_cast<float>(w1);
                v.weights[2] = static_cast<float>(w2);
                edits.newVertices.push_back(v);
            }
            // Every shard keeps the winding of its face.
            const bool flip = (area > 0.0) != (twiceArea > 0.0);
            // A triangle clipped by half-planes stays convex, so a fan from vertex 0 covers it.
            for (int32_t j = 1; j + 1 < static_cast<int32_t>(scratch.size()); ++j) {
                int32_t b = first + j, c2 = first + j + 1;
                if (flip) std::swap(b, c2);
                edits.newFaces.push_back(
                    {{NewVertexCorner(first), NewVertexCorner(b), NewVertexCorner(c2)}, kShardGlassId, face});
            }
        }
    }
}

// The faces of pane p; empty unless they all are faces of the view with corners in range.
std::span<const int32_t> PaneFaces(const MeshView& view, const GlassPanes& panes, size_t p) {
    const int32_t begin = panes.offsets[p], end = panes.offsets[p + 1];
    if (begin < 0 || end <= begin || static_cast<size_t>(end) > panes.paneFaces.size()) return {};
    const std::span<const int32_t> faces(panes.paneFaces.data() + begin, panes.paneFaces.data() + end);
    for (int32_t f : faces) {
        int32_t c[3];
        if (f < 0 || f >= view.faceCount || !FaceCorners(view, f, c)) return {};
    }
    return faces;
}

}  // namespace

// The pane centre is hashed on a 0.5 m lattice, so panes whose centres share a cell share a fate.
// A 25 m lattice over x and y gives the district factor. weight is the chance of any damage.
// Example: district 0.5, curve 1, breakage 1 and a pane below 4.5 m (factor 2.4) give 1.0 × 2.4 ×
// 0.55 = 1.32, capped at 0.97.
PaneFate DecidePaneFate(const float* centre, float heightMetres, const AgingSettings& s) {
    const double upm = ResolvedUnitsPerMetre(s.unitsPerMetre);
    const auto seed = static_cast<uint32_t>(s.seed);
    auto cell = [&](float v, double size) { return static_cast<uint32_t>(FloorToCell(double(v) / size)); };

    PaneFate fate;
    fate.hash = Lowbias32(LatticeHash(cell(centre[0], 0.5 * upm), cell(centre[1], 0.5 * upm),
                                      cell(centre[2], 0.5 * upm)) ^
                          seed);
    const float r1 = Lowbias01(fate.hash), r2 = Lowbias01(fate.hash ^ 0x9ABCDEFu),
                r3 = Lowbias01(fate.hash ^ 0x1234567u);
    // Whole districts age alike.
    const float district =
        Lowbias01(Lowbias32(LatticeHash(cell(centre[0], 25.0 * upm), cell(centre[1], 25.0 * upm), 0) ^ seed ^ 0x51EDu));
    // The curve uses age = pace × years. For years 20 and pace 1 it gives 1 - exp(-20/22), about
    // 0.60.
    const float curve = SaturationCurve(AgingAge(s), 22.0f);
    const float heightFactor = heightMetres < 4.5f ? 2.4f : (heightMetres < 12.0f ? 1.2f : 0.7f);
    fate.weight = std::min((district * 1.3f + 0.35f) * curve * s.breakage * heightFactor * 0.55f, 0.97f);
    // When r1 is not below weight, the pane returns with the hash and weight set and without any
    // damage decided here.
    if (!(r1 < fate.weight)) return fate;

    // Example: weight 0.6 and r1 0.3 give severity 0.3 / 0.6 = 0.5.
    fate.severity = std::min((fate.weight - r1) / std::max(fate.weight, 0.05f), 1.0f);
    // Only panes below 4.5 m can be boarded. Otherwise r2 decides the state. With gone 0.4: below
    // 0.4 the pane is Gone, from 0.4 to 0.61 it is Cracked (or Holed when severity is above 0.6),
    // and above that it is Holed.
    if (heightMetres < 4.5f && r3 < s.boarded) fate.state = PaneState::Boarded;
    else if (r2 < s.gone) fate.state = PaneState::Gone;
    else if (r2 < s.gone + 0.35f * (1.0f - s.gone)) fate.state = fate.severity > 0.6f ? PaneState::Holed : PaneState::Cracked;
    else fate.state = PaneState::Holed;
    return fate;
}

void BreakGlass(const MeshView& view, const GlassPanes& panes, const AgingSettings& settings, MeshEdits& edits) {
    ClearEdits(edits, view.faceCount);
    // Only panes that every parallel array fully covers are visited.
    const size_t paneCount = std::min(panes.PaneCount(), std::min(panes.paneHeights.size(), panes.centres.size() / 3));
    edits.paneCount = static_cast<int32_t>(paneCount);
    const float upm = ResolvedUnitsPerMetre(settings.unitsPerMetre);

    for (size_t p = 0; p < paneCount; ++p) {
        const std::span<const int32_t> faces = PaneFaces(view, panes, p);
        if (faces.empty()) {  // panes of another mesh: leave the faces alone
            ++edits.intactCount;
            continue;
        }
        const float* centre = panes.centres.data() + 3 * p;
        const PaneFate fate = DecidePaneFate(centre, panes.paneHeights[p], settings);
        switch (fate.state) {
        case PaneState::Intact:
            ++edits.intactCount;
            continue;
        case PaneState::Gone:
            ++edits.goneCount;
            for (int32_t f : faces) edits.removed[f] = 1;
            continue;
        case PaneState::Cracked:
            ++edits.crackedCount;
            for (int32_t f : faces) edits.newIds[f] = kCrackedGlassId;
            continue;
        case PaneState::Holed:
        case PaneState::Boarded:
            break;
        }
        // Holed and boarded panes need a frame. A frame with no width or height counts as intact
        // and keeps its faces.
        const PaneFrame frame = MakeFrame(view, faces, centre);
        if (!(frame.Width() > 0.0f && frame.Height() > 0.0f)) {
            ++edits.intactCount;
            continue;
        }
        // The original faces are dropped before their replacement geometry is appended.
        for (int32_t f : faces) edits.removed[f] = 1;
        if (fate.state == PaneState::Boarded) {
            ++edits.boardedCount;
            // Every plank takes the pane's first face as its source face for the smoothing group.
            BoardPane(frame, fate.hash, upm, faces[0], edits);
        } else {
            ++edits.holedCount;
            HolePane(view, frame, faces, fate, upm, edits);
        }
    }
}

}  // namespace wh
