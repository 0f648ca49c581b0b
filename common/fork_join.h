// Fork-join helpers: every worker is joined before the call returns.
//
// Workers run on one pool of threads started once and reused, so calls are cheap
// enough for the inner steps of a build. Thread counts are injectable (0 means "the
// hardware count clamped to 1..32") so tests compare one thread with many; the count
// bounds the workers of one call, and calls made inside a worker (nested calls, which
// are safe) share the same pool. A worker thread that cannot be started is never an
// error: its share of the work runs on the calling thread instead, so the result is
// the same, only slower. An exception thrown by the work itself is rethrown on the
// calling thread after every worker has finished. Pool threads and dedicated threads
// keep the ending signals blocked (common/ending_signals.h) and start with a stack of
// kThreadStackBytes.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace wh {

inline constexpr unsigned kMaxThreads = 32;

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

// std::thread::hardware_concurrency clamped to 1..32.
unsigned HardwareThreadCount();

// 0 resolves to HardwareThreadCount(); anything else is clamped to 1..32.
unsigned ResolveThreadCount(unsigned requested);

// Runs work(w) for w in [0, workers), at most `workers` at once: worker 0 on the
// calling thread, the others on pool threads or, when none is free to take them, on
// the calling thread after its own.
void RunWorkers(unsigned workers, const std::function<void(unsigned worker)>& work);

// Cuts [0, count) into `threads` consecutive ranges of ceil(count / threads) and runs
// work(begin, end, chunk) for each non-empty range, one worker per range. Below
// `serialBelow` items, or with one thread, a single range runs on the calling thread.
void ParallelRanges(size_t count, unsigned threads, size_t serialBelow,
                    const std::function<void(size_t begin, size_t end, unsigned chunk)>& work);

// Hands out [0, count) in chunks of `chunkSize` through an atomic counter to `threads`
// workers. Chunks may run in any order; work must write only its own outputs.
void ParallelChunks(size_t count, size_t chunkSize, unsigned threads,
                    const std::function<void(size_t begin, size_t end)>& work);

// Makes items [0, count) on `threads` workers, each item once and in any order, and
// consumes them in order as soon as an item and all before it are made: consume(i)
// runs on one thread at a time, after make(i) and consume(i - 1), on whichever worker
// finds the next item ready, so making never waits for consuming. For output that is
// produced in parallel and written in sequence.
void ParallelOrdered(size_t count, unsigned threads, const std::function<void(size_t item)>& make,
                     const std::function<void(size_t item)>& consume);

// A thread with a stack of kThreadStackBytes (std::thread cannot set one). Joined by
// its owner, or at the latest as it goes.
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
