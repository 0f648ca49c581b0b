#include "apps/cli_options.h"

#include <charconv>
#include <string_view>

namespace wh::app {

const char* CliUsage() {
    return "usage: wildhold [--out FILE] [--smoke] [--version] [--help]\n"
           "       wildhold sky [--out FILE.png] [--width N] [--height N] [--samples N]\n"
           "                    [--threads N] [--elements] [--smoke]\n"
           "  Without a command: builds one plant of each built-in brush in a row and writes\n"
           "  them as a Wavefront OBJ (with a .mtl beside it).\n"
           "  sky: renders a default cloud deck with sky and sun on the CPU engine to a PNG.\n"
           "  --out FILE    output file (default wildhold_plants.obj, or wildhold_sky.png for sky)\n"
           "  --width N     sky image width, 4 to 8192 (default 640)\n"
           "  --height N    sky image height, 4 to 8192 (default 360)\n"
           "  --samples N   sky samples per pixel, 1 to 256 (default 4)\n"
           "  --threads N   sky render threads, 1 to 32 (default: every hardware thread)\n"
           "  --elements    sky: also write the 12 render elements as PNGs beside the image\n"
           "  --smoke       quick self-check; without --out writes to a temporary file and removes it\n"
           "  --version     print the version and exit\n";
}

namespace {

// The value of `--name VALUE` or `--name=VALUE`; false when it is missing or empty.
bool TakeValue(int argc, const char* const* argv, int& i, std::string_view arg, std::string_view name,
               std::string_view& value, std::string& error) {
    if (arg == name) {
        if (i + 1 >= argc || argv[i + 1] == nullptr) {
            value = {};
        } else {
            value = argv[++i];
        }
    } else {
        value = arg.substr(name.size() + 1);
    }
    if (value.empty()) {
        error = std::string(name) + " needs a value";
        return false;
    }
    return true;
}

bool Matches(std::string_view arg, std::string_view name) {
    return arg == name || (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=');
}

bool ParseInt(std::string_view name, std::string_view value, int lo, int hi, int& out, std::string& error) {
    int v = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (ec != std::errc() || end != value.data() + value.size() || v < lo || v > hi) {
        error = std::string(name) + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", not '" + std::string(value) + "'";
        return false;
    }
    out = v;
    return true;
}

}  // namespace

bool ParseCliOptions(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    options = CliOptions{};
    int first = 1;
    if (argc > 1 && argv[1] != nullptr && std::string_view(argv[1]) == "sky") {
        options.command = Command::Sky;
        first = 2;
    }
    const bool sky = options.command == Command::Sky;
    for (int i = first; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        std::string_view value;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--smoke") {
            options.smoke = true;
        } else if (Matches(arg, "--out")) {
            if (!TakeValue(argc, argv, i, arg, "--out", value, error)) {
                error = "--out needs a file name";
                return false;
            }
            options.outPath = std::string(value);
        } else if (sky && arg == "--elements") {
            options.elements = true;
        } else if (sky && Matches(arg, "--width")) {
            if (!TakeValue(argc, argv, i, arg, "--width", value, error) ||
                !ParseInt("--width", value, 4, 8192, options.width, error)) {
                return false;
            }
        } else if (sky && Matches(arg, "--height")) {
            if (!TakeValue(argc, argv, i, arg, "--height", value, error) ||
                !ParseInt("--height", value, 4, 8192, options.height, error)) {
                return false;
            }
        } else if (sky && Matches(arg, "--samples")) {
            if (!TakeValue(argc, argv, i, arg, "--samples", value, error) ||
                !ParseInt("--samples", value, 1, 256, options.samples, error)) {
                return false;
            }
        } else if (sky && Matches(arg, "--threads")) {
            if (!TakeValue(argc, argv, i, arg, "--threads", value, error) ||
                !ParseInt("--threads", value, 1, 32, options.threads, error)) {
                return false;
            }
        } else {
            error = "unknown argument '" + std::string(arg) + "'";
            return false;
        }
    }
    return true;
}

}  // namespace wh::app
