// Test controls of the scene walk; never included by plug-in code.
#pragma once

#include <cstddef>

namespace owscene::testcontrol {

// Empties all three node caches and forgets that ClearNodeCaches is registered, as
// in a new process.
void ResetNodeCaches();
// Entries of each cache.
size_t CloudGridEntries();
size_t ShapeFieldEntries();
size_t TornadoGridEntries();
// Shape fields built (or tried) since the last reset.
int ShapeFieldBuilds();

}  // namespace owscene::testcontrol
