// Command-line options of `wildhold`.
#pragma once

#include <string>

namespace wh::app {

inline constexpr const char* kDefaultOutPath = "wildhold_plants.obj";

struct CliOptions {
    bool help = false;
    bool version = false;
    bool smoke = false;      // quick self-check run, for CI
    std::string outPath;     // empty: the default (or, in a smoke run, a temporary file)
};

// Parses argv[1..argc-1]. False with a one-line error for an unknown argument or a
// missing or empty value.
bool ParseCliOptions(int argc, const char* const* argv, CliOptions& options, std::string& error);

// The usage text, ending in a newline.
const char* CliUsage();

}  // namespace wh::app
