// Test control of the fork-join helpers; never used by plug-in code.
#pragma once

namespace wh::testcontrol {

// While set, every attempt to start a worker thread (or a dedicated thread) fails as
// if the system refused. Setting it also stops the pool's running threads (call it
// between fork-join calls), so the next call has to start them and runs its work on
// the calling thread.
void SetFailThreadStarts(bool fail);

}  // namespace wh::testcontrol
