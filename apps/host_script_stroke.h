// A script's paint stroke in the growth job: one dab stroke along a lawn through
// the loaded deliverable's wildholdPaintStroke, and the painted triangles read
// back with wildholdCount, called as a script calls them.
#pragma once

#include "common/vec_math.h"

#include <string>
#include <vector>

class INode;

namespace wh::app {

struct ScriptStrokeRun {
  int painted = -1;  // the answer of wildholdPaintStroke
  int counted = -1;  // the answer of wildholdCount node #triangles
};

// Paints with the 1-based `brush` along world points; false with an error when a
// script function is missing or registered twice, raises a script error or
// paints nothing.
bool ScriptStrokeOnHost(INode* node, int brush, const std::vector<Vec3>& points, float unitsPerMetre,
                        ScriptStrokeRun& run, std::string& error);

// The report's line on the script stroke; ends in a newline.
std::string FormatScriptStrokeReport(const ScriptStrokeRun& run);

}  // namespace wh::app
