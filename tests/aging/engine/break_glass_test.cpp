#include "aging/engine/glass_panes.h"
#include "aging/engine/polygon_clip.h"

#include "aging_test_mesh.h"
#include "common/hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

namespace {

using wh::PaneState;
using wh::Vec3;
using wh::test::TestMesh;

// A wall of cols x rows windows, 1.0 m wide and 1.2 m tall, every 2 m across and 3 m
// up, the lowest at 0.6 m; centres lie mid-cell of the 0.5 m pane cells.
TestMesh WindowWall(int cols, int rows) {
    TestMesh m;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) m.AddWindow(2.0f * float(c) + 0.25f, 0.6f + 3.0f * float(r), 1.0f, 1.2f, 0.25f, 13);
    return m;
}

struct Broken {
    TestMesh mesh;
    wh::GlassPanes panes;
    wh::MeshEdits edits;
};

Broken Break(const TestMesh& mesh, const wh::AgingSettings& s) {
    Broken b{mesh, {}, {}};
    wh::FindGlassPanes(b.mesh.View(), b.mesh.Heights(s.unitsPerMetre), s.unitsPerMetre, b.panes);
    wh::BreakGlass(b.mesh.View(), b.panes, s, b.edits);
    return b;
}

wh::AgingSettings Old(float years) {
    wh::AgingSettings s;
    s.years = years;
    return s;
}

TEST(BreakGlass, NoAgeOrNoBreakageKeepsEveryPane) {
    wh::AgingSettings none = Old(0.0f), unbreakable = Old(150.0f);
    unbreakable.breakage = 0.0f;
    for (const auto& s : {none, unbreakable}) {
        const Broken b = Break(WindowWall(6, 4), s);
        EXPECT_EQ(b.edits.paneCount, 24);
        EXPECT_EQ(b.edits.intactCount, 24);
        EXPECT_TRUE(b.edits.newVertices.empty() && b.edits.newFaces.empty());
        EXPECT_EQ(b.edits.removed, std::vector<uint8_t>(48, 0));
        EXPECT_EQ(b.edits.newIds, std::vector<int32_t>(48, 0));
    }
}

TEST(BreakGlass, CountsAndFaceEditsFollowEachPanesFate) {
    for (float years : {10.0f, 40.0f, 120.0f}) {
        SCOPED_TRACE(years);
        const wh::AgingSettings s = Old(years);
        const Broken b = Break(WindowWall(12, 6), s);
        const wh::MeshEdits& e = b.edits;
        EXPECT_EQ(e.paneCount, 72);
        EXPECT_EQ(e.intactCount + e.crackedCount + e.holedCount + e.goneCount + e.boardedCount, e.paneCount);
        int counts[5] = {};
        for (size_t p = 0; p < b.panes.PaneCount(); ++p) {
            const wh::PaneFate fate = wh::DecidePaneFate(&b.panes.centres[3 * p], b.panes.paneHeights[p], s);
            ++counts[static_cast<int>(fate.state)];
            for (int32_t k = b.panes.offsets[p]; k < b.panes.offsets[p + 1]; ++k) {
                const int32_t f = b.panes.paneFaces[k];
                const bool removed = fate.state != PaneState::Intact && fate.state != PaneState::Cracked;
                EXPECT_EQ(e.removed[f], removed ? 1 : 0);
                EXPECT_EQ(e.newIds[f], fate.state == PaneState::Cracked ? 201 : 0);
            }
        }
        EXPECT_EQ(counts[0], e.intactCount);
        EXPECT_EQ(counts[1], e.crackedCount);
        EXPECT_EQ(counts[2], e.holedCount);
        EXPECT_EQ(counts[3], e.goneCount);
        EXPECT_EQ(counts[4], e.boardedCount);
        if (years >= 40.0f) {
            EXPECT_GT(e.intactCount, 0) << "some panes outlast any age";
            EXPECT_LT(e.intactCount, e.paneCount);
        }
        for (const wh::EditFace& f : e.newFaces)
            for (int32_t c : f.corners) ASSERT_TRUE(c < 0 && size_t(-1 - c) < e.newVertices.size());
    }
}

