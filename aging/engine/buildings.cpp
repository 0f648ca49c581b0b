/*
 * Groups the building-material faces of a mesh into buildings, writing a building index per face
 * and a bounding box per building. Faces are joined through UnionFind whenever they share a corner
 * position as WeldMap welds them, and each joined group gets one box. The boxes are then visited
 * largest footprint first. A box whose centre lies within 1 m of an already listed box's
 * footprint, and whose top is at most 1 m above that box's top, joins it; FootprintGrid supplies
 * the candidates. The final groups are numbered in the order of their lowest box index, and their
 * boxes are merged.
 */
#include "aging/engine/buildings.h"

#include "aging/engine/lattice_hash.h"
#include "aging/engine/material_classes.h"
#include "aging/engine/mesh_view_access.h"
#include "aging/engine/union_find.h"
#include "aging/engine/weld_map.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace wh {
namespace {

struct Box {
    // The bounds start inverted at ±1e30 so that the first Grow sets them.
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};

    void Grow(const Vec3& p) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    void Grow(const Box& b) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], b.lo[a]);
            hi[a] = std::max(hi[a], b.hi[a]);
        }
    }
    float Footprint() const { return (hi[0] - lo[0]) * (hi[1] - lo[1]); }
};

// Footprints listed per grid cell, in listing order. A footprint over very many cells
// is kept in one list of wide boxes instead, which a lookup merges by listing order, so
// that a stray vertex far away cannot make the grid huge.
class FootprintGrid {
public:
    explicit FootprintGrid(double cell) : cell_(cell) {}

    int64_t Cell(float v) const { return FloorToCell(double(v) / cell_); }

    // order goes up by one on every call, whether the box is stored wide or narrow, so Visit can
    // merge both lists by it.
    void List(int32_t box, const Box& b) {
        const int64_t x0 = Cell(b.lo[0]), x1 = Cell(b.hi[0]), y0 = Cell(b.lo[1]), y1 = Cell(b.hi[1]);
        const int64_t nx = x1 - x0 + 1, ny = y1 - y0 + 1;
        const int32_t order = listed_++;
        // A box goes into the wide list when its cell span is below 1 or exceeds 4096 cells on
        // either axis or in total. Example: with 20 m cells, a 2 km square spans 101 × 101 = 10201
        // cells, so it is stored wide.
        if (nx < 1 || ny < 1 || nx > kWideCells || ny > kWideCells || nx * ny > kWideCells) {
            wide_.push_back({order, box, x0, x1, y0, y1});
            return;
        }
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y) cells_[Key(x, y)].push_back({order, box});
    }

    // Calls take(box) for the boxes listed in the cell of (x, y), in listing order,
    // until it returns true.
    template <class Take>
    void Visit(float x, float y, Take take) const {
        // Both lists are sorted by order, so a two-pointer merge that skips wide entries not
        // covering the cell visits the candidates in listing order.
        const int64_t cx = Cell(x), cy = Cell(y);
        const auto it = cells_.find(Key(cx, cy));
        const std::vector<Entry> none;
        const std::vector<Entry>& narrow = it == cells_.end() ? none : it->second;
        size_t n = 0, w = 0;
        for (;;) {
            while (w < wide_.size() && !wide_[w].Covers(cx, cy)) ++w;
            const bool haveNarrow = n < narrow.size(), haveWide = w < wide_.size();
            if (!haveNarrow && !haveWide) return;
            if (haveWide && (!haveNarrow || wide_[w].order < narrow[n].order)) {
                if (take(wide_[w++].box)) return;
            } else if (take(narrow[n++].box)) {
                return;
            }
        }
    }

private:
    static constexpr int64_t kWideCells = 4096;
    struct Entry {
        int32_t order, box;
    };
    struct WideEntry {
        int32_t order, box;
        int64_t x0, x1, y0, y1;
        bool Covers(int64_t x, int64_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    };
    static uint64_t Key(int64_t x, int64_t y) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
    }

    double cell_;
    int32_t listed_ = 0;
    std::unordered_map<uint64_t, std::vector<Entry>> cells_;
    std::vector<WideEntry> wide_;
};

}  // namespace

