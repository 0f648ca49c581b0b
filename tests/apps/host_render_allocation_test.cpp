// `wildhold render` and `wildhold playback` when memory runs out in a step that has no
// catch of its own, or in the playback window: this program fails the first allocation
// as a chosen step starts, or every large one from then on. The run fails naming the
// step and what it can lower, instead of a bare "out of memory" or a wait for nothing.
#include "apps/host_playback.h"
#include "apps/host_render.h"
#include "tests/apps/failing_at_stage.h"
#include "tests/apps/tiny_render.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using whtest::kPlugins;
using whtest::TinyRender;

// What to lower is the render's: the plants, the targets (none from a file here) and
// the frame, with what the run holds once it holds the targets.
TEST(HostRenderAllocation, AStepWithNoCatchOfItsOwnOutOfMemoryIsNamedWithWhatToLower) {
  const std::string lower = ": grow fewer plants (an earlier --year) or a smaller ";
  const struct {
    const char* stage;  // as the run shows it starting
    bool playback;
    std::string error;  // T and P: the target and plant triangles the run holds
  } cases[] = {
      {"reading the targets", false, "reading the targets: out of memory" + lower + "render (--width, --height)"},
      {"rendering: reading the scene", false,
       "rendering: out of memory. It holds T target triangles and P plant triangles beside a 48 x 27 render" + lower +
           "render (--width, --height)"},
      {"measuring", true,
       "measuring: out of memory. It holds T target triangles and 0 plant triangles beside a 48 x 27 playback "
       "window" + lower + "playback window (--width, --height)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    std::string error;
    wh::app::HostRenderRun render;
    wh::app::HostPlaybackRun played;
    wh::app::RenderSceneRun& run = c.playback ? static_cast<wh::app::RenderSceneRun&>(played) : render;
    bool ok = true;
    {
      whtest::FailingAtStage failing(c.stage, 1, 0);
      if (c.playback) {
        wh::app::PlaybackOptions options;
        options.scene = TinyRender();
        options.maxSamples = 1;
        ok = wh::app::RunPlaybackOnHost(options, kPlugins, played, error, failing.Line());
      } else {
        ok = wh::app::RunRenderOnHost(TinyRender(), kPlugins, render, error, failing.Line());
      }
      EXPECT_TRUE(failing.Reached());
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(run.refused);
    std::string want = c.error;
    for (const auto& [mark, count] :
         {std::pair{" T ", run.grow.targets.materialIds.size()}, std::pair{" P ", run.grow.triangles}})
      if (const std::size_t at = want.find(mark); at != std::string::npos)
        want.replace(at + 1, 1, wh::app::Count(count));
    EXPECT_EQ(error, want);
    if (std::string(c.stage).rfind("rendering", 0) == 0) {
      EXPECT_GT(run.grow.triangles, 0u) << "the plants grown before the render";
    }
    EXPECT_TRUE(render.images.empty());
    EXPECT_TRUE(played.rgba.empty());
  }
}

// Every large allocation failing from the playback window's first bake on: its job
// fails on the GPU and then on the CPU engine, and nothing would bring it another.
// The run ends as soon as the window has failed, saying why as render does, rather
// than waiting out its time limit for a picture that cannot come.
TEST(HostRenderAllocation, APlaybackWindowOutOfMemoryEndsTheRunSayingWhatToLower) {
  wh::app::PlaybackOptions options;
  options.scene = TinyRender();
  options.maxSamples = 1;
  options.seconds = 300.0;  // a guard against waiting for ever, not a measure
  wh::app::HostPlaybackRun run;
  std::string error;
  bool ok = true;
  {
    whtest::FailingAtStage failing("playback: refining the picture", 0, std::size_t{1} << 20);
    ok = wh::app::RunPlaybackOnHost(options, kPlugins, run, error, failing.Line());
    EXPECT_TRUE(failing.Reached());
  }
  EXPECT_FALSE(ok);
  EXPECT_FALSE(run.timedOut) << error;
  EXPECT_EQ(error, "playback: the window's last job drew no picture: its CPU engine failed (the density grid could "
                   "not be built: out of memory) after the GPU failed (grid allocation: out of memory). It holds " +
                       wh::app::Count(run.grow.targets.materialIds.size()) + " target triangles and " +
                       wh::app::Count(run.grow.triangles) +
                       " plant triangles beside a 48 x 27 playback window: grow fewer plants (an earlier --year) or a "
                       "smaller playback window (--width, --height)");
  EXPECT_TRUE(run.rgba.empty());
}

}  // namespace
