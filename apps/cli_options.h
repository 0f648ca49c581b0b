// Command-line options of `wildhold`.
#pragma once

#include <string>

namespace wh::app {

inline constexpr const char* kDefaultOutPath = "wildhold_grown.obj";
inline constexpr const char* kDefaultPlantsOutPath = "wildhold_plants.obj";

enum class Command {
    Grow,    // the growth job over target meshes (the default)
    Plants,  // one plant of each built-in brush in a row
};

struct CliOptions {
    Command command = Command::Grow;
    bool help = false;
    bool version = false;
    bool smoke = false;        // quick self-check run, for CI
    std::string outPath;       // empty: the command's default (or, in a smoke run, a temporary file)
    // `grow` only; syntax is checked here, ranges by the growth job.
    std::string targetsPath;   // empty: the generated city block
    bool yearGiven = false;
    float year = 0.0f;
    bool budgetGiven = false;
    double budget = 0.0;
    unsigned threads = 0;      // 0: the hardware count
};

// Parses argv[1..argc-1]: an optional command (grow or plants) and options. False with
// a one-line error for an unknown command or argument, a missing or empty value, a
// value that is not a number, or a grow option given to another command.
bool ParseCliOptions(int argc, const char* const* argv, CliOptions& options, std::string& error);

// The usage text, ending in a newline.
const char* CliUsage();

}  // namespace wh::app
