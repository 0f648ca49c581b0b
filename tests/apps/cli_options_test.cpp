/*
 * Checks ParseCliOptions. It reads an optional leading command, defaulting to grow, then that
 * command's options. Options are given as "--opt value" or "--opt=value", and a repeated option
 * keeps its last value. Numbers, ranges and pairings of options are checked, and any bad argument
 * is refused with a one-line error. The tests reuse one CliOptions across parses to show that each
 * parse starts from the defaults.
 */
#include "apps/cli_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using wh::app::CliOptions;
using wh::app::Command;

// The parser expects argv[0] to be the program, so a fixed name is put before the test's
// arguments.
bool Parse(std::vector<const char*> args, CliOptions& options, std::string& error) {
    args.insert(args.begin(), "wildhold");
    return wh::app::ParseCliOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(CliOptionsTest, AcceptsTheKnownOptions) {
    struct Case { std::vector<const char*> args; Command command; bool smoke, version, help; std::string out; };
    // No command means grow.
    const Case cases[] = {
        {{}, Command::Grow, false, false, false, ""},
        {{"--smoke"}, Command::Grow, true, false, false, ""},
        {{"--version"}, Command::Grow, false, true, false, ""},
        {{"-h"}, Command::Grow, false, false, true, ""},
        {{"--out", "a.obj"}, Command::Grow, false, false, false, "a.obj"},
        {{"--out=dir/b.obj", "--smoke"}, Command::Grow, true, false, false, "dir/b.obj"},
        {{"--out", "a.obj", "--out", "c.obj"}, Command::Grow, false, false, false, "c.obj"},
        {{"grow", "--smoke"}, Command::Grow, true, false, false, ""},
        {{"plants"}, Command::PlantRow, false, false, false, ""},
        {{"plants", "--out", "p.obj", "--smoke"}, Command::PlantRow, true, false, false, "p.obj"},
        {{"playback", "--smoke", "--out", "w.png"}, Command::Playback, true, false, false, "w.png"},
        {{"playback", "--width", "320", "--samples", "8", "--engine", "auto", "--lightning"}, Command::Playback, false,
         false, false, ""},
    };
    for (const Case& c : cases) {
        CliOptions o;
        std::string error;
        ASSERT_TRUE(Parse(c.args, o, error)) << error;
        EXPECT_EQ(o.command, c.command);
        EXPECT_EQ(o.smoke, c.smoke);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.outPath, c.out);
    }
}

TEST(CliOptionsTest, ReadsTheGrowOptions) {
    CliOptions o;
    std::string error;
    // Both forms of option are used: --year=12.5 and "--budget 2e6". A budget in exponent form is
    // accepted.
    ASSERT_TRUE(Parse({"grow", "--targets", "city.obj", "--year=12.5", "--budget", "2e6", "--viewport", "v.png"}, o,
                      error))
        << error;
    EXPECT_EQ(o.targetsPath, "city.obj");
    EXPECT_EQ(o.viewportPath, "v.png");
    EXPECT_TRUE(o.yearGiven);
    EXPECT_FLOAT_EQ(o.year, 12.5f);
    EXPECT_TRUE(o.budgetGiven);
    EXPECT_DOUBLE_EQ(o.budget, 2e6);
    EXPECT_FALSE(o.age);
    // The same options object is reused. age, off in the parse above, is set only when given.
    ASSERT_TRUE(Parse({"--smoke", "--age"}, o, error)) << error;
    EXPECT_TRUE(o.age);
    // sky takes --threads, which grow refuses below.
    ASSERT_TRUE(Parse({"sky", "--threads", "4"}, o, error)) << error;
    EXPECT_EQ(o.threads, 4);
    // The paint options belong to the default grow command and take both forms of file name.
    ASSERT_TRUE(Parse({"--load-paint", "in.whp", "--save-paint=out.whp", "--paint"}, o, error)) << error;
    EXPECT_EQ(o.loadPaintPath, "in.whp");
    EXPECT_EQ(o.savePaintPath, "out.whp");
    EXPECT_TRUE(o.paint);

    // A year beyond float range is kept finite, for the growth job to refuse as out of range.
    for (const char* year : {"1e300", "-1e300"}) {
        // A year beyond float range is clamped to a finite value, still well outside 200 years
        // either way.
        ASSERT_TRUE(Parse({"--year", year}, o, error)) << error;
        EXPECT_TRUE(std::isfinite(o.year)) << year;
        EXPECT_GT(std::abs(o.year), 200.0f) << year;
    }

    // An empty parse clears what the earlier parses set, so every parse starts from the defaults.
    ASSERT_TRUE(Parse({}, o, error));
    EXPECT_FALSE(o.yearGiven);
    EXPECT_FALSE(o.budgetGiven);
    EXPECT_EQ(o.threads, 0);
    EXPECT_TRUE(o.targetsPath.empty());
    EXPECT_TRUE(o.viewportPath.empty());
}

