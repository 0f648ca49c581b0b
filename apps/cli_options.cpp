#include "apps/cli_options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace wh::app {
namespace {

bool ParseNumber(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && res.ec == std::errc{} && res.ptr == text.data() + text.size() && std::isfinite(value);
}

bool ParseCount(std::string_view text, unsigned& value) {
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && res.ec == std::errc{} && res.ptr == text.data() + text.size();
}

}  // namespace

const char* CliUsage() {
    return "usage: wildhold [grow] [--targets FILE.obj] [--year N] [--budget N] [--threads N] [--out FILE] [--smoke]\n"
           "       wildhold plants [--out FILE] [--smoke]\n"
           "       wildhold --version | --help\n"
           "  grow (the default) samples the target surfaces, measures them, plans the growth\n"
           "  within the triangle budget and writes the plants as grown at the year as a\n"
           "  Wavefront OBJ (with a .mtl beside it), then prints a short report.\n"
           "  --targets FILE  OBJ of the targets, in metres; `usemtl` names that are numbers\n"
           "                  are city material ids. Default: a generated city block\n"
           "  --year N        years of growth, 0 to 200 (default 30)\n"
           "  --budget N      triangles the plan aims at, 1000 to 300000000 (default 1000000)\n"
           "  --threads N     threads for the hierarchy and the mesh, 1 to 32 (default: all)\n"
           "  --out FILE      output file (default wildhold_grown.obj in the current directory)\n"
           "  --smoke         quick self-check on a small block; without --out writes to a\n"
           "                  temporary file and removes it\n"
           "  plants builds one plant of each built-in brush in a row (default output\n"
           "  wildhold_plants.obj).\n";
}

bool ParseCliOptions(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    options = CliOptions{};
    bool growOption = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        // --name VALUE or --name=VALUE; false with an error when the value is missing.
        std::string_view value;
        auto takeValue = [&](std::string_view name, const char* what) {
            if (arg == name) {
                if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0') {
                    error = std::string(name) + " needs " + what;
                    return false;
                }
                value = argv[++i];
                return true;
            }
            value = arg.substr(name.size() + 1);
            if (value.empty()) {
                error = std::string(name) + " needs " + what;
                return false;
            }
            return true;
        };
        auto is = [&](std::string_view name) {
            return arg == name || (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=');
        };

        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--smoke") {
            options.smoke = true;
        } else if (is("--out")) {
            if (!takeValue("--out", "a file name")) return false;
            options.outPath = std::string(value);
        } else if (is("--targets")) {
            if (!takeValue("--targets", "a file name")) return false;
            options.targetsPath = std::string(value);
            growOption = true;
        } else if (is("--year")) {
            double year = 0.0;
            if (!takeValue("--year", "a number of years")) return false;
            if (!ParseNumber(value, year)) {
                error = "--year needs a number of years, not '" + std::string(value) + "'";
                return false;
            }
            options.year = static_cast<float>(year);
            options.yearGiven = growOption = true;
        } else if (is("--budget")) {
            if (!takeValue("--budget", "a number of triangles")) return false;
            if (!ParseNumber(value, options.budget)) {
                error = "--budget needs a number of triangles, not '" + std::string(value) + "'";
                return false;
            }
            options.budgetGiven = growOption = true;
        } else if (is("--threads")) {
            if (!takeValue("--threads", "a thread count")) return false;
            if (!ParseCount(value, options.threads) || options.threads < 1 || options.threads > 32) {
                error = "--threads needs a count from 1 to 32, not '" + std::string(value) + "'";
                return false;
            }
            growOption = true;
        } else if (i == 1 && arg == "grow") {
            options.command = Command::Grow;
        } else if (i == 1 && arg == "plants") {
            options.command = Command::Plants;
        } else {
            error = (!arg.empty() && arg.front() != '-' ? "unknown command '" : "unknown argument '") +
                    std::string(arg) + "'";
            return false;
        }
    }
    if (options.command == Command::Plants && growOption) {
        error = "--targets, --year, --budget and --threads belong to 'wildhold grow'";
        return false;
    }
    return true;
}

}  // namespace wh::app
