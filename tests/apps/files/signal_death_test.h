// For death tests whose process a signal ends as it would end a run.
#pragma once

#include <csignal>

#include <sys/resource.h>

namespace whtest {

// Called first in the dying process: no core file from the signals that leave one, and
// SIGPROF, which gtest ignores while it starts the process, back to its default.
inline void ReadyToDieOfSignals() {
    const struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
    std::signal(SIGPROF, SIG_DFL);
}

}  // namespace whtest
