#include "common/fork_join.h"
#include "common/ending_signals.h"
#include "common/fork_join_test_control.h"
#include "common/thread.h"
#include "tests/common/guarded_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

// Restores normal thread starts even when a test fails.
struct FailThreadStarts {
    FailThreadStarts() { wh::testcontrol::SetFailThreadStarts(true); }
    ~FailThreadStarts() { wh::testcontrol::SetFailThreadStarts(false); }
};

TEST(ForkJoin, ThreadCountsAreClamped) {
    EXPECT_GE(wh::HardwareThreadCount(), 1u);
    EXPECT_LE(wh::HardwareThreadCount(), 32u);
    EXPECT_EQ(wh::ResolveThreadCount(0), wh::HardwareThreadCount());
    EXPECT_EQ(wh::ResolveThreadCount(1), 1u);
    EXPECT_EQ(wh::ResolveThreadCount(200), 32u);
}

// Every item is visited exactly once, with the same ranges whatever the thread count.
TEST(ForkJoin, ParallelRangesCoverEveryItemOnce) {
    struct Case { size_t count; unsigned threads; size_t serialBelow; size_t expectedChunks; };
    const Case cases[] = {
        {0, 4, 0, 0}, {1, 4, 0, 1}, {10, 4, 0, 4}, {9, 4, 0, 3},  // 9 / 4 -> 3 per range, 3 ranges
        {100, 1, 0, 1}, {100, 8, 1000, 1}, {1000, 8, 1000, 8}, {5, 32, 0, 5},
    };
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> hits(c.count);
        std::atomic<unsigned> chunks{0};
        wh::ParallelRanges(c.count, c.threads, c.serialBelow, [&](size_t b, size_t e, unsigned) {
            chunks.fetch_add(1);
            for (size_t i = b; i < e; ++i) hits[i].fetch_add(1);
        });
        EXPECT_EQ(chunks.load(), c.expectedChunks) << "count " << c.count << " threads " << c.threads;
        for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(hits[i].load(), 1);
    }
}

TEST(ForkJoin, SerialBelowThresholdRunsOnCallingThread) {
    const auto caller = std::this_thread::get_id();
    bool sameThread = false;
    wh::ParallelRanges(10, 8, 11, [&](size_t, size_t, unsigned) { sameThread = std::this_thread::get_id() == caller; });
    EXPECT_TRUE(sameThread);
}

TEST(ForkJoin, ParallelChunksVisitsEveryItemOnce) {
    for (unsigned threads : {1u, 3u, 8u}) {
        std::vector<std::atomic<int>> hits(10007);
        wh::ParallelChunks(hits.size(), 64, threads, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) hits[i].fetch_add(1);
        });
        for (auto& h : hits) ASSERT_EQ(h.load(), 1);
    }
}

TEST(ForkJoin, FailedThreadStartsFinishOnCallingThread) {
    FailThreadStarts failing;
    const auto caller = std::this_thread::get_id();
    std::vector<int> out(1000, 0);
    std::atomic<bool> allOnCaller{true};
    wh::ParallelRanges(out.size(), 8, 0, [&](size_t b, size_t e, unsigned) {
        if (std::this_thread::get_id() != caller) allOnCaller = false;
        for (size_t i = b; i < e; ++i) out[i] = static_cast<int>(i);
    });
    EXPECT_TRUE(allOnCaller.load());
    std::vector<int> expected(1000);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(out, expected);
}

// Items made in any order are consumed once each, in order, each after it was made and
// never two at once; also when no thread can start and the caller makes them all.
TEST(ForkJoin, ParallelOrderedConsumesInOrderAsItemsAreMade) {
    auto run = [](unsigned threads) {
        constexpr size_t kCount = 3000;
        std::vector<std::atomic<int>> made(kCount);
        std::vector<size_t> order;
        std::atomic<int> consuming{0};
        bool overlapped = false, early = false;
        wh::ParallelOrdered(
            kCount, threads,
            [&](size_t i) {
                // Uneven work, so later items often finish first.
                volatile unsigned spin = 0;
                for (unsigned k = 0; k < (i * 7919) % 3000; ++k) spin = spin + k;
                made[i].fetch_add(1);
            },
            [&](size_t i) {
                overlapped |= consuming.fetch_add(1) != 0;
                early |= made[i].load() != 1;
                order.push_back(i);
                consuming.fetch_sub(1);
            });
        EXPECT_FALSE(overlapped) << threads;
        EXPECT_FALSE(early) << threads;
        ASSERT_EQ(order.size(), kCount) << threads;
        for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(order[i], i) << threads;
        for (auto& m : made) ASSERT_EQ(m.load(), 1) << threads;
    };
    for (unsigned threads : {1u, 3u, 8u}) run(threads);
    FailThreadStarts failing;
    run(8);
}

std::vector<int> BlockedSignals() {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    std::vector<int> blocked;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&mask, sig) == 1) blocked.push_back(sig);
    return blocked;
}

bool BlocksEveryEndingSignal() {
    const std::vector<int> blocked = BlockedSignals();
    for (const int sig : wh::EndingSignals())
        if (std::find(blocked.begin(), blocked.end(), sig) == blocked.end()) return false;
    return true;
}

