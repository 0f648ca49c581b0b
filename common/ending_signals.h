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

// Every signal whose default action ends the process and that can be caught: hang-up,
// interrupt, quit, abort, the two user signals, broken pipe, alarm, terminate, the CPU
// time and file size limits, the two profiling timers, I/O possible, stack fault and
// power failure. The faults that an instruction or a system call raises (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) are left to the debugger and the
// sanitizers, and the real-time signals to whoever sends them as messages.
std::span<const int> EndingSignals();

// The same as a set, for sigprocmask and its kind, without a profiling timer that a
// profiler caught before the first call: its ticks are the profiler's, in every thread.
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
