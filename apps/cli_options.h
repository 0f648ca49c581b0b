// Command-line options of `wildhold`.
#pragma once

#include <string>

namespace wh::app {

inline constexpr const char* kDefaultOutPath = "wildhold_plants.obj";
inline constexpr const char* kDefaultSkyOutPath = "wildhold_sky.png";

enum class Command {
    PlantRow,  // the default: a row of plants written as OBJ
    Sky,       // `wildhold sky`: a cloud deck with sky and sun rendered to PNG
};

struct CliOptions {
    Command command = Command::PlantRow;
    bool help = false;
    bool version = false;
    bool smoke = false;      // quick self-check run, for CI
    std::string outPath;     // empty: the default (or, in a smoke run, a temporary file)
    // `sky` only; 0 means the default (or the smaller smoke default).
    int width = 0;
    int height = 0;
    int samples = 0;
    int threads = 0;          // 0: every hardware thread
    bool elements = false;    // also write the 12 render elements beside the image
};

// Parses argv[1..argc-1]. False with a one-line error for an unknown argument, a
// missing or empty value, or a number out of range.
bool ParseCliOptions(int argc, const char* const* argv, CliOptions& options, std::string& error);

// The usage text, ending in a newline.
const char* CliUsage();

}  // namespace wh::app
