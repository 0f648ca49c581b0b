// Waiting in a test for what another thread brings about (a pool thread that starts,
// a render that reaches its first row), under a guard rather than a measure: a fault
// that keeps it from coming fails the test within the guard instead of hanging it
// until ctest's timeout. The guard is far above what the wait takes on a loaded
// machine under a sanitizer; no test reads the time it took.
#pragma once

#include <chrono>
#include <thread>

namespace wh::test {

inline constexpr std::chrono::seconds kWaitGuard{10};

// Spins until condition() holds; false when the guard passed first.
template <typename Condition>
bool WaitUntil(Condition&& condition, std::chrono::steady_clock::duration guard = kWaitGuard) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::yield();
    }
    return true;
}

}  // namespace wh::test
