// Command-line options of `wildhold`.
#pragma once

#include <string>

namespace wh::app {

inline constexpr const char* kDefaultOutPath = "wildhold_grown.obj";
inline constexpr const char* kDefaultPlantsOutPath = "wildhold_plants.obj";
inline constexpr const char* kDefaultSkyOutPath = "wildhold_sky.png";

enum class Command {
    Grow,      // the default: the growth job over target meshes, written as OBJ
    PlantRow,  // `wildhold plants`: one plant of each built-in brush in a row, as OBJ
    Sky,       // `wildhold sky`: a cloud deck with sky and sun rendered to PNG
    Render,    // `wildhold render`: grow, age and render the block through the host, to PNG
    Playback,  // `wildhold playback`: render's scene in the renderer's playback window, to PNG
};

// The render engine of `wildhold sky`.
enum class SkyEngine {
    Cpu,  // the default: the CPU cloud engine
    Gpu,  // the GPU renderer, here on the CPU backend of the device runtime
};

// The renderer's engine in `wildhold render` and `wildhold playback`.
enum class RenderEngine {
    Auto,  // the default: the GPU engine when there is a device (here the CPU backend's)
    Cpu,   // Engine = CPU
};

struct CliOptions {
    Command command = Command::Grow;
    bool help = false;
    bool version = false;
    bool smoke = false;       // quick self-check run, for CI
    std::string outPath;      // empty: the command's default (or, in a smoke run, a temporary file)
    // `grow` (and `render`, but for the paint and viewport options); syntax is checked
    // here, ranges by the growth job.
    std::string targetsPath;  // empty: the generated city block
    std::string viewportPath; // empty: no viewport picture
    bool yearGiven = false;
    float year = 0.0f;
    bool budgetGiven = false;
    double budget = 0.0;
    bool age = false;         // also age the buildings the plants grow over
    bool paint = false;       // also paint through the plant object's paint mode
    std::string loadPaintPath;  // empty: none; else the plant object's chunk, loaded before growing
    std::string savePaintPath;  // empty: none; else the plant object's chunk, written after the run
    // `sky` and `render`; 0 means the default (or the smaller smoke default; every
    // hardware thread for threads).
    int threads = 0;
    int width = 0;
    int height = 0;
    int samples = 0;
    bool elements = false;    // also write the 12 render elements beside the image
    SkyEngine engine = SkyEngine::Cpu;
    RenderEngine renderEngine = RenderEngine::Auto;  // `render` only
    // `sky --engine gpu` only (lightning: `render` too).
    bool window = false;      // also write the display image of the playback window
    bool lightning = false;   // lightning strikes in the still frame
    bool mesh = false;        // the built-in mesh scene under the clouds
};

// Parses argv[1..argc-1]: an optional command first (grow, plants, sky, render or
// playback), then
// options. False with a one-line error for an unknown command or argument (options
// of another command included), a missing or empty value, a number that does not
// read or is out of range, or a GPU-only sky option without `--engine gpu`.
bool ParseCliOptions(int argc, const char* const* argv, CliOptions& options, std::string& error);

// The usage text, ending in a newline.
const char* CliUsage();

}  // namespace wh::app
