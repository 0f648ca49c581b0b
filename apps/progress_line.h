// One status line for long stages on a terminal: the stage's text and its running
// time, rewritten in place a few times a second until the stage ends.
#pragma once

#include "common/thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace wh::app {

class ProgressLine {
public:
    // live false: silent (output that is not a terminal, tests).
    ProgressLine(std::FILE* out, bool live);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows `text` with the time since this call; replaces the previous stage.
    void Begin(const std::string& text);
    // Clears the line.
    void End();

private:
    void Tick();
    void DrawLocked();

    std::FILE* out_;
    bool live_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string text_;
    bool active_ = false;
    bool stop_ = false;
    size_t drawnWidth_ = 0;
    std::chrono::steady_clock::time_point start_;
    wh::Thread ticker_;
};

// One stage on a progress line (which may be null): begun on construction, ended on
// destruction, however the stage is left.
class ProgressStage {
public:
    ProgressStage(ProgressLine* line, const std::string& text) : line_(line) {
        if (line_) line_->Begin(text);
    }
    ~ProgressStage() {
        if (line_) line_->End();
    }
    ProgressStage(const ProgressStage&) = delete;
    ProgressStage& operator=(const ProgressStage&) = delete;

private:
    ProgressLine* line_;
};

}  // namespace wh::app