// Fates worked out by hand, apart from this code, for windows of 1.0 x 1.2 m in
// planes y = const at 40 years with the other settings at their defaults:
// centre o = (x0 + 0.5, y, z0 + 0.6), height z0. With cells c(v, size) = floor(v /
// size): hash = lowbias32(c(o.y, 0.5) * 0xD8163841 ^ c(o.x, 0.5) * 0x8DA6B343 ^
// c(o.z, 0.5) * 0xCB1AB31F ^ 11); r1, r2, r3 = rnd of hash, hash ^ 0x9ABCDEF,
// hash ^ 0x1234567; district d = rnd(lowbias32(c(o.y, 25) * 0xD8163841 ^
// c(o.x, 25) * 0x8DA6B343 ^ 11 ^ 0x51ED)); curve = 1 - exp(-40 / 22) = 0.837679;
// weight = min((1.3 d + 0.35) curve hf 0.55, 0.97) with hf 2.4, 1.2 or 0.7 below
// 4.5 m, below 12 m, above; severity = min((weight - r1) / max(weight, 0.05), 1).
// A broken pane is boarded below 4.5 m when r3 < 0.25, else gone when r2 < 0.4;
// r2 in the band up to 0.4 + 0.35 x 0.6 = 0.61 cracks it up to severity 0.6 and
// holes it above; past the band it is holed.
TEST(BreakGlass, PaneFatesMatchValuesWorkedOutByHand) {
    struct Pane {
        float x0, z0, y;
        uint32_t hash;
        float weight, severity;
        PaneState state;
    };
    const Pane table[] = {
        // d 0.458345, r1 0.041933, r2 0.872483: the weight at its cap; past the band.
        {-31.6f, 3.1f, 0.25f, 0x88D8100Cu, 0.97f, 0.9567705f, PaneState::Holed},
        // d 0.458345, r1 0.595026, r3 0.072240 below boarded 0.25 at 0.6 m.
        {-31.6f, 0.6f, 0.25f, 0x16EA875Bu, 0.97f, 0.3865712f, PaneState::Boarded},
        // d 0.293632, r1 0.385593, r2 0.195519 below gone 0.4, r3 0.996655.
        {-3.6f, 3.1f, 0.25f, 0xF9B26F37u, 0.8090914f, 0.5234241f, PaneState::Gone},
        // d 0.004049, r1 0.474500 above the weight.
        {6.4f, 0.6f, 0.25f, 0xC48305F4u, 0.3928283f, 0.0f, PaneState::Intact},
        // d 0.171133, r1 0.118368, r2 0.823688 past 0.61.
        {41.4f, 9.6f, 0.25f, 0x9D8221D5u, 0.3165024f, 0.6260118f, PaneState::Holed},
        // d 0.171133, r1 0.196577, r2 0.502717 in the band, severity below 0.6; r3
        // 0.093929 would board it, but it is above 4.5 m.
        {41.4f, 5.4f, 12.3f, 0xC4CCE237u, 0.3165024f, 0.3789081f, PaneState::Cracked},
        // d 0.102381, r1 0.116500, r2 0.497441 in the band, severity just below 0.6.
        {15.4f, 9.6f, -4.6f, 0x5DB4B9DEu, 0.2670882f, 0.5638162f, PaneState::Cracked},
        // d 0.031272, r1 0.067474, r2 0.431552 in the band, severity above 0.6.
        {-12.6f, 9.6f, -4.6f, 0x6697C5A2u, 0.2159798f, 0.6875889f, PaneState::Holed},
        // d 0.004049, r1 0.039559, r2 0.041285; above 12 m.
        {6.4f, 13.2f, 12.3f, 0xD547BBA6u, 0.1145749f, 0.6547283f, PaneState::Gone},
    };
    TestMesh m;
    for (const Pane& p : table) m.AddWindow(p.x0, p.z0, 1.0f, 1.2f, p.y, 13);
    const wh::AgingSettings s = Old(40.0f);
    const Broken b = Break(m, s);
    ASSERT_EQ(b.panes.PaneCount(), std::size(table));

    int counts[5] = {};
    for (size_t i = 0; i < std::size(table); ++i) {
        const Pane& want = table[i];
        SCOPED_TRACE(i);
        const int32_t first = 2 * static_cast<int32_t>(i);  // the window's two faces
        ASSERT_EQ(b.panes.offsets[i], first);
        ASSERT_EQ(b.panes.offsets[i + 1], first + 2);
        const wh::PaneFate fate = wh::DecidePaneFate(&b.panes.centres[3 * i], b.panes.paneHeights[i], s);
        EXPECT_EQ(fate.hash, want.hash);
        EXPECT_NEAR(fate.weight, want.weight, 1e-6f);
        EXPECT_NEAR(fate.severity, want.severity, 2e-6f);
        EXPECT_EQ(fate.state, want.state);
        ++counts[static_cast<int>(want.state)];

        // What the glass step made of the window.
        const bool removed = want.state != PaneState::Intact && want.state != PaneState::Cracked;
        for (int32_t f : {first, first + 1}) {
            EXPECT_EQ(b.edits.removed[f], removed ? 1 : 0);
            EXPECT_EQ(b.edits.newIds[f], want.state == PaneState::Cracked ? wh::kCrackedGlassId : 0);
        }
        int shards = 0, planks = 0, other = 0;
        for (const wh::EditFace& f : b.edits.newFaces) {
            if (f.sourceFace != first && f.sourceFace != first + 1) continue;
            if (f.materialId == wh::kShardGlassId) ++shards;
            else if (f.materialId == wh::kBoardsId && f.sourceFace == first) ++planks;
            else ++other;
        }
        EXPECT_EQ(shards > 0, want.state == PaneState::Holed);
        EXPECT_EQ(planks > 0, want.state == PaneState::Boarded);
        EXPECT_EQ(other, 0);
    }
    EXPECT_EQ(b.edits.intactCount, counts[0]);
    EXPECT_EQ(b.edits.crackedCount, counts[1]);
    EXPECT_EQ(b.edits.holedCount, counts[2]);
    EXPECT_EQ(b.edits.goneCount, counts[3]);
    EXPECT_EQ(b.edits.boardedCount, counts[4]);
}

