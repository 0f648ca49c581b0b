/*
 * Builds the table of built-in brushes once and hands out the same read-only vector afterwards.
 * Each row starts from the Brush defaults plus a name and kind, overrides only the settings that
 * differ, and is appended in a fixed order. A row's position is its brush index, so inserting,
 * removing or reordering rows changes which brush every stored index picks.
 */
#include "growth/generator/brush.h"

namespace wh {
namespace {

// Plain setters for the three channels of one colour, with no limiting; the values are linear RGB
// as the Brush record states.
void SetBark(Brush& b, float r, float g, float bl) { b.barkR = r; b.barkG = g; b.barkB = bl; }
void SetLeaf(Brush& b, float r, float g, float bl) { b.leafR = r; b.leafG = g; b.leafB = bl; }
void SetPetal(Brush& b, float r, float g, float bl) { b.petalR = r; b.petalG = g; b.petalB = bl; }

// The kind is stored as its plain int, as Brush::kind keeps it. Every field not set afterwards
// keeps its default from the Brush declaration, so changing a default there changes every row that
// does not override it.
Brush Row(const char* name, BrushKind kind) {
    Brush b;
    b.name = name;
    b.kind = static_cast<int32_t>(kind);
    return b;
}

std::vector<Brush> MakeTable() {
    std::vector<Brush> t;
    // Sized for the fourteen rows below; pushing more rows would still work, but
    // kBuiltInBrushCount would then be wrong.
    t.reserve(kBuiltInBrushCount);
    {
        // Row 0. Grass tufts use grassBlades, segments, droop, width and height; stem settings
        // such as branches and petals have no effect on them.
        Brush b = Row("Wild Grass", BrushKind::GrassTuft);
        b.density = 10.0f; b.spread = 0.3f; b.height = 0.45f; b.width = 0.006f; b.segments = 5;
        b.droop = 0.35f; b.grassBlades = 14;
        SetLeaf(b, 0.22f, 0.4f, 0.1f);
        t.push_back(b);
    }
    {
        Brush b = Row("Dry Grass", BrushKind::GrassTuft);
        b.density = 10.0f; b.spread = 0.3f; b.height = 0.6f; b.width = 0.005f; b.segments = 5;
        b.droop = 0.45f; b.grassBlades = 16;
        SetLeaf(b, 0.55f, 0.48f, 0.25f);
        t.push_back(b);
    }
    {
        // Three branches, but levels keeps its default of 1: the main stem branches once, and the
        // branches are built at level 0, so they grow no further branches.
        Brush b = Row("Weeds", BrushKind::StemPlant);
        b.density = 5.0f; b.spread = 0.2f; b.height = 0.4f; b.width = 0.004f; b.segments = 6;
        b.branches = 3; b.leavesPerSeg = 2; b.leafLength = 0.05f; b.leafWidth = 0.02f;
        t.push_back(b);
    }
    {
        // No leaves. The 14 petals form the tip flower on the main stem only.
        Brush b = Row("Dandelions", BrushKind::StemPlant);
        b.density = 6.0f; b.spread = 0.3f; b.height = 0.25f; b.width = 0.003f; b.segments = 5;
        b.leavesPerSeg = 0; b.petals = 14; b.flowerSize = 0.025f;
        SetPetal(b, 0.95f, 0.8f, 0.1f);
        t.push_back(b);
    }
    {
        Brush b = Row("Red Poppies", BrushKind::StemPlant);
        b.density = 5.0f; b.spread = 0.3f; b.height = 0.5f; b.width = 0.003f; b.segments = 6;
        // With leafStart 0, the first leaf index is max(1, 0) = 1, so leaves begin at the end of
        // the first segment.
        b.leavesPerSeg = 1; b.leafStart = 0.0f; b.leafLength = 0.06f; b.petals = 5; b.flowerSize = 0.04f;
        SetPetal(b, 0.85f, 0.08f, 0.05f);
        t.push_back(b);
    }
    {
        Brush b = Row("Fern", BrushKind::StemPlant);
        b.density = 2.0f; b.spread = 0.2f; b.upright = 0.6f; b.height = 0.7f; b.width = 0.005f;
        b.segments = 10; b.droop = 0.6f; b.leavesPerSeg = 4; b.leafStart = 0.1f; b.leafLength = 0.09f;
        b.leafWidth = 0.02f; b.leafAngle = 80.0f; b.leafDroop = 0.1f;
        SetLeaf(b, 0.12f, 0.35f, 0.08f);
        t.push_back(b);
    }
    {
        // A Vine row: built as a single plant it goes through the stem builder. Here density
        // counts leaves per metre of vine. The tube has four sides.
        Brush b = Row("Ivy", BrushKind::Vine);
        b.density = 70.0f; b.width = 0.012f; b.sides = 4; b.leafLength = 0.13f; b.leafWidth = 0.11f;
        b.leafDroop = 0.6f;
        SetBark(b, 0.25f, 0.18f, 0.1f);
        SetLeaf(b, 0.08f, 0.25f, 0.06f);
        t.push_back(b);
    }
    {
        // With levels 2, each of the main stem's 7 branches carries 7 more, so one bush has 1 + 7
        // + 49 = 57 stems.
        Brush b = Row("Bush", BrushKind::StemPlant);
        b.density = 1.2f; b.spread = 0.4f; b.upright = 0.9f; b.height = 0.9f; b.heightVar = 0.3f;
        b.width = 0.02f; b.segments = 6; b.branches = 7; b.branchStart = 0.1f; b.branchAngle = 45.0f;
        b.branchLength = 0.7f; b.levels = 2; b.leavesPerSeg = 4; b.leafLength = 0.06f; b.leafWidth = 0.035f;
        SetBark(b, 0.25f, 0.2f, 0.12f);
        t.push_back(b);
    }
    {
        // Leaves start at 40% of each stem's segments, trunk included, so the lower trunk stays
        // bare.
        Brush b = Row("Young Tree", BrushKind::StemPlant);
        b.density = 0.3f; b.spread = 0.5f; b.upright = 1.0f; b.height = 4.5f; b.heightVar = 0.25f;
        b.width = 0.08f; b.segments = 10; b.droop = 0.1f; b.wiggle = 0.15f; b.sides = 7; b.branches = 9;
        b.branchStart = 0.35f; b.branchAngle = 50.0f; b.branchLength = 0.55f; b.levels = 2;
        b.leavesPerSeg = 6; b.leafStart = 0.4f; b.leafLength = 0.09f; b.leafWidth = 0.05f;
        SetBark(b, 0.28f, 0.22f, 0.16f);
        t.push_back(b);
    }
    {
        // No leaves and no petals: the tree is bark tubes only.
        Brush b = Row("Dead Tree", BrushKind::StemPlant);
        b.density = 0.3f; b.spread = 0.5f; b.upright = 1.0f; b.height = 4.0f; b.width = 0.09f;
        b.segments = 10; b.droop = 0.05f; b.wiggle = 0.35f; b.sides = 7; b.branches = 7;
        b.branchStart = 0.3f; b.branchAngle = 55.0f; b.branchLength = 0.6f; b.levels = 2; b.leavesPerSeg = 0;
        SetBark(b, 0.3f, 0.27f, 0.24f);
        t.push_back(b);
    }
    {
        // The lowest segment count the builders allow. The upright value of 0.2 makes the tufts
        // lean mostly along the surface normal.
        Brush b = Row("Moss Clumps", BrushKind::GrassTuft);
        b.density = 25.0f; b.spread = 0.25f; b.upright = 0.2f; b.height = 0.04f; b.width = 0.01f;
        b.segments = 2; b.droop = 0.8f; b.grassBlades = 10;
        SetLeaf(b, 0.2f, 0.32f, 0.08f);
        t.push_back(b);
    }
    {
        // A cap: the bark colour paints the thin stem. Because glow is above 0, the cap's
        // triangles go to the glow part in the petal colour.
        Brush b = Row("Glow Mushrooms", BrushKind::Cap);
        b.density = 8.0f; b.spread = 0.25f; b.upright = 0.7f; b.height = 0.08f; b.heightVar = 0.5f;
        b.width = 0.006f; b.segments = 3; b.flowerSize = 0.035f; b.glow = 4.0f;
        SetBark(b, 0.75f, 0.8f, 0.7f);
        SetPetal(b, 0.2f, 0.95f, 0.85f);
        t.push_back(b);
    }
    {
        // Glow above 0 moves the seven tip petals from the petal part to the glow part.
        Brush b = Row("Glow Flowers", BrushKind::StemPlant);
        b.density = 5.0f; b.spread = 0.3f; b.height = 0.35f; b.width = 0.003f; b.segments = 6;
        b.leavesPerSeg = 1; b.petals = 7; b.flowerSize = 0.035f; b.glow = 3.0f;
        SetPetal(b, 0.75f, 0.25f, 1.0f);
        t.push_back(b);
    }
    {
        // A colourVar twice the default, so tall tufts differ more in brightness and hue.
        Brush b = Row("Tall Grass", BrushKind::GrassTuft);
        b.density = 12.0f; b.spread = 0.35f; b.height = 1.0f; b.heightVar = 0.3f; b.width = 0.007f;
        b.segments = 6; b.droop = 0.3f; b.grassBlades = 20; b.colourVar = 0.3f;
        SetLeaf(b, 0.42f, 0.4f, 0.16f);
        t.push_back(b);
    }
    return t;
}

}  // namespace

const std::vector<Brush>& BuiltInBrushes() {
    // Function-local static: MakeTable runs on the first call only, and every call returns a
    // reference to the same vector.
    static const std::vector<Brush> table = MakeTable();
    return table;
}

}  // namespace wh
