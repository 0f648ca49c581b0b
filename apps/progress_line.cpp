/*
 * Keeps one terminal status line showing a stage's text and elapsed seconds. Begin records the
 * text and start time and draws at once; when live, a ticker thread redraws it every 250 ms while
 * a stage is active, and End blanks it. The mutex guards the text, flags and drawn width that the
 * caller and the ticker share.
 */
#include "apps/progress_line.h"

#include <algorithm>
#include <chrono>

namespace wh::app {

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
}  // namespace

ProgressLine::ProgressLine(std::FILE* out, bool live) : out_(out), live_(live && out != nullptr) {
    // Without a ticker the line is drawn once per stage and never updated.
    if (live_) wh::StartDedicatedThread(ticker_, [this] { Tick(); });
}

ProgressLine::~ProgressLine() {
    // Clears the line before stopping, so the ticker cannot redraw a finished stage.
    End();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so the ticker's check cannot miss it; the notify cuts its wait short.
        stop_ = true;
    }
    wake_.notify_all();
    ticker_.Join();
}

void ProgressLine::Begin(const std::string& text) {
    if (!live_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = text;
    active_ = true;
    start_ = std::chrono::steady_clock::now();
    DrawLocked();
}

void ProgressLine::End() {
    if (!live_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active_) return;
    active_ = false;
    // Overwrites the widest line drawn with spaces, then returns to the line's start.
    std::fprintf(out_, "\r%*s\r", static_cast<int>(drawnWidth_), "");
    std::fflush(out_);
    drawnWidth_ = 0;
}

void ProgressLine::DrawLocked() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const int width = std::fprintf(out_, "\r%s %.1f s", text_.c_str(), seconds);
    // Pad over the rest of a longer previous line.
    if (width > 0 && static_cast<size_t>(width) < drawnWidth_)
        std::fprintf(out_, "%*s", static_cast<int>(drawnWidth_ - static_cast<size_t>(width)), "");
    // Keeps the widest width so far: a 30-column line redrawn at 25 gets 5 spaces of padding and
    // the width stays 30.
    if (width > 0) drawnWidth_ = std::max(drawnWidth_, static_cast<size_t>(width));
    std::fflush(out_);
}

void ProgressLine::Tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // Wakes on the timeout or on the destructor's notify, which is why stop is checked again.
        wake_.wait_for(lock, kRedrawEvery);
        if (active_ && !stop_) DrawLocked();
    }
}

}  // namespace wh::app