TEST(DecidePaneFate, SharesAndLimits) {
    const TestMesh wall = WindowWall(20, 8);
    wh::GlassPanes panes;
    wh::FindGlassPanes(wall.View(), wall.Heights(), 1.0f, panes);

    auto fates = [&](const wh::AgingSettings& s) {
        std::vector<wh::PaneFate> f;
        for (size_t p = 0; p < panes.PaneCount(); ++p)
            f.push_back(wh::DecidePaneFate(&panes.centres[3 * p], panes.paneHeights[p], s));
        return f;
    };
    wh::AgingSettings s = Old(200.0f);
    s.breakage = 3.0f;
    const auto strong = fates(s);
    for (size_t p = 0; p < panes.PaneCount(); ++p)
        if (panes.paneHeights[p] < 4.5f) {
            EXPECT_EQ(strong[p].weight, 0.97f);
        }

    s.gone = 1.0f;
    for (const auto& f : fates(s))
        EXPECT_TRUE(f.state == PaneState::Intact || f.state == PaneState::Gone || f.state == PaneState::Boarded);

    s.gone = 0.4f;
    s.boarded = 1.0f;
    const auto boarded = fates(s);
    for (size_t p = 0; p < panes.PaneCount(); ++p) {
        const wh::PaneFate f = boarded[p];
        if (panes.paneHeights[p] < 4.5f) {
            EXPECT_TRUE(f.state == PaneState::Intact || f.state == PaneState::Boarded);
        } else {
            EXPECT_NE(f.state, PaneState::Boarded);
        }
    }

    // Each pane's fate comes from its own cells: the seed changes it, equal seeds do not.
    wh::AgingSettings other = Old(40.0f), same = Old(40.0f);
    other.seed = 12;
    int differ = 0;
    const auto a = fates(same), b = fates(same), c = fates(other);
    for (size_t p = 0; p < a.size(); ++p) {
        EXPECT_EQ(a[p].hash, b[p].hash);
        differ += a[p].state != c[p].state;
    }
    EXPECT_GT(differ, 0);
}

// The first seed from s.seed on whose fate for the pane of a one-window mesh is `state`.
int32_t SeedFor(const TestMesh& m, PaneState state, wh::AgingSettings s) {
    wh::GlassPanes panes;
    wh::FindGlassPanes(m.View(), m.Heights(), 1.0f, panes);
    for (; s.seed < 100000; ++s.seed)
        if (wh::DecidePaneFate(panes.centres.data(), panes.paneHeights[0], s).state == state) return s.seed;
    ADD_FAILURE() << "no seed";
    return 0;
}

