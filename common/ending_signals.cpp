#include "common/ending_signals.h"

#include <cerrno>

#include <pthread.h>

namespace wh {
namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2};

}  // namespace

std::span<const int> EndingSignals() { return kEndingSignals; }

sigset_t EndingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : kEndingSignals) sigaddset(&set, sig);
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
