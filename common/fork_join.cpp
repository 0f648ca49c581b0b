// The fork-join helpers run on one pool of worker threads, started on first need and
// reused by every later call, so a call costs a wake-up instead of thread starts.
//
// A call is a job of `workers` indices. The caller runs index 0 itself, pool threads
// claim the others, and whatever is still unclaimed when the caller is done it runs
// too; so a job never waits for a thread that could not be started. While its own
// indices run elsewhere, a waiting caller helps with jobs started inside its job (the
// nested calls of its workers), never with unrelated ones: an unrelated job could
// need a lock the caller holds. Every thread waits only for indices that some thread
// is running, so nested calls cannot deadlock.
#include "common/fork_join.h"
#include "common/fork_join_test_control.h"
#include "common/thread.h"
#include "common/thread_test_control.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace wh {
namespace {

// One call of RunWorkers. Everything but `work` is guarded by the pool's mutex.
struct Job {
    const std::function<void(unsigned)>* work = nullptr;
    unsigned count = 0;
    unsigned next = 1;  // index 0 belongs to the caller
    unsigned finished = 0;
    const Job* parent = nullptr;  // the job whose index the caller was running, if any
    std::exception_ptr error;
};

// The job whose index this thread is running (null outside any job).
thread_local const Job* tCurrentJob = nullptr;

class WorkerPool {
public:
    static WorkerPool& Get() {
        static WorkerPool pool;
        return pool;
    }

    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() { Stop(); }

    void Run(unsigned workers, const std::function<void(unsigned)>& work) {
        Job job;
        job.work = &work;
        job.count = workers;
        job.parent = tCurrentJob;
        std::unique_lock<std::mutex> lock(mutex_);
        StartThreads(std::min(workers, kMaxThreads) - 1);
        open_.push_back(&job);
        changed_.notify_all();
        RunIndex(lock, job, 0);
        for (;;) {
            if (job.next < job.count) {
                RunIndex(lock, job, Claim(job));
                continue;
            }
            if (job.finished == job.count) break;
            if (Job* nested = FindOpen(&job)) {
                RunIndex(lock, *nested, Claim(*nested));
                continue;
            }
            changed_.wait(lock);
        }
        if (job.error) std::rethrow_exception(job.error);
    }

    // Joins every pool thread; the next call starts them again. Only between calls.
    void Stop() {
        std::vector<Thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            threads.swap(threads_);
        }
        changed_.notify_all();
        for (Thread& t : threads) t.Join();
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }

private:
    // Called with the lock held. A thread that cannot be started is no error: the
    // caller runs the indices nobody claims.
    void StartThreads(unsigned wanted) {
        while (threads_.size() < wanted && !stopping_) {
            try {
                threads_.emplace_back();
            } catch (const std::bad_alloc&) {
                return;
            }
            if (!threads_.back().Start([this] { ThreadMain(); })) {
                threads_.pop_back();
                return;
            }
        }
    }

    void ThreadMain() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            if (Job* job = FindOpen(nullptr)) {
                RunIndex(lock, *job, Claim(*job));
                continue;
            }
            changed_.wait(lock);
        }
    }

    // The oldest open job, or with `within` the oldest one started inside it.
    Job* FindOpen(const Job* within) const {
        for (Job* job : open_) {
            if (within == nullptr) return job;
            for (const Job* p = job->parent; p != nullptr; p = p->parent)
                if (p == within) return job;
        }
        return nullptr;
    }

    unsigned Claim(Job& job) {
        const unsigned index = job.next++;
        if (job.next == job.count) open_.erase(std::find(open_.begin(), open_.end(), &job));
        return index;
    }

    // Runs one index without the lock and records its end (and its exception).
    void RunIndex(std::unique_lock<std::mutex>& lock, Job& job, unsigned index) {
        lock.unlock();
        const Job* outer = tCurrentJob;
        tCurrentJob = &job;
        std::exception_ptr error;
        try {
            (*job.work)(index);
        } catch (...) {
            error = std::current_exception();
        }
        tCurrentJob = outer;
        lock.lock();
        if (error && !job.error) job.error = error;
        if (++job.finished == job.count) changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;  // a job opened or finished, or the pool stops
    std::vector<Job*> open_;           // jobs with unclaimed indices, oldest first
    std::vector<Thread> threads_;
    bool stopping_ = false;
};

}  // namespace

namespace testcontrol {
void SetFailThreadStarts(bool fail) {
    SetRefuseThreadStarts(fail);
    // Threads already running would take the work: let the next call start them anew.
    if (fail) WorkerPool::Get().Stop();
}
}  // namespace testcontrol

unsigned HardwareThreadCount() {
    static const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    return count;
}

unsigned ResolveThreadCount(unsigned requested) {
    return requested == 0 ? HardwareThreadCount() : std::clamp(requested, 1u, kMaxThreads);
}

void RunWorkers(unsigned workers, const std::function<void(unsigned worker)>& work) {
    if (workers == 0) return;
    if (workers == 1) {
        work(0);
        return;
    }
    WorkerPool::Get().Run(workers, work);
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

void ParallelOrdered(size_t count, unsigned threads, const std::function<void(size_t item)>& make,
                     const std::function<void(size_t item)>& consume) {
    if (count == 0) return;
    const auto workers = static_cast<unsigned>(std::min<size_t>(ResolveThreadCount(threads), count));
    if (workers == 1) {
        for (size_t i = 0; i < count; ++i) {
            make(i);
            consume(i);
        }
        return;
    }
    std::unique_ptr<std::atomic<bool>[]> made(new std::atomic<bool>[count]);
    for (size_t i = 0; i < count; ++i) made[i].store(false, std::memory_order_relaxed);
    std::atomic<size_t> next{0};
    // The consumer's token and the next item to consume (changed only by its holder).
    // Sequentially consistent: a worker that marks an item made and finds the token
    // taken relies on the holder seeing the mark once it has put the token back.
    std::atomic<bool> consuming{false};
    std::atomic<size_t> consumed{0};
    RunWorkers(workers, [&](unsigned) {
        for (;;) {
            const size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            make(i);
            made[i].store(true);
            for (;;) {
                size_t c = consumed.load();
                if (c == count || !made[c].load() || consuming.exchange(true)) break;
                for (c = consumed.load(); c < count && made[c].load(); c = consumed.load()) {
                    consume(c);
                    consumed.store(c + 1);
                }
                consuming.store(false);
            }
        }
    });
}

}  // namespace wh