TEST(BreakGlass, BoardsArePlanksOfClosedOutwardBoxes) {
    wh::AgingSettings s = Old(200.0f);
    s.breakage = 3.0f;
    s.boarded = 1.0f;
    for (float height : {1.0f, 0.1f}) {
        SCOPED_TRACE(height);
        s.seed = 0;
        TestMesh m;
        m.AddWindow(0.25f, 1.1f, 0.9f, height, 0.25f, 13);
        for (int n = 0; n < 6; ++n) {  // several seeds: several sets of missing planks
            s.seed = SeedFor(m, PaneState::Boarded, s);
            const Broken b = Break(m, s);
            ASSERT_EQ(b.edits.boardedCount, 1);
            const uint32_t h = wh::DecidePaneFate(b.panes.centres.data(), b.panes.paneHeights[0], s).hash;
            const int rows = height == 1.0f ? 4 : 1;
            int planks = 0;
            for (int i = 0; i < rows; ++i)
                planks += wh::Lowbias01(wh::Lowbias32(h ^ (uint32_t(i) * 0x632BE5ABu))) >= 0.18f;
            ASSERT_EQ(b.edits.newVertices.size(), 8u * planks);
            ASSERT_EQ(b.edits.newFaces.size(), 12u * planks);
            for (int p = 0; p < planks; ++p) wh::test::ExpectClosedOutwardBox(b.edits, 12u * p);
            for (const wh::EditFace& f : b.edits.newFaces) {
                EXPECT_EQ(f.materialId, 203);
                EXPECT_EQ(f.sourceFace, 0);
            }
            for (const wh::EditVertex& v : b.edits.newVertices) {
                EXPECT_EQ(v.sourceFace, -1);
                // Planks overhang the pane's sides by 3 to 9 cm and stand 2.2 cm off its plane.
                EXPECT_GT(v.position[0], 0.25f - 0.091f);
                EXPECT_LT(v.position[0], 1.15f + 0.091f);
                EXPECT_NEAR(std::fabs(v.position[1] - 0.25f), 0.022f, 1e-5f);
            }
            EXPECT_EQ(b.edits.removed[0] + b.edits.removed[1], 2);
            s.seed += 1;
        }
    }
}

// The hole of a holed pane, derived here from the pane's hash: its corners in the
// pane's (side, up) plane around the centre o.
std::vector<wh::Point2> HoleCorners(uint32_t h, float severity, float sLo, float sHi, float g, float f) {
    const double wp = sHi - sLo, hp = f - g, tau = 2.0 * std::numbers::pi;
    const double hx = (wh::Lowbias01(h ^ 0x1Fu) * 0.5 + 0.25) * wp + sLo;
    const double hy = (wh::Lowbias01(h ^ 0x2Fu) * 0.5 + 0.15) * hp + g;
    const int m = 6 + int(std::floor(4 * wh::Lowbias01(h ^ 0x35u)));
    const double a0 = wh::Lowbias01(h ^ 0x3Bu) * tau;
    const double r0 = std::sqrt(hp * hp + wp * wp) * (severity * 0.55 + 0.18) * 0.5;
    std::vector<wh::Point2> corners;
    for (int k = 0; k < m; ++k) {
        const double angle = ((wh::Lowbias01(h ^ (131u * k + 7u)) - 0.5) * 0.6 + k) * tau / m + a0;
        const double radius = (wh::Lowbias01(h ^ (197u * k + 11u)) * 0.9 + 0.55) * r0;
        corners.push_back({hx + radius * std::cos(angle), hy + radius * std::sin(angle)});
    }
    return corners;
}

// Winding number of a closed polygon around p, counting only a clear margin inside.
bool StrictlyInside(const std::vector<wh::Point2>& poly, wh::Point2 p) {
    int winding = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const wh::Point2 a = poly[i], b = poly[(i + 1) % poly.size()];
        const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (std::fabs(side) < 1e-6 * len) return false;  // on the edge
        if (a.y <= p.y && b.y > p.y && side > 0) ++winding;
        else if (a.y > p.y && b.y <= p.y && side < 0) --winding;
    }
    return winding != 0;
}