// Runs probe once on each of `threads` pool threads at once: the caller's own index
// and every probed one wait until all have probed, so that each index but the
// caller's runs on a thread of its own. Answers how many threads probed; when the pool
// could not start them all within the guard, the rest run unprobed.
unsigned ProbePoolThreads(unsigned threads, const std::function<void()>& probe) {
    const auto caller = std::this_thread::get_id();
    std::mutex mutex;
    std::set<std::thread::id> probers;
    std::atomic<unsigned> probed{0};
    const auto allProbed = [&] { return probed.load() == threads; };
    wh::RunWorkers(threads + 1, [&](unsigned w) {
        const auto self = std::this_thread::get_id();
        if (w == 0) {
            wh::test::WaitUntil(allProbed);
            return;
        }
        if (self == caller) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!probers.insert(self).second) return;
        }
        probe();
        probed.fetch_add(1);
        wh::test::WaitUntil(allProbed);
    });
    return probed.load();
}

constexpr unsigned kPoolThreads = 3;

std::string NotStarted(unsigned started) {
    return std::to_string(kPoolThreads - started) + " of " + std::to_string(kPoolThreads) +
           " pool threads did not start within " + std::to_string(wh::test::kWaitGuard.count()) + " s";
}

// Pool threads and dedicated threads start with the ending signals blocked, so that
// those reach the main thread; the caller's own mask stays as it was.
TEST(ForkJoin, ThreadsItStartsBlockTheEndingSignals) {
    {
        FailThreadStarts stopped;  // the pool's threads are started again below
    }
    const std::vector<int> callerMask = BlockedSignals();
    ASSERT_FALSE(BlocksEveryEndingSignal()) << "the test runs with the ending signals open";
    std::atomic<unsigned> blocking{0};
    const unsigned started = ProbePoolThreads(kPoolThreads, [&] {
        if (BlocksEveryEndingSignal()) blocking.fetch_add(1);
    });
    ASSERT_EQ(started, kPoolThreads) << NotStarted(started);
    EXPECT_EQ(blocking.load(), kPoolThreads);

    wh::Thread dedicated;
    bool dedicatedBlocks = false;
    ASSERT_TRUE(wh::StartDedicatedThread(dedicated, [&] { dedicatedBlocks = BlocksEveryEndingSignal(); }))
        << "the dedicated thread did not start";
    dedicated.Join();
    EXPECT_TRUE(dedicatedBlocks);
    EXPECT_EQ(BlockedSignals(), callerMask);
}

// Pool threads and dedicated threads reserve the stack the project measured, not the
// process's default (`ulimit -s`, 8 MB as a rule), which counts against `ulimit -v`.
size_t OwnStackBytes() {
    pthread_attr_t attributes;
    size_t bytes = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
    return bytes;
}

TEST(ForkJoin, ThreadsStartWithTheMeasuredStack) {
    std::mutex mutex;
    std::set<size_t> sizes;
    const unsigned started = ProbePoolThreads(kPoolThreads, [&] {
        const size_t bytes = OwnStackBytes();
        std::lock_guard<std::mutex> lock(mutex);
        sizes.insert(bytes);
    });
    ASSERT_EQ(started, kPoolThreads) << NotStarted(started);
    // The thread sanitizer adds room of its own.
    const auto measured = [](size_t bytes) { return bytes >= wh::kThreadStackBytes && bytes < 2 * wh::kThreadStackBytes; };
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_TRUE(measured(*sizes.begin())) << *sizes.begin();

    size_t dedicated = 0;
    wh::Thread thread;
    ASSERT_TRUE(wh::StartDedicatedThread(thread, [&] { dedicated = OwnStackBytes(); }))
        << "the dedicated thread did not start";
    thread.Join();
    EXPECT_TRUE(measured(dedicated)) << dedicated;
    EXPECT_FALSE(thread.Joinable());
}

TEST(ForkJoin, WorkExceptionsReachTheCallerAfterJoin) {
    std::atomic<int> finished{0};
    EXPECT_THROW(wh::RunWorkers(6, [&](unsigned w) {
                     if (w == 3) throw std::runtime_error("boom");
                     finished.fetch_add(1);
                 }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 5);
}

// Calls reuse the pool's threads: many calls see no more distinct threads than one
// call's workers, so no call starts threads of its own.
TEST(ForkJoin, CallsReuseThePoolThreads) {
    std::mutex mutex;
    std::set<std::thread::id> seen;
    for (int call = 0; call < 200; ++call) {
        wh::RunWorkers(4, [&](unsigned) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(std::this_thread::get_id());
        });
    }
    EXPECT_LE(seen.size(), size_t{wh::kMaxThreads});
}

// Forks inside forks, several levels deep and from several outside threads at once,
// finish with every item done exactly once; an exception deep inside reaches the
// outermost caller after its workers are done.
int CountLeaves(int depth) {
    if (depth == 0) return 1;
    std::atomic<int> sum{0};
    wh::RunWorkers(2, [&](unsigned) { sum.fetch_add(CountLeaves(depth - 1)); });
    std::atomic<int> chunked{0};
    wh::ParallelChunks(64, 4, 8, [&](size_t b, size_t e) { chunked.fetch_add(static_cast<int>(e - b)); });
    EXPECT_EQ(chunked.load(), 64);
    return sum.load();
}

TEST(ForkJoin, NestedCallsFinishFromManyCallers) {
    std::vector<std::thread> callers;
    std::vector<int> leaves(4, 0);
    for (size_t c = 0; c < leaves.size(); ++c) callers.emplace_back([&leaves, c] { leaves[c] = CountLeaves(7); });
    for (std::thread& t : callers) t.join();
    for (int n : leaves) EXPECT_EQ(n, 128);

    std::atomic<int> finished{0};
    EXPECT_THROW(wh::RunWorkers(3, [&](unsigned w) {
                     wh::ParallelRanges(100, 4, 0, [&](size_t b, size_t, unsigned) {
                         if (w == 2 && b == 0) throw std::runtime_error("deep");
                     });
                     finished.fetch_add(1);
                 }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 2);
}

}  // namespace
