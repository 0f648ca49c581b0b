// A test control of the machine: preloaded (LD_PRELOAD), it makes a process believe it
// has WH_TEST_HARDWARE_THREADS hardware threads, so that an 8-core machine runs what a
// 64-core one does. It answers the C library's processor counts, which
// std::thread::hardware_concurrency and sysconf read, in every module of the process
// at once: the program, each deliverable's own copy of the fork-join pool and the CPU
// backend's. Without a whole number above 0 in the variable it answers as the system.
#include <dlfcn.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdlib>

namespace {

int FakedThreads() {
    const char* text = std::getenv("WH_TEST_HARDWARE_THREADS");
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long count = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && count > 0 && count <= 1 << 20 ? static_cast<int>(count) : 0;
}

template <typename Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int get_nprocs() {
    if (const int faked = FakedThreads()) return faked;
    static const auto next = Next<int (*)()>("get_nprocs");
    return next();
}

int get_nprocs_conf() {
    if (const int faked = FakedThreads()) return faked;
    static const auto next = Next<int (*)()>("get_nprocs_conf");
    return next();
}

long sysconf(int name) {
    if (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF)
        if (const int faked = FakedThreads()) return faked;
    static const auto next = Next<long (*)(int)>("sysconf");
    return next(name);
}

}  // extern "C"
