#include "apps/progress_line.h"
#include "tests/common/ending_signal_masks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) s += static_cast<char>(c);
    return s;
}

TEST(ProgressLine, DrawsTheStageAndClearsItAtTheEnd) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        wh::app::ProgressLine line(f, true);
        line.Begin("wildhold: measuring 12 samples...");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the ticker redraw
        line.Begin("wildhold: planning...");
        line.End();
        line.End();  // a second end draws nothing
    }
    const std::string out = Contents(f);
    EXPECT_EQ(out.rfind("\rwildhold: measuring 12 samples... 0.", 0), 0u) << out;
    const size_t planning = out.find("\rwildhold: planning... 0.0 s");
    ASSERT_NE(planning, std::string::npos) << out;
    // Cleared with blanks as wide as the widest line drawn, then back to the start.
    const size_t clear = out.find("\r ", planning);
    ASSERT_NE(clear, std::string::npos);
    EXPECT_EQ(out.back(), '\r');
    EXPECT_EQ(out.find_first_not_of(' ', clear + 1), out.size() - 1);
    std::fclose(f);
}

// The ticker leaves the ending signals to the main thread.
TEST(ProgressLine, TheTickerBlocksTheEndingSignals) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        wh::app::ProgressLine line(f, true);
        // A thread that is still starting blocks every signal: give it time to run.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(wh::test::ThreadsTakingEndingSignals(), std::vector<std::string>{});
    }
    std::fclose(f);
}

TEST(ProgressLine, SilentWhenNotLive) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        wh::app::ProgressLine line(f, false);
        line.Begin("wildhold: growing...");
        line.End();
    }
    EXPECT_EQ(Contents(f), "");
    std::fclose(f);
}

}  // namespace