void FindBuildings(const MeshView& view, float unitsPerMetre, BuildingBoxes& buildings) {
    const float upm = ResolvedUnitsPerMetre(unitsPerMetre);
    buildings.boxes.clear();
    // Every face starts with no building (-1); a negative faceCount gives an empty array.
    buildings.faceBuilding.assign(static_cast<size_t>(std::max(view.faceCount, 0)), -1);

    // Faces that share a welded corner belong to one building.
    std::vector<int32_t> faces;
    for (int32_t f = 0; f < view.faceCount; ++f) {
        int32_t c[3];
        // Only faces with a building material id and valid corners take part.
        if (IsBuildingId(FaceMaterial(view, f)) && FaceCorners(view, f, c)) faces.push_back(f);
    }
    if (faces.empty()) return;
    WeldMap weld(upm * 0.002f, 3 * faces.size());
    std::vector<int32_t> registrant;  // per welded id: the first local face with it
    UnionFind joined(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
        int32_t c[3];
        FaceCorners(view, faces[i], c);
        for (int32_t v : c) {
            const int32_t id = weld.WeldedIndex(view.positions + 3 * size_t(v));
            // An id equal to registrant.size() is taken as newly seen, and this face registers it.
            // An id seen before unites this face with the face that registered it.
            if (static_cast<size_t>(id) == registrant.size()) registrant.push_back(static_cast<int32_t>(i));
            else joined.Unite(static_cast<int32_t>(i), registrant[id]);
        }
    }

    std::vector<Box> boxes;
    std::vector<int32_t> boxOfRoot(faces.size(), -1);
    for (size_t i = 0; i < faces.size(); ++i) {
        // The first face of each joined group, in face order, creates its box, so boxes are
        // numbered by their lowest face.
        int32_t& box = boxOfRoot[joined.Find(static_cast<int32_t>(i))];
        if (box < 0) {
            box = static_cast<int32_t>(boxes.size());
            boxes.emplace_back();
        }
        buildings.faceBuilding[faces[i]] = box;
        int32_t c[3];
        FaceCorners(view, faces[i], c);
        for (int32_t v : c) boxes[box].Grow(VertexPosition(view, v));
    }

    // Merge rooftop structures into the building below, largest footprints first.
    std::vector<float> footprint(boxes.size());
    for (size_t j = 0; j < boxes.size(); ++j) {
        const float a = boxes[j].Footprint();
        // A NaN footprint is mapped to -INFINITY so that it sorts last.
        footprint[j] = std::isnan(a) ? -INFINITY : a;
    }
    std::vector<int32_t> order(boxes.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps index order among equal footprints, so the merge does not vary from run to
    // run.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return footprint[a] > footprint[b]; });
    std::vector<int32_t> leader(boxes.size(), -1);
    FootprintGrid grid(20.0 * upm);
    for (int32_t w : order) {
        const Box& bw = boxes[w];
        const float cx = (bw.lo[0] + bw.hi[0]) * 0.5f, cy = (bw.lo[1] + bw.hi[1]) * 0.5f;
        grid.Visit(cx, cy, [&](int32_t b) {
            const Box& bb = boxes[b];
            // The centre may lie up to 1 m outside the candidate's footprint, and the visited
            // box's top may rise at most 1 m above the candidate's top. The first candidate in
            // listing order, which is the largest, wins.
            if (cx >= bb.lo[0] - upm && cx <= bb.hi[0] + upm && cy >= bb.lo[1] - upm && cy <= bb.hi[1] + upm &&
                bw.hi[2] <= bb.hi[2] + upm) {
                leader[w] = b;
                return true;
            }
            return false;
        });
        // Only boxes with no host are listed, so every listed box leads itself and every other box
        // points directly at a leader, one step away.
        if (leader[w] < 0) {
            leader[w] = w;
            grid.List(w, bw);
        }
    }

    // Number the groups in the order of their lowest box.
    std::vector<int32_t> renumber(boxes.size(), -1);
    std::vector<Box> merged;
    for (size_t j = 0; j < boxes.size(); ++j) {
        // Groups are numbered as their leaders are first reached in box index order.
        int32_t& index = renumber[leader[j]];
        if (index < 0) {
            index = static_cast<int32_t>(merged.size());
            merged.emplace_back();
        }
        merged[index].Grow(boxes[j]);
    }
    // faceBuilding held raw box indices until here; they are now mapped to the merged group
    // numbers.
    for (int32_t& b : buildings.faceBuilding)
        if (b >= 0) b = renumber[leader[b]];
    buildings.boxes.reserve(merged.size() * 6);
    for (const Box& b : merged) buildings.boxes.insert(buildings.boxes.end(), {b.lo[0], b.lo[1], b.lo[2], b.hi[0], b.hi[1], b.hi[2]});
}

}  // namespace wh
