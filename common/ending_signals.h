// The signals that end a process and can be caught, and how threads keep them away.
//
// Only the main thread takes them: every other thread the process starts blocks them
// from its first instruction, so that a handler that cleans up runs where the program
// chose to let it, never in the middle of a worker's step.
#pragma once

#include <csignal>
#include <span>

#include <signal.h>

namespace wh {

// Hang-up, interrupt, quit, broken pipe, alarm, terminate and the two user signals:
// each ends the process unless caught. The profiling timers are left to profilers,
// and the faults (SIGSEGV and the like) to the debugger and the sanitizers.
std::span<const int> EndingSignals();

// The same as a set, for sigprocmask and its kind.
sigset_t EndingSignalSet();

// Blocks the ending signals in the calling thread while it lives and then restores the
// thread's mask (errno untouched), delivering what came meanwhile. A thread started
// while it lives starts with them blocked, for good.
class EndingSignalsBlocked {
public:
    EndingSignalsBlocked();
    ~EndingSignalsBlocked();
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

}  // namespace wh
