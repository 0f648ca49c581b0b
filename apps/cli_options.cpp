/*
 * Parses the `wildhold` command line into a CliOptions and supplies the usage text.
 * ParseCliOptions resets the options and reads an optional command word. It then walks the
 * remaining arguments: Matches recognises a flag in either `--name VALUE` or `--name=VALUE` form,
 * TakeValue fetches the value, and ParseInt or ParseNumber reads numbers. Which flags are accepted
 * depends on the command, so a flag that belongs to another command falls through to the
 * unknown-argument error. Combinations that depend on the engine are checked only after every
 * argument has been read, and any failure returns false with a one-line message in `error`.
 */
#include "apps/cli_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

namespace wh::app {

// Adjacent string literals join into one literal with static storage, so the returned pointer
// stays valid for the whole run. The ranges it states for width, height, samples and threads are
// the bounds ParseInt checks below; year and budget are only syntax-checked here.
const char* CliUsage() {
    return "usage: wildhold render [--out FILE.png] [--width N] [--height N] [--samples N] [--engine auto|cpu]\n"
           "                     [--threads N] [--lightning] [--targets FILE.obj] [--year N] [--budget N] [--smoke]\n"
           "       wildhold playback [--out FILE.png] [--width N] [--height N] [--samples N]\n"
           "                     [--engine auto|cpu] [--threads N] [--lightning] [--targets FILE.obj]\n"
           "                     [--year N] [--budget N] [--smoke]\n"
           "       wildhold [grow] [--targets FILE.obj] [--year N] [--budget N] [--paint] [--age] [--out FILE]\n"
           "                     [--viewport FILE.png] [--load-paint FILE] [--save-paint FILE] [--smoke]\n"
           "       wildhold plants [--out FILE] [--smoke]\n"
           "       wildhold sky [--out FILE.png] [--width N] [--height N] [--samples N]\n"
           "                    [--threads N] [--elements] [--smoke]\n"
           "       wildhold sky --engine gpu [--window] [--lightning] [--mesh] [--out FILE.png]\n"
           "                    [--width N] [--height N] [--samples N] [--elements] [--smoke]\n"
           "       wildhold --version | --help\n"
           "  render grows the plants over the generated block (or --targets), ages its\n"
           "  buildings, and renders the scene with clouds, sky and sun through the host's\n"
           "  renderer into a PNG and its 12 render elements beside it (<out>_WHD_*.png):\n"
           "  --width N, --height N  image size, 4 to 8192 (default 480 x 270)\n"
           "  --samples N   samples per pixel, 1 to 256 (default 4)\n"
           "  --engine auto|cpu  the renderer's engine (default auto: the GPU engine, here on\n"
           "                the CPU backend of the device runtime; cpu: clouds, sky and sun only)\n"
           "  --threads N   (auto) launch threads of the CPU backend, 1 to 32 (refused by a\n"
           "                device build, whose device sizes its own)\n"
           "  --lightning   (auto) the sky helper's lightning, striking the tallest buildings\n"
           "  --budget N    plant triangles the plan aims at (default: the most whole millions\n"
           "                that fit the memory the run has, 1000000 to 25000000; 1000000 with\n"
           "                --smoke); --targets, --year as for grow\n"
           "  --out FILE.png  the picture (default wildhold_render.png)\n"
           "  playback sets up render's scene and opens the renderer's playback window on it,\n"
           "  looking through the render camera, until its picture is refined to --samples\n"
           "  samples per pixel (default 16; the CPU engine's picture is never refined); it\n"
           "  writes what the window shows (default wildhold_playback.png) and its title.\n"
           "  --width and --height are the render output size, which sizes the window\n"
           "  grow (the default) samples the target surfaces, measures them, plans the growth\n"
           "  within the triangle budget and writes the plants as grown at the year as a\n"
           "  Wavefront OBJ (with a .mtl beside it), then prints a short report.\n"
           "  --targets FILE  OBJ of the targets, in metres, z up; `usemtl` names that are\n"
           "                  numbers are city material ids. Default: a generated city block\n"
           "  --year N        years of growth, 0 to 200 (default 30)\n"
           "  --budget N      triangles the plan aims at, 1000000 to 300000000 (default 1000000)\n"
           "  --paint         also paint with the plant object's brushes through the viewport:\n"
           "                  a vine up a wall, dab strokes on a lawn, one erase stroke\n"
           "  --viewport FILE.png  also draw the viewport: the plants as the object's point\n"
           "                  cloud over the targets in flat grey, written as a PNG\n"
           "  --load-paint FILE  load the plant object's painted plants (a file --save-paint\n"
           "                  wrote) before growing\n"
           "  --save-paint FILE  write the plant object's painted plants, brushes and paint\n"
           "                  settings after the run, as the scene file holds them\n"
           "  --out FILE      output file (default wildhold_grown.obj, wildhold_plants.obj for\n"
           "                  plants, wildhold_sky.png for sky)\n"
           "  --age           also age the buildings: AGE THE BUILDINGS in the plant object's\n"
           "                  rollout, then the aged meshes to <out>_aged.obj (with a .mtl);\n"
           "                  the generated block gets shop windows and a tower\n"
           "  --smoke         quick self-check (grow: on a small block); without --out writes to\n"
           "                  a temporary file and removes it\n"
           "  plants builds one plant of each built-in brush in a row.\n"
           "  sky renders a default cloud deck with sky and sun (on the CPU engine unless\n"
           "  --engine gpu) to a PNG:\n"
           "  --width N     image width, 4 to 8192 (default 640)\n"
           "  --height N    image height, 4 to 8192 (default 360)\n"
           "  --samples N   samples per pixel, 1 to 256 (default 4)\n"
           "  --threads N   CPU engine threads, 1 to 32 (default: every hardware thread; grow\n"
           "                always runs the plug-in on every hardware thread)\n"
           "  --elements    also write the 12 render elements as PNGs beside the image\n"
           "  --engine cpu|gpu  the render engine (default cpu); gpu runs the GPU renderer on\n"
           "                the CPU backend of the device runtime, with grid budgets of 8 M voxels\n"
           "  --window      (gpu) also write the playback window's display image as\n"
           "                <out>_window.png\n"
           "  --lightning   (gpu) lightning strikes in the frame\n"
           "  --mesh        (gpu) a small built-in scene under the clouds: a ground plane and\n"
           "                a few boxes, one of glass\n"
           "  --version     print the version and exit\n";
}

namespace {

// The value of `--name VALUE` or `--name=VALUE`; false when it is missing or empty.
bool TakeValue(int argc, const char* const* argv, int& i, std::string_view arg, std::string_view name,
               std::string_view& value, std::string& error) {
    // An exact match is the separate form, whose value is the next argv entry. Whatever that entry
    // is, even one starting with `--`, becomes the value.
    if (arg == name) {
        // At the end of argv, or at a null entry, the value stays empty so the check below reports
        // it.
        if (i + 1 >= argc || argv[i + 1] == nullptr) {
            value = {};
        } else {
            // Pre-incrementing i consumes the value, so the caller's loop resumes after it rather
            // than reading it as a flag.
            value = argv[++i];
        }
    } else {
        // Reached only through Matches, which guarantees arg[name.size()] is '=', so this skips
        // the name and the '='. For example, "--out=a.png" gives "a.png" and "--out=" gives an
        // empty value.
        value = arg.substr(name.size() + 1);
    }
    if (value.empty()) {
        // Most callers of file-name flags overwrite this message with their own; --year, --budget
        // and --engine keep it.
        error = std::string(name) + " needs a value";
        return false;
    }
    return true;
}

bool Matches(std::string_view arg, std::string_view name) {
    // The '=' check stops a longer flag from matching a shorter name: "--outfile" does not match
    // "--out", while "--out=x" does.
    return arg == name || (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=');
}

bool ParseInt(std::string_view name, std::string_view value, int lo, int hi, int& out, std::string& error) {
    int v = 0;
    // from_chars reads base 10 with no leading '+' or whitespace, so "+5" and " 5" fail, and a
    // value too large for int sets result_out_of_range.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The whole value must be consumed, so "12x" is refused, and both bounds are inclusive. On any
    // failure `out` keeps its previous value.
    if (ec != std::errc() || end != value.data() + value.size() || v < lo || v > hi) {
        error = std::string(name) + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                ", not '" + std::string(value) + "'";
        return false;
    }
    out = v;
    return true;
}

// A finite decimal number; its range is the growth job's to check.
bool ParseNumber(std::string_view name, std::string_view value, const char* what, double& out, std::string& error) {
    std::string_view digits = value;
    // One leading '+' is stripped because from_chars does not accept it: "+30" reads as 30, while
    // "++3" and a lone "+" still fail.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // from_chars for double accepts "inf" and "nan", which the isfinite test refuses. An
    // overflowing "1e999" fails through ec, and the empty test catches a value that was only "+".
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(v)) {
        error = std::string(name) + " needs " + what + ", not '" + std::string(value) + "'";
        return false;
    }
    out = v;
    return true;
}

}  // namespace

bool ParseCliOptions(int argc, const char* const* argv, CliOptions& options, std::string& error) {
    // Resetting first means no field from an earlier parse survives into this one.
    options = CliOptions{};
    // The index where option scanning starts; it moves to 2 when argv[1] is a command word.
    int first = 1;
    if (argc > 1 && argv[1] != nullptr) {
        const std::string_view command = argv[1];
        if (command == "grow" || command == "plants" || command == "sky" || command == "render" ||
            command == "playback") {
            options.command = command == "grow"     ? Command::Grow
                              : command == "plants" ? Command::PlantRow
                              : command == "sky"    ? Command::Sky
                              : command == "render" ? Command::Render
                                                    : Command::Playback;
            first = 2;
        } else if (!command.empty() && command.front() != '-') {
            error = "unknown command '" + std::string(command) + "'";
            return false;
        }
    }
    // playback takes render's options: it sets up the same scene.
    const bool render = options.command == Command::Render || options.command == Command::Playback;
    const bool grow = options.command == Command::Grow;
    const bool sky = options.command == Command::Sky;
    // These flags gate which options each command accepts, so one flag can be legal for one
    // command and unknown for another.
    const bool growing = grow || render;  // the growth job's targets, year and budget
    const bool picture = sky || render;   // an image's size, samples and threads
    for (int i = first; i < argc; ++i) {
        // A null entry reads as the empty string, which no branch matches, so it ends in the
        // unknown-argument error.
        const std::string_view arg = argv[i] ? argv[i] : "";
        std::string_view value;
        // Help, version and smoke are accepted for every command. Parsing still continues, so a
        // later bad argument is reported even with --help.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--smoke") {
            options.smoke = true;
        } else if (Matches(arg, "--out")) {
            if (!TakeValue(argc, argv, i, arg, "--out", value, error)) {
                // This replaces TakeValue's generic message with one naming the kind of value
                // expected.
                error = "--out needs a file name";
                return false;
            }
            options.outPath = std::string(value);
        } else if (grow && Matches(arg, "--viewport")) {
            if (!TakeValue(argc, argv, i, arg, "--viewport", value, error)) {
                error = "--viewport needs a file name";
                return false;
            }
            options.viewportPath = std::string(value);
        } else if (growing && Matches(arg, "--targets")) {
            if (!TakeValue(argc, argv, i, arg, "--targets", value, error)) {
                error = "--targets needs a file name";
                return false;
            }
            options.targetsPath = std::string(value);
        } else if (growing && Matches(arg, "--year")) {
            double year = 0.0;
            if (!TakeValue(argc, argv, i, arg, "--year", value, error) ||
                !ParseNumber("--year", value, "a number of years", year, error)) {
                return false;
            }
            // Held inside float range before narrowing (beyond it the cast is undefined);
            // the growth job then refuses it as out of range.
            options.year = static_cast<float>(std::clamp(year, -1e30, 1e30));
            // The flag records that a year was given, because a given year of 0 cannot be told
            // apart from the default 0.0f field.
            options.yearGiven = true;
        } else if (growing && Matches(arg, "--budget")) {
            if (!TakeValue(argc, argv, i, arg, "--budget", value, error) ||
                !ParseNumber("--budget", value, "a number of triangles", options.budget, error)) {
                return false;
            }
            // budgetGiven plays the same role as yearGiven, since the field's default of 0.0 is
            // also a parseable value.
            options.budgetGiven = true;
        } else if (grow && arg == "--age") {
            options.age = true;
        } else if (grow && Matches(arg, "--threads")) {
            // The plug-in's engines size their own pools; a limit here would be ignored.
            error = "--threads is for render, playback and sky: grow runs the plug-in, which uses every hardware "
                    "thread";
            return false;
        } else if (picture && Matches(arg, "--threads")) {
            if (!TakeValue(argc, argv, i, arg, "--threads", value, error) ||
                !ParseInt("--threads", value, 1, 32, options.threads, error)) {
                return false;
            }
        } else if (grow && arg == "--paint") {
            options.paint = true;
        } else if (grow && (Matches(arg, "--load-paint") || Matches(arg, "--save-paint"))) {
            // Neither flag name is a prefix of the other, so testing --load-paint alone picks the
            // target field.
            const bool load = Matches(arg, "--load-paint");
            const char* name = load ? "--load-paint" : "--save-paint";
            if (!TakeValue(argc, argv, i, arg, name, value, error)) {
                error = std::string(name) + " needs a file name";
                return false;
            }
            (load ? options.loadPaintPath : options.savePaintPath) = std::string(value);
        } else if (sky && arg == "--elements") {
            options.elements = true;
        } else if (sky && Matches(arg, "--engine")) {
            // TakeValue's own "needs a value" message is kept here, and the value is then checked
            // against the two engine names.
            if (!TakeValue(argc, argv, i, arg, "--engine", value, error)) return false;
            if (value != "cpu" && value != "gpu") {
                error = "--engine needs cpu or gpu, not '" + std::string(value) + "'";
                return false;
            }
            options.engine = value == "gpu" ? SkyEngine::Gpu : SkyEngine::Cpu;
        } else if (sky && arg == "--window") {
            options.window = true;
        } else if (render && Matches(arg, "--engine")) {
            if (!TakeValue(argc, argv, i, arg, "--engine", value, error)) return false;
            if (value != "auto" && value != "cpu") {
                error = "--engine needs auto or cpu, not '" + std::string(value) + "'";
                return false;
            }
            options.renderEngine = value == "cpu" ? RenderEngine::Cpu : RenderEngine::Auto;
        } else if ((sky || render) && arg == "--lightning") {
            options.lightning = true;
        } else if (sky && arg == "--mesh") {
            options.mesh = true;
        } else if (picture && Matches(arg, "--width")) {
            if (!TakeValue(argc, argv, i, arg, "--width", value, error) ||
                !ParseInt("--width", value, 4, 8192, options.width, error)) {
                return false;
            }
        } else if (picture && Matches(arg, "--height")) {
            if (!TakeValue(argc, argv, i, arg, "--height", value, error) ||
                !ParseInt("--height", value, 4, 8192, options.height, error)) {
                return false;
            }
        } else if (picture && Matches(arg, "--samples")) {
            if (!TakeValue(argc, argv, i, arg, "--samples", value, error) ||
                !ParseInt("--samples", value, 1, 256, options.samples, error)) {
                return false;
            }
        } else {
            error = "unknown argument '" + std::string(arg) + "'";
            return false;
        }
    }
    // These checks come after the loop because flags may appear in any order. For example,
    // "--lightning --engine cpu" is refused only once both have been read.
    if (render) {
        if (options.renderEngine == RenderEngine::Cpu && options.lightning) {
            error = "--lightning needs the automatic engine: the CPU engine draws clouds, sky and sun only";
            return false;
        }
        // A threads value of 0 means --threads was not given, since ParseInt never stores anything
        // below 1.
        if (options.renderEngine == RenderEngine::Cpu && options.threads != 0) {
            error = "--threads is for the automatic engine: it sizes the device backend's launches, and the CPU "
                    "engine inside the renderer uses every hardware thread";
            return false;
        }
    } else if (options.engine != SkyEngine::Gpu) {
        for (const auto& [given, name] : {std::pair{options.window, "--window"}, std::pair{options.lightning, "--lightning"},
                                          std::pair{options.mesh, "--mesh"}}) {
            if (given) {
                error = std::string(name) + " needs --engine gpu: the CPU engine draws clouds, sky and sun only";
                return false;
            }
        }
    } else if (options.threads != 0) {
        error = "--threads is for the CPU engine: the GPU engine's device sizes its own threads";
        return false;
    }
    return true;
}

}  // namespace wh::app
