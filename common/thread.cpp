/*
 * Starts pthreads with a fixed stack size. Each thread gets a heap-allocated copy of its work,
 * which the new thread owns and frees when the work returns. A process-wide flag, set through the
 * test-control hook, makes Start fail before anything is allocated. Thread records whether it
 * holds a live handle, so joining, moving and destruction join each started thread once.
 */
#include "common/thread.h"
#include "common/ending_signals.h"
#include "common/thread_test_control.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <new>

namespace wh {
namespace {

std::atomic<bool> gRefuseThreadStarts{false};

// Takes ownership of the object Start allocated, so it is freed as soon as the work returns.
// Because the function is noexcept, an exception thrown by the work ends the process.
void* RunThreadWork(void* work) noexcept {
    const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
    (*owned)();
    return nullptr;
}

}  // namespace

namespace testcontrol {
void SetRefuseThreadStarts(bool refuse) { gRefuseThreadStarts.store(refuse); }
}  // namespace testcontrol

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // Any thread this object already holds is joined before the other's handle is taken over,
        // so assignment never drops a started thread unjoined.
        Join();
        handle_ = other.handle_;
        started_ = other.started_;
        other.started_ = false;
    }
    return *this;
}

void Thread::Join() {
    if (!started_) return;
    pthread_join(handle_, nullptr);
    started_ = false;
}

bool Thread::Start(std::function<void()> work) {
    if (gRefuseThreadStarts.load(std::memory_order_relaxed)) return false;
    std::unique_ptr<std::function<void()>> owned;
    try {
        owned = std::make_unique<std::function<void()>>(std::move(work));
    } catch (const std::bad_alloc&) {
        return false;
    }
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    bool started = pthread_attr_setstacksize(&attributes, kThreadStackBytes) == 0;
    if (started) {
        const EndingSignalsBlocked inherited;
        // A new thread inherits the creating thread's signal mask, so the guard only needs to be
        // held across pthread_create.
        started = pthread_create(&handle_, &attributes, RunThreadWork, owned.get()) == 0;
    }
    pthread_attr_destroy(&attributes);
    // Until release, owned still holds the work, so every failure above frees it.
    if (!started) return false;
    static_cast<void>(owned.release());  // the thread's own now
    started_ = true;
    return true;
}

bool StartDedicatedThread(Thread& thread, std::function<void()> work) { return thread.Start(std::move(work)); }

uint64_t ThreadReservationBytes() {
    // glibc maps the guard page below the stack, in addition to it.
    static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    // For example, with 4096-byte pages this gives 524288 + 4096 = 528384 bytes.
    return kThreadStackBytes + page;
}

}  // namespace wh
