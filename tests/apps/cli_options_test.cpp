#include "apps/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wh::app::CliOptions;

bool Parse(std::vector<const char*> args, CliOptions& options, std::string& error) {
    args.insert(args.begin(), "wildhold");
    return wh::app::ParseCliOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(CliOptionsTest, AcceptsTheKnownOptions) {
    struct Case { std::vector<const char*> args; bool smoke, version, help; std::string out; };
    const Case cases[] = {
        {{}, false, false, false, ""},
        {{"--smoke"}, true, false, false, ""},
        {{"--version"}, false, true, false, ""},
        {{"-h"}, false, false, true, ""},
        {{"--out", "a.obj"}, false, false, false, "a.obj"},
        {{"--out=dir/b.obj", "--smoke"}, true, false, false, "dir/b.obj"},
        {{"--out", "a.obj", "--out", "c.obj"}, false, false, false, "c.obj"},
    };
    for (const Case& c : cases) {
        CliOptions o;
        std::string error;
        ASSERT_TRUE(Parse(c.args, o, error)) << error;
        EXPECT_EQ(o.smoke, c.smoke);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.outPath, c.out);
    }
}

TEST(CliOptionsTest, RejectsBadArgumentsWithAClearError) {
    struct Case { std::vector<const char*> args; const char* error; };
    const Case cases[] = {
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"grow"}, "unknown argument 'grow'"},
        {{"--out"}, "--out needs a file name"},
        {{"--out", ""}, "--out needs a file name"},
        {{"--out="}, "--out needs a file name"},
    };
    for (const Case& c : cases) {
        CliOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
