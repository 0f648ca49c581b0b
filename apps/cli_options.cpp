#include "apps/cli_options.h"

#include <string_view>

namespace wh::app {

const char* CliUsage() {
    return "usage: wildhold [--out FILE] [--smoke] [--version] [--help]\n"
           "  Builds one plant of each built-in brush in a row and writes them as a\n"
           "  Wavefront OBJ (with a .mtl beside it).\n"
           "  --out FILE  output file (default wildhold_plants.obj in the current directory)\n"
           "  --smoke     quick self-check; without --out writes to a temporary file and removes it\n"
           "  --version   print the version and exit\n";
}

bool ParseCliOptions(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    options = CliOptions{};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--smoke") {
            options.smoke = true;
        } else if (arg == "--out" || arg.starts_with("--out=")) {
            std::string_view value;
            if (arg == "--out") {
                if (i + 1 >= argc || argv[i + 1] == nullptr) {
                    error = "--out needs a file name";
                    return false;
                }
                value = argv[++i];
            } else {
                value = arg.substr(6);
            }
            if (value.empty()) {
                error = "--out needs a file name";
                return false;
            }
            options.outPath = std::string(value);
        } else {
            error = "unknown argument '" + std::string(arg) + "'";
            return false;
        }
    }
    return true;
}

}  // namespace wh::app
