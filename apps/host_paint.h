// Painting in the growth job: the loaded deliverable's paint mode, entered
// through the plant object's Paint rollout and driven with the host's mouse
// over the scene, as an artist paints, seen from one fixed
// camera above a lawn: a vine up the nearest wall, two dab strokes on the
// lawn, then one erase stroke (Ctrl held at the press) across them; then a
// script paints one more dab stroke on the lawn.
#pragma once

#include "apps/host_script_stroke.h"
#include "growth/plan/growth_plan.h"

#include <cstddef>
#include <string>

class INode;
class Interface;
class Object;

namespace wh::app {

struct HostPaintRun {
  std::size_t strokes = 0;        // paint strokes, the vine's included
  std::size_t vines = 0;          // painted items after the paint strokes
  std::size_t vinePoints = 0;     // points of their paths
  std::size_t plants = 0;
  std::size_t vinesLeft = 0;      // after the erase stroke
  std::size_t vinePointsLeft = 0;
  std::size_t plantsLeft = 0;
  std::size_t triangles = 0;      // painted triangles at the end
  int undoSteps = 0;              // one per stroke
  double ms = 0.0;
  ScriptStrokeRun script;         // one more dab stroke, painted by a script after the others
};

// Paints on the plant object `obj` of `node` (identity transform, selected)
// over the targets, which are in the scene; unitsPerMetre is theirs. Works the
// object's Paint rollout as an artist does: picks each brush in the list and
// presses PAINT; then a script paints one more stroke. False with an error
// when the object shows no Paint rollout or PAINT starts no paint mode, the
// targets have no lawn or wall to paint on, the strokes painted nothing or the
// script stroke failed. A stroke that ran out of memory, which the plug-in takes
// back without a word, throws std::bad_alloc, as memory running out in any step does.
bool PaintOnHost(Interface& ip, Object* obj, INode* node, const TargetTriangles& targets, float unitsPerMetre,
                 HostPaintRun& paint, std::string& error);

// The report's line on painting; ends in a newline.
std::string FormatPaintReport(const HostPaintRun& paint);

}  // namespace wh::app
