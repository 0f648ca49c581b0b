// `wildhold playback`: the render job's scene, followed by the renderer's playback
// window. The window opens headless through the renderer's script function, looks
// through the render camera as the active view and refines its picture while the
// host's timers run on the virtual clock; the picture it shows is the job's result.
#pragma once

#include "apps/host_render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wh::app {

inline constexpr const char* kDefaultPlaybackOutPath = "wildhold_playback.png";

struct PlaybackOptions {
  RenderOptions scene;        // the render job's: its width and height are the render output size
  int maxSamples = 16;        // the window's sample limit (previewMaxSamples)
  double seconds = 600.0;     // wall time the window is given to reach it
};

struct HostPlaybackRun : RenderSceneRun {
  std::string title;          // the window's last title
  std::string engine;         // the engine its title names (TitleEngine)
  int samples = 0;            // per pixel of the picture on show, as the title gives them
  bool cpu = false;           // the picture came from the CPU engine, which is never refined
  bool timedOut = false;      // the limit passed before the sample limit was reached
  int ticks = 0;              // timer periods of the virtual clock
  double playbackMs = 0.0;    // from opening the window to its last picture
  int width = 0;              // the window's client area: what it shows
  int height = 0;
  std::vector<uint8_t> rgba;  // the client area as the screen shows it, top row first
};

// The playback window as a run weighs it: it opens at the render output size, at
// most its default width.
FrameWeight WindowFrame(const RenderOptions& scene);

// Sample limit and time within what the command line allows, and the scene's options;
// false with an error naming the option.
bool CheckPlaybackOptions(const PlaybackOptions& options, std::string& error);

// The playback of RunPlaybackOnHost on the scene: the window opened through the
// renderer's script function, looking through the render camera, ticked until its
// picture reaches the sample limit (or, from the CPU engine, which is never refined,
// has any samples), read from the screen into run and closed. False with an error
// as soon as the window's job failed on both engines (saying why as render does),
// when no picture came in time, or when the scene holds meshes and the picture lacks
// them: their extraction failed, or the CPU engine drew it in place of a failing GPU
// (the title tells the cause).
bool PlayOnScene(const PlaybackOptions& options, const RenderScene& scene, HostPlaybackRun& run, std::string& error,
                 ProgressLine* progress = nullptr);

// Runs the story up to the window: false with the failing stage in error (a window
// that failed, never showed a picture, or showed one without the scene's meshes, included;
// options out of range, or plants and a window that do not fit the memory the run
// has, are refused before any work, with run.refused set); every plug-in is unloaded
// again either way.
bool RunPlaybackOnHost(const PlaybackOptions& options, const RenderPlugins& plugins, HostPlaybackRun& run,
                       std::string& error, ProgressLine* progress = nullptr);

// The samples per pixel a statistics title shows (" - N spp - "); 0 without them.
int TitleSamples(const std::string& title);

// The engine a statistics title names after " fps - " ("  [paused]" aside): the
// device's name, "CPU", or "CPU (GPU failed: ...)"; empty without statistics.
std::string TitleEngine(const std::string& title);

// The plant budget the run planned for and why, the growth job's report, then the
// window's: its size, samples, engine and time, and its title; ends in a newline.
std::string FormatHostPlaybackReport(const HostPlaybackRun& run, const PlaybackOptions& options);

}  // namespace wh::app
