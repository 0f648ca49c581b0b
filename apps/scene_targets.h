// Target triangles put into the simulated host's scene as mesh nodes: the
// triangles with a city material id become one city-generator object (its face
// ids the city ids - 1), the others one plain mesh object.
#pragma once

#include "growth/plan/growth_plan.h"

#include <vector>

class Interface;
class INode;

namespace wh::app {

// Adds up to two nodes under the scene root (city first) and answers them; a
// part without triangles adds no node.
std::vector<INode*> AddTargetNodes(const TargetTriangles& targets, Interface& ip);

}  // namespace wh::app
