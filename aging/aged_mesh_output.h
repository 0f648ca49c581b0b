// The output step of the aging modifier: the input mesh rebuilt from the cached
// results of the glass and ruin steps, other map channels carried over to the new
// topology or switched off, and the grime, moss and salt values in their channels.
#pragma once

#include "aging/aging_input.h"
#include "aging/engine/aging_records.h"
#include "aging/engine/weathering.h"

#include <span>

class Mesh;

// Value of a vertex the ruins add from nothing (rubble, planks): dusty, a little moss.
inline constexpr wh::Weathering kLooseWeathering{0.35f, 0.05f, 0.0f};

// mesh is the mesh `input` was copied from; weathering has one triple per input
// vertex and edits one flag per input face. Map faces that index past their map
// vertices read (0, 0, 0) where new vertices blend them.
void WriteAgedMesh(Mesh& mesh, const AgingInput& input, std::span<const wh::Weathering> weathering,
                   const wh::MeshEdits& edits, int grimeChannel);