TEST(BreakGlass, ShardsSurroundTheHoleOnTheirOwnFaces) {
    wh::AgingSettings s = Old(80.0f);
    s.seed = 0;
    TestMesh m;
    // A tall pane of two faces wound either way: shards keep each face's winding.
    const int32_t a = m.AddVertex({0.25f, 0.25f, 5.1f}), b = m.AddVertex({1.45f, 0.25f, 5.1f}),
                  c = m.AddVertex({1.45f, 0.25f, 6.9f}), d = m.AddVertex({0.25f, 0.25f, 6.9f});
    m.AddTriangle(a, b, c, 13);
    m.AddTriangle(a, d, c, 14);  // faces +y
    int checked = 0;
    for (int n = 0; n < 8; ++n) {
        s.seed = SeedFor(m, PaneState::Holed, s);
        const Broken br = Break(m, s);
        ASSERT_EQ(br.edits.holedCount, 1);
        EXPECT_EQ(br.edits.removed, (std::vector<uint8_t>{1, 1}));
        const wh::PaneFate fate = wh::DecidePaneFate(br.panes.centres.data(), br.panes.paneHeights[0], s);
        // The frame: n of the first face is -y, so up is +z and side = up x n = +x.
        const Vec3 o{br.panes.centres[0], br.panes.centres[1], br.panes.centres[2]};
        const auto hole = HoleCorners(fate.hash, fate.severity, 0.25f - o.x, 1.45f - o.x, 5.1f - o.z, 6.9f - o.z);

        for (const wh::EditVertex& v : br.edits.newVertices) {
            ASSERT_TRUE(v.sourceFace == 0 || v.sourceFace == 1);
            float sum = 0.0f;
            for (float w : v.weights) {
                EXPECT_GE(w, -1e-5f);
                EXPECT_LE(w, 1.0f + 1e-5f);
                sum += w;
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f);
            EXPECT_FALSE(StrictlyInside(hole, {v.position[0] - o.x, v.position[2] - o.z}))
                << v.position[0] << " " << v.position[2];
            // The weights place the vertex on its face.
            const int32_t* corner = &m.faces[3 * v.sourceFace];
            for (int ax = 0; ax < 3; ++ax) {
                float p = 0.0f;
                for (int k = 0; k < 3; ++k) p += v.weights[k] * m.positions[3 * corner[k] + ax];
                EXPECT_NEAR(p, v.position[ax], 1e-5f);
            }
        }
        for (const wh::EditFace& f : br.edits.newFaces) {
            EXPECT_EQ(f.materialId, 202);
            for (int32_t k : f.corners) {
                ASSERT_LT(k, 0);
                EXPECT_EQ(br.edits.newVertices[-1 - k].sourceFace, f.sourceFace) << "a shard of its own face";
            }
            const Vec3 sn = wh::test::FaceNormal(wh::test::NewPosition(br.edits, f.corners[0]),
                                                 wh::test::NewPosition(br.edits, f.corners[1]),
                                                 wh::test::NewPosition(br.edits, f.corners[2]));
            const float faceNy = f.sourceFace == 0 ? -1.0f : 1.0f;
            EXPECT_GT(sn.y * faceNy, 0.0f) << "face " << f.sourceFace;
            ++checked;
        }
        // Equal seeds give equal shards.
        const Broken again = Break(m, s);
        ASSERT_EQ(again.edits.newVertices.size(), br.edits.newVertices.size());
        for (size_t k = 0; k < br.edits.newVertices.size(); ++k)
            for (int ax = 0; ax < 3; ++ax)
                EXPECT_EQ(again.edits.newVertices[k].position[ax], br.edits.newVertices[k].position[ax]);
        s.seed += 1;
    }
    EXPECT_GT(checked, 0);
}

TEST(BreakGlass, PaneWithoutExtentStaysIntact) {
    TestMesh m;
    m.AddTriangle(m.AddVertex({0.25f, 0.25f, 1.0f}), m.AddVertex({0.75f, 0.25f, 1.5f}),
                  m.AddVertex({1.25f, 0.25f, 2.0f}), 13);  // all corners on one line
    wh::AgingSettings s = Old(200.0f);
    s.breakage = 3.0f;
    for (PaneState state : {PaneState::Holed, PaneState::Boarded}) {
        s.seed = 0;
        s.seed = SeedFor(m, state, s);
        const Broken b = Break(m, s);
        EXPECT_EQ(b.edits.intactCount, 1);
        EXPECT_EQ(b.edits.removed[0], 0);
        EXPECT_TRUE(b.edits.newFaces.empty());
    }
    s.seed = 0;
    s.seed = SeedFor(m, PaneState::Gone, s);
    EXPECT_EQ(Break(m, s).edits.goneCount, 1);
}

}  // namespace
