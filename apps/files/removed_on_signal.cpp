#include "apps/files/removed_on_signal.h"

#include "common/ending_signals.h"

#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <mutex>
#include <utility>

#include <signal.h>
#include <unistd.h>

namespace wh::app {
namespace {

struct Names {
    const char* const* names = nullptr;
    const char* folders = nullptr;      // whether each name is a folder
    std::atomic<std::size_t> count{0};  // names published before the count that covers them
};

// Read by the handler: each living registration's names, published whole.
constexpr std::size_t kSlots = 8;
constexpr std::size_t kNoSlot = kSlots;
std::array<std::atomic<const Names*>, kSlots> gSlots{};
std::array<Names, kSlots> gNames{};
std::atomic<std::size_t> gTaken{0};

// Guards the rest; never taken by the handler.
std::mutex gMutex;
std::size_t gLiving = 0;
// By signal number.
std::array<struct sigaction, NSIG> gPrevious{};
std::array<std::atomic<bool>, NSIG> gInstalled{};  // read by the handler

extern "C" void RemoveFilesOnSignal(int sig) {
    const int savedErrno = errno;
    // Every file first, then the folders, which are empty only once their files are gone.
    for (const bool folders : {false, true})
        for (const std::atomic<const Names*>& slot : gSlots)
            if (const Names* n = slot.load(std::memory_order_acquire))
                for (std::size_t i = 0, count = n->count.load(std::memory_order_acquire); i < count; ++i)
                    if ((n->folders[i] != 0) == folders) folders ? ::rmdir(n->names[i]) : ::unlink(n->names[i]);
    gTaken.fetch_add(1, std::memory_order_relaxed);
    // Then the signal does what it did before; raised on this thread, it is held until
    // the handler returns.
    if (sig > 0 && sig < NSIG && gInstalled[sig]) ::sigaction(sig, &gPrevious[sig], nullptr);
    ::raise(sig);
    errno = savedErrno;
}

void Install() {
    const sigset_t taken = EndingSignalSet();
    for (const int sig : EndingSignals()) {
        struct sigaction previous {};
        if (sigismember(&taken, sig) != 1 || ::sigaction(sig, nullptr, &previous) != 0 ||
            previous.sa_handler == SIG_IGN)
            continue;
        gPrevious[sig] = previous;
        struct sigaction action {};
        action.sa_handler = RemoveFilesOnSignal;
        sigemptyset(&action.sa_mask);
        gInstalled[sig].store(::sigaction(sig, &action, nullptr) == 0);
    }
}

void Restore() {
    for (const int sig : EndingSignals())
        if (gInstalled[sig].exchange(false)) ::sigaction(sig, &gPrevious[sig], nullptr);
}

}  // namespace

RemovedOnSignal::RemovedOnSignal(std::size_t capacity) : slot_(kNoSlot) {
    paths_.reserve(capacity);
    names_.reserve(capacity);
    folders_.reserve(capacity);
    const std::lock_guard<std::mutex> lock(gMutex);
    for (std::size_t s = 0; s < kSlots && slot_ == kNoSlot; ++s)
        if (gSlots[s].load(std::memory_order_relaxed) == nullptr) slot_ = s;
    assert(slot_ != kNoSlot && "a few at once");
    if (slot_ == kNoSlot) return;
    gNames[slot_].names = names_.data();
    gNames[slot_].folders = folders_.data();
    gNames[slot_].count.store(0, std::memory_order_relaxed);
    gSlots[slot_].store(&gNames[slot_], std::memory_order_release);
    if (gLiving++ == 0) Install();
}

void RemovedOnSignal::Add(std::string path) { Publish(std::move(path), false); }

void RemovedOnSignal::AddFolder(std::string path) { Publish(std::move(path), true); }

void RemovedOnSignal::Publish(std::string path, bool folder) {
    assert(paths_.size() < paths_.capacity() && "added past the capacity");
    if (slot_ == kNoSlot || paths_.size() == paths_.capacity()) return;
    paths_.push_back(std::move(path));
    names_.push_back(paths_.back().c_str());
    folders_.push_back(folder ? 1 : 0);
    gNames[slot_].count.store(names_.size(), std::memory_order_release);
}

void RemovedOnSignal::Forget() {
    if (slot_ != kNoSlot) gNames[slot_].count.store(0, std::memory_order_release);
}

RemovedOnSignal::~RemovedOnSignal() {
    if (slot_ == kNoSlot) return;
    const std::lock_guard<std::mutex> lock(gMutex);
    gSlots[slot_].store(nullptr, std::memory_order_release);
    if (--gLiving == 0) Restore();
}

std::size_t RemovedOnSignal::SignalsTaken() { return gTaken.load(std::memory_order_relaxed); }

}  // namespace wh::app
