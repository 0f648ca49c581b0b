// Test controls of the mesh extraction; never used by plug-in code.
#pragma once

namespace owmesh::testcontrol {

// Workers of the corner bake in every extraction (0: the hardware count).
void SetCornerBakeThreads(unsigned threads);
// Forgets the system shutdown, so that later tests extract again.
void ResetShutDown();

}  // namespace owmesh::testcontrol