TEST(CliOptionsTest, RejectsBadArgumentsWithAClearError) {
    struct Case { std::vector<const char*> args; const char* error; };
    // The cases cover several rules. The command must come first. File names may not be empty in
    // either form. Numbers must parse whole, and NaN is refused. Threads must lie from 1 to 32 and
    // are refused for grow. Each command rejects another's options as unknown. Lightning is
    // checked against the engine, in either order of the options.
    const Case cases[] = {
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"garden"}, "unknown command 'garden'"},
        {{"--smoke", "grow"}, "unknown argument 'grow'"},  // the command comes first
        {{"--out"}, "--out needs a file name"},
        {{"--out", ""}, "--out needs a file name"},
        {{"--out="}, "--out needs a file name"},
        {{"--targets"}, "--targets needs a file name"},
        {{"--year"}, "--year needs a value"},
        {{"--year", "ten"}, "--year needs a number of years, not 'ten'"},
        {{"--year", "nan"}, "--year needs a number of years, not 'nan'"},
        {{"--year=5y"}, "--year needs a number of years, not '5y'"},
        {{"--budget", "1M"}, "--budget needs a number of triangles, not '1M'"},
        {{"sky", "--threads", "0"}, "--threads needs a whole number from 1 to 32, not '0'"},
        {{"sky", "--threads", "33"}, "--threads needs a whole number from 1 to 32, not '33'"},
        // grow runs the plug-in on every hardware thread: a limit would do nothing.
        {{"grow", "--threads", "4"},
         "--threads is for render, playback and sky: grow runs the plug-in, which uses every hardware thread"},
        {{"plants", "--year", "3"}, "unknown argument '--year'"},  // options of another command
        {{"plants", "--threads", "3"}, "unknown argument '--threads'"},
        {{"sky", "--targets", "a.obj"}, "unknown argument '--targets'"},
        {{"--load-paint"}, "--load-paint needs a file name"},
        {{"--save-paint="}, "--save-paint needs a file name"},
        {{"sky", "--save-paint", "a.whp"}, "unknown argument '--save-paint'"},
        {{"plants", "--age"}, "unknown argument '--age'"},
        {{"--viewport"}, "--viewport needs a file name"},
        {{"sky", "--viewport", "v.png"}, "unknown argument '--viewport'"},
        {{"playback", "--paint"}, "unknown argument '--paint'"},
        {{"playback", "--engine", "gpu"}, "--engine needs auto or cpu, not 'gpu'"},
        // The CPU engine draws no bolt: lightning would be lost without a word.
        {{"render", "--engine", "cpu", "--lightning"},
         "--lightning needs the automatic engine: the CPU engine draws clouds, sky and sun only"},
        {{"playback", "--lightning", "--engine=cpu"},
         "--lightning needs the automatic engine: the CPU engine draws clouds, sky and sun only"},
        {{"sky", "--lightning"}, "--lightning needs --engine gpu: the CPU engine draws clouds, sky and sun only"},
    };
    for (const Case& c : cases) {
        CliOptions o;
        std::string error;
        // Printing the wanted error on failure shows which case broke.
        EXPECT_FALSE(Parse(c.args, o, error)) << c.error;
        // The error text must match exactly, not just signal a failure.
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
