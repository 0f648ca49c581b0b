// `wildhold`: command-line front end of the simulated host.
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: wildhold [--smoke] [--version]\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("wildhold 1.2.0");
            return 0;
        }
        if (std::strcmp(argv[i], "--smoke") == 0) continue;
        std::fprintf(stderr, "wildhold: unknown argument '%s'\n%s", argv[i], kUsage);
        return 2;
    }
    std::puts("wildhold 1.2.0: nothing to do yet");
    return 0;
}
