// The address sanitizer's defaults for every program of the asan build; the
// environment's ASAN_OPTIONS still sets each one.
//
// intercept_tls_get_addr=0: the leak check keeps its own record of the
// thread-local blocks of dlopen'd libraries (the plug-ins'). It sizes a block by
// a guess: one that starts 16 bytes into a page is taken to follow the header of
// an old glibc. This glibc takes the blocks from malloc, so there the guess reads
// the sanitizer's own chunk header, and the leak check at exit scans a nonsense
// range and dies ("Tracer caught signal 11", exit 1); anywhere else the record
// is empty. Dropping the record loses nothing: each block is a heap block that
// its thread's descriptor reaches, so the leak check scans it anyway, and a
// check with fewer roots could only report more leaks, never fewer.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
