#include "common/ending_signals.h"

#include <cerrno>

#include <pthread.h>

namespace wh {
namespace {

constexpr int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
    SIGIO,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
};

// A profiler ticks through these timers' signals: once it has caught one, it is the
// profiler's.
bool CaughtProfilingTimer(int sig) {
    if (sig != SIGPROF && sig != SIGVTALRM) return false;
    struct sigaction action {};
    return ::sigaction(sig, nullptr, &action) == 0 && action.sa_handler != SIG_DFL;
}

}  // namespace

std::span<const int> EndingSignals() { return kEndingSignals; }

sigset_t EndingSignalSet() {
    // Told once, before the process catches any of them itself.
    static const sigset_t set = [] {
        sigset_t taken;
        sigemptyset(&taken);
        for (const int sig : kEndingSignals)
            if (!CaughtProfilingTimer(sig)) sigaddset(&taken, sig);
        return taken;
    }();
    return set;
}

EndingSignalsBlocked::EndingSignalsBlocked() {
    const sigset_t ending = EndingSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
    // Often left at a failed call whose errno the caller reads next.
    const int savedErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    errno = savedErrno;
}

}  // namespace wh
