// The threads the project starts itself: the fork-join pool's threads and dedicated
// threads. Each keeps the ending signals blocked (common/ending_signals.h) and starts
// with a stack of kThreadStackBytes, which std::thread cannot set.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace wh {

// The stack of every pool thread and dedicated thread. The default stack (the
// `ulimit -s` of the process, 8 MB as a rule) counts whole against `ulimit -v`, and
// with a pool in each module copy a process that sees 32 hardware threads reserved
// three quarters of a gigabyte for stacks. Measured with bench/common/
// thread_stack_probe.cpp over every test and the main jobs at full size, the deepest
// thread reached 53 KB (a GPU-engine test's launch thread; 49 KB in the main jobs),
// its TLS and thread record included, and 74 KB in the address-sanitizer build: the
// stack leaves seven to ten times that. The thread sanitizer adds the room of its own
// thread state to every stack it starts.
inline constexpr size_t kThreadStackBytes = size_t(512) << 10;

// What one such thread reserves of the address space: its stack and the guard page
// below it.
uint64_t ThreadReservationBytes();

// A thread with a stack of kThreadStackBytes. Joined by its owner, or at the latest
// as it goes.
class Thread {
public:
    Thread() = default;
    ~Thread() { Join(); }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    Thread(Thread&& other) noexcept : handle_(other.handle_), started_(other.started_) { other.started_ = false; }
    Thread& operator=(Thread&& other) noexcept;

    // Starts the thread (not running yet) on work, with the ending signals blocked;
    // false, and still not running, when the system refuses a thread. An exception
    // that leaves work ends the process, as it would on a std::thread.
    bool Start(std::function<void()> work);
    bool Joinable() const { return started_; }
    void Join();

private:
    pthread_t handle_{};
    bool started_ = false;
};

// Starts a thread of its own for work that must run beside the calling thread (a
// render the caller polls for progress and cancels), not a share of a fork-join
// call. False, with `thread` left unjoinable, when the system refuses a thread; the
// caller joins it otherwise.
bool StartDedicatedThread(Thread& thread, std::function<void()> work);

}  // namespace wh
