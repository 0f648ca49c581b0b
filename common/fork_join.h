// Fork-join helpers: every worker is joined before the call returns.
//
// Workers run on one pool of threads started once and reused, so calls are cheap
// enough for the inner steps of a build. Thread counts are injectable (0 means "the
// hardware count clamped to 1..32") so tests compare one thread with many; the count
// bounds the workers of one call, and calls made inside a worker (nested calls, which
// are safe) share the same pool. A worker thread that cannot be started is never an
// error: its share of the work runs on the calling thread instead, so the result is
// the same, only slower. An exception thrown by the work itself is rethrown on the
// calling thread after every worker has finished. Pool threads are wh::Thread
// (common/thread.h), with its measured stack and the ending signals blocked.
#pragma once

#include <cstddef>
#include <functional>

namespace wh {

inline constexpr unsigned kMaxThreads = 32;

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

}  // namespace wh
