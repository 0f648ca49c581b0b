// Test control: meshes of a known shape for tests and benchmarks. Never included
// by plug-in code.
#pragma once

#include "platform/host/scene/mesh.h"

namespace simhost::testcontrol {

// Makes mesh a grid of w x h unit quads in the z = 0 plane, two triangles each
// (corners a, b, d and a, d, c of each quad, counter-clockwise seen from +z),
// with channel-1 coordinates (x / w, y / h), smoothing group 1 and material id id.
void FillGrid(Mesh& mesh, int w, int h, MtlID id = 0);

}  // namespace simhost::testcontrol
