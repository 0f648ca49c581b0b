// Test control of the threads the project starts; never used by plug-in code.
#pragma once

namespace wh::testcontrol {

// While set, Thread::Start fails as if the system refused, for pool threads and
// dedicated threads alike. Threads already running go on: tests set it through the
// fork-join helpers' control (common/fork_join_test_control.h), which also stops the
// pool's.
void SetRefuseThreadStarts(bool refuse);

}  // namespace wh::testcontrol
