// The asan build's leak check at exit, with the main thread's thread-local block
// of a dlopen'd library starting 16 bytes into a page, where the plug-ins' blocks
// land now and then. The run must end 0 (77: the block landed elsewhere, nothing
// was checked).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

void* gHeld[4096];  // reachable: the run has no leak of its own to report

}  // namespace

int main() {
  void* library = dlopen(TLS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto touch = reinterpret_cast<void* (*)()>(dlsym(library, "TouchThreadLocal"));
  if (!touch) {
    std::fprintf(stderr, "no TouchThreadLocal in %s\n", TLS_LIBRARY);
    return 1;
  }
  // The block is one pointer, taken from malloc at the first touch. Blocks of
  // that size follow one another 32 bytes apart: take them until the next one
  // starts 16 bytes into a page.
  for (std::size_t i = 0; i < std::size(gHeld); ++i) {
    gHeld[i] = std::malloc(sizeof(void*));
    if ((reinterpret_cast<std::uintptr_t>(gHeld[i]) & 4095) == 4096 - 16) break;
  }
  const auto block = reinterpret_cast<std::uintptr_t>(touch());
  std::printf("the library's thread-local block is at %#jx\n", static_cast<std::uintmax_t>(block));
  return (block & 4095) == 16 ? 0 : 77;
}
