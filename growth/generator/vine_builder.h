// Vines: a brush applied along a path of stroke points instead of at one point, and
// the anchors at which a painted stroke places its plants.
#pragma once

#include "growth/generator/brush.h"
#include "growth/generator/plant_mesh.h"
#include "growth/generator/stroke_point.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wh {

// Appends the vine along `path` (scene units) to `mesh`: a tube held a little off
// the surface with leaves; `leafFactor` scales the brush's leaves per metre. A path
// of fewer than two points adds nothing.
void BuildVine(const Brush& brush, const std::vector<StrokePoint>& path, uint32_t seed, float unitsPerMetre,
               float scale, float leafFactor, PlantMesh& mesh);

// The triangles BuildVine appends for these arguments, counted without building: a
// tube and at least one leaf on every usable segment.
size_t VineTriangleCount(const Brush& brush, const std::vector<StrokePoint>& path, float unitsPerMetre, float scale,
                         float leafFactor);

// The entry point of stroke rebuilds and the grown mesh; builds what BuildVine builds.
void BuildVineWithWind(const Brush& brush, const std::vector<StrokePoint>& path, uint32_t seed,
                       float unitsPerMetre, float scale, float leafFactor, PlantMesh& mesh);

// Appends anchors spaced about 1 / (densityFactor x density) metres apart along the
// path, jittered sideways by the brush's spread; `anchors` is not cleared.
void SampleVineAnchors(const Brush& brush, const std::vector<StrokePoint>& path, uint32_t seed,
                       float unitsPerMetre, float scale, float densityFactor, std::vector<VineAnchor>& anchors);

}  // namespace wh
