// Which threads of this process would take an ending signal, read from /proc: for
// tests that every thread the process starts keeps them blocked.
#pragma once

#include "common/ending_signals.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace wh::test {

// The ids of the threads other than the calling one that leave some ending signal
// unblocked. A thread that is still starting shows every signal blocked, whatever it
// will block once it runs.
inline std::vector<std::string> ThreadsTakingEndingSignals() {
    std::uint64_t ending = 0;
    for (const int sig : EndingSignals()) ending |= std::uint64_t{1} << (sig - 1);
    std::vector<std::string> taking;
    const std::string self = std::to_string(::gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string tid = task.path().filename().string();
        if (tid == self) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (!line.starts_with("SigBlk:")) continue;
            if ((std::stoull(line.substr(7), nullptr, 16) & ending) != ending) taking.push_back(tid);
            break;
        }
    }
    return taking;
}

}  // namespace wh::test
