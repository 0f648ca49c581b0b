#include "common/fork_join.h"
#include "common/fork_join_test_control.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace wh {
namespace {
std::atomic<bool> gFailThreadStarts{false};
}  // namespace

namespace testcontrol {
void SetFailThreadStarts(bool fail) { gFailThreadStarts.store(fail); }
}  // namespace testcontrol

unsigned HardwareThreadCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp(n, 1u, kMaxThreads);
}

unsigned ResolveThreadCount(unsigned requested) {
    return requested == 0 ? HardwareThreadCount() : std::clamp(requested, 1u, kMaxThreads);
}

void RunWorkers(unsigned workers, const std::function<void(unsigned worker)>& work) {
    if (workers == 0) return;

    std::exception_ptr firstError;
    std::mutex errorMutex;
    auto guarded = [&](unsigned w) {
        try {
            work(w);
        } catch (...) {
            std::lock_guard<std::mutex> lock(errorMutex);
            if (!firstError) firstError = std::current_exception();
        }
    };

    std::vector<std::thread> threads;
    std::vector<unsigned> notStarted;
    try {
        threads.reserve(workers - 1);
    } catch (const std::bad_alloc&) {
        // Without room for the handles every worker runs on this thread.
    }
    for (unsigned w = 1; w < workers; ++w) {
        try {
            if (threads.capacity() == threads.size()) throw std::bad_alloc();
            if (gFailThreadStarts.load(std::memory_order_relaxed))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            threads.emplace_back(guarded, w);
        } catch (const std::system_error&) {
            notStarted.push_back(w);
        } catch (const std::bad_alloc&) {
            notStarted.push_back(w);
        }
    }
    guarded(0);
    for (unsigned w : notStarted) guarded(w);
    for (std::thread& t : threads) t.join();
    if (firstError) std::rethrow_exception(firstError);
}

void ParallelRanges(size_t count, unsigned threads, size_t serialBelow,
                    const std::function<void(size_t begin, size_t end, unsigned chunk)>& work) {
    if (count == 0) return;
    const unsigned t = ResolveThreadCount(threads);
    if (t == 1 || count < serialBelow) {
        work(0, count, 0);
        return;
    }
    const size_t per = (count + t - 1) / t;
    const auto chunks = static_cast<unsigned>((count + per - 1) / per);
    RunWorkers(chunks, [&](unsigned c) {
        const size_t begin = size_t(c) * per;
        work(begin, std::min(count, begin + per), c);
    });
}

void ParallelChunks(size_t count, size_t chunkSize, unsigned threads,
                    const std::function<void(size_t begin, size_t end)>& work) {
    if (count == 0) return;
    chunkSize = std::max<size_t>(chunkSize, 1);
    const size_t chunkCount = (count + chunkSize - 1) / chunkSize;
    const auto workers = static_cast<unsigned>(std::min<size_t>(ResolveThreadCount(threads), chunkCount));
    std::atomic<size_t> next{0};
    RunWorkers(workers, [&](unsigned) {
        for (;;) {
            const size_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunkCount) return;
            const size_t begin = c * chunkSize;
            work(begin, std::min(count, begin + chunkSize));
        }
    });
}

}  // namespace wh
