// The plant generator: one brush, a place, a seed and a scale give the triangles of one
// plant. Pure and deterministic: equal inputs give bit-identical triangles, so any
// planted or painted plant can be rebuilt at any time. Threads may build plants at
// once as long as each appends to its own PlantMesh.
#pragma once

#include "growth/generator/brush.h"
#include "growth/generator/plant_build_state.h"
#include "growth/generator/plant_mesh.h"

#include <cstddef>
#include <cstdint>

namespace wh {

// Appends one plant to `mesh` (never removes anything). position is in scene units,
// normal need not be unit length; lengths of the brush are multiplied by scale.
void BuildPlant(const Brush& brush, const float position[3], const float normal[3], uint32_t seed,
                float unitsPerMetre, float scale, PlantMesh& mesh);

// The triangles BuildPlant appends for `brush` at `scale`, counted without building it:
// the counts of the generator's forms depend on the brush and the scale, never on the
// place or the seed. Kept in step with the builders below; callers that size buffers
// from it still check what was built.
size_t PlantTriangleCount(const Brush& brush, float scale);

// The form builders BuildPlant dispatches to (metres, drawing from s).
void BuildStem(PlantBuildState& s, const Vec3& base, const Vec3& dir, float length, float radius,
               int segments, int level);
void BuildGrassTuft(PlantBuildState& s, const Vec3& base, const Vec3& dir, float height);
void BuildCap(PlantBuildState& s, const Vec3& base, const Vec3& dir, float height);

// Stems of this radius (metres) or thinner get no tube, only leaves, branches and flower.
inline constexpr float kMinTubeRadius = 0.0005f;

}  // namespace wh
