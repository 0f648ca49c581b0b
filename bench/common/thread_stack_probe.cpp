// A preloadable library that measures how deep the threads of a process reach into
// their stacks. It takes over pthread_create, gives every thread a fresh 8 MB stack
// of its own (the stack size the thread asked for is ignored, so that nothing it
// measures can overflow), and at the process's exit counts the pages each stack
// touched: the kernel backs a page only once it is written, so the lowest backed page
// is the thread's high-water mark, its thread descriptor and TLS at the top included.
// Stacks are never given back, so that a thread that has ended is measured too.
//
//   WH_STACK_PROBE_LOG=stacks.txt LD_PRELOAD=libwh_thread_stack_probe.so <program>
//
// appends one line per process and starter to the log (stderr without it):
// "<program> <module that started the threads> <threads> <deepest bytes>". The
// starter is the first frame outside the C and C++ runtimes. Main threads are not
// measured. A measuring tool only, never linked into the project's programs.
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kProbeStackBytes = size_t(8) << 20;
constexpr size_t kMaxStacks = 1 << 16;

struct Stack {
    char* base;
    char starter[128];
};

// Fixed storage: the probe must not allocate through the program's own allocator
// while a sanitizer or the program itself is setting up.
Stack gStacks[kMaxStacks];
size_t gCount = 0;
std::mutex gMutex;

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

CreateFn RealCreate() {
    static const auto real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    return real;
}

bool Runtime(const char* file) {
    return std::strstr(file, "libstdc++") != nullptr || std::strstr(file, "libc.so") != nullptr ||
           std::strstr(file, "libpthread") != nullptr || std::strstr(file, "thread_stack_probe") != nullptr ||
           std::strstr(file, "libasan") != nullptr || std::strstr(file, "libtsan") != nullptr;
}

void NameStarter(char* out, size_t size) {
    void* frames[24];
    const int count = backtrace(frames, 24);
    std::snprintf(out, size, "unknown");
    for (int i = 1; i < count; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr || Runtime(info.dli_fname)) continue;
        const char* slash = std::strrchr(info.dli_fname, '/');
        std::snprintf(out, size, "%s", slash != nullptr ? slash + 1 : info.dli_fname);
        return;
    }
}

// Bytes from the top of the stack down to its lowest backed page.
size_t Depth(const char* base) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = kProbeStackBytes / page;
    std::vector<unsigned char> resident(pages);
    if (mincore(const_cast<char*>(base), kProbeStackBytes, resident.data()) != 0) return 0;
    for (size_t i = 0; i < pages; ++i)
        if (resident[i] & 1) return kProbeStackBytes - i * page;
    return 0;
}

__attribute__((destructor)) void Report() {
    const std::lock_guard<std::mutex> lock(gMutex);
    char program[256] = "unknown";
    const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    if (n > 0) program[n] = '\0';
    const char* name = std::strrchr(program, '/') != nullptr ? std::strrchr(program, '/') + 1 : program;
    const char* path = std::getenv("WH_STACK_PROBE_LOG");
    std::FILE* log = path != nullptr ? std::fopen(path, "a") : stderr;
    if (log == nullptr) return;
    std::vector<bool> done(gCount, false);
    for (size_t i = 0; i < gCount; ++i) {
        if (done[i]) continue;
        size_t threads = 0, deepest = 0;
        for (size_t j = i; j < gCount; ++j) {
            if (done[j] || std::strcmp(gStacks[j].starter, gStacks[i].starter) != 0) continue;
            done[j] = true;
            ++threads;
            deepest = std::max(deepest, Depth(gStacks[j].base));
        }
        std::fprintf(log, "%s %s %zu %zu\n", name, gStacks[i].starter, threads, deepest);
    }
    if (log != stderr) std::fclose(log);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    void* base = mmap(nullptr, kProbeStackBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    size_t slot = kMaxStacks;
    if (base != MAP_FAILED) {
        madvise(base, kProbeStackBytes, MADV_NOHUGEPAGE);  // a huge page would back untouched stack
        const std::lock_guard<std::mutex> lock(gMutex);
        if (gCount < kMaxStacks) slot = gCount++;
    }
    if (slot == kMaxStacks) return RealCreate()(thread, attr, start, arg);
    gStacks[slot].base = static_cast<char*>(base);
    NameStarter(gStacks[slot].starter, sizeof gStacks[slot].starter);
    pthread_attr_t probe;
    pthread_attr_init(&probe);
    int detached = PTHREAD_CREATE_JOINABLE;
    if (attr != nullptr) pthread_attr_getdetachstate(attr, &detached);
    pthread_attr_setdetachstate(&probe, detached);
    pthread_attr_setstack(&probe, base, kProbeStackBytes);
    const int result = RealCreate()(thread, &probe, start, arg);
    pthread_attr_destroy(&probe);
    return result;
}
