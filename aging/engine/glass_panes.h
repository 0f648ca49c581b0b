// Window panes of a building mesh and what the years do to them: intact, cracked,
// holed with shards around the hole, gone, or boarded up with planks.
#pragma once

#include "aging/engine/aging_records.h"

#include <cstdint>
#include <span>

namespace wh {

// Fills panes from the mesh's pane glass (ids 13 and 14): faces welded at 1 mm that
// share an edge and are parallel (|cos| >= 0.995) form a group; a group of fewer than
// 3 faces or at most 12 square metres is one pane, a larger one splits into single
// faces paired across their longest edge. Groups come in the order of their lowest
// face. heights: metres above the lowest point per vertex; a vertex beyond it takes its
// height from its z above the lowest vertex.
void FindGlassPanes(const MeshView& view, std::span<const float> heights, float unitsPerMetre, GlassPanes& panes);

enum class PaneState : uint8_t { Intact, Cracked, Holed, Gone, Boarded };

// The decision for one pane, from hashes of the cells around its centre.
struct PaneFate {
    PaneState state = PaneState::Intact;
    uint32_t hash = 0;      // the pane's hash, which also shapes its hole or planks
    float weight = 0.0f;    // chance to break, at most 0.97
    float severity = 0.0f;  // 0..1, how badly a broken pane broke
};

// centre: scene units; heightMetres: the pane's lowest corner above the lowest point.
PaneFate DecidePaneFate(const float* centre, float heightMetres, const AgingSettings& settings);

// Rebuilds edits from scratch for the panes: removed, recoloured and new faces, and
// the pane counts. A holed or boarded pane with no extent in its plane stays intact.
void BreakGlass(const MeshView& view, const GlassPanes& panes, const AgingSettings& settings, MeshEdits& edits);

}  // namespace wh
