// Test control of the fork-join helpers; never used by plug-in code.
#pragma once

namespace wh::testcontrol {

// While set, every attempt to start a worker thread fails as if the system refused.
void SetFailThreadStarts(bool fail);

}  // namespace wh::testcontrol
