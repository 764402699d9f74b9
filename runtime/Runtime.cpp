// The C++ runtime's default handler for an uncaught exception prints the
// exception's demangled type, which links the whole demangler into the
// program (about 70 KB). The setup program lets no exception escape, so a
// plain abort serves.
#include <cstdlib>
#include <new>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

// The library's own throw helpers build std::logic_error and friends, whose
// copy-on-write strings bring in a second string implementation (about
// 35 KB). The stub never relies on catching those (they mean a programming
// error), so they end it; running out of memory still throws bad_alloc.
namespace std {
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_bad_function_call() { std::abort(); }
}  // namespace std

// The prebuilt libz.a's inflate refers to crc32 for gzip streams only (the
// zlib the stub build compiles itself has no gzip code). The stub inflates
// zlib streams (inflateInit: the zlib wrapper, no gzip), so the checksum is
// never computed, and its 13 KB of tables stay out of the program.
extern "C" unsigned long crc32(unsigned long crc, const unsigned char*, unsigned) {
    return crc;
}

// The exception runtime keeps its per-thread state (the caught exceptions and
// the count of uncaught ones) in emulated thread-local storage, which brings
// in a TLS emulation and its thread keys. The programs built with this file
// run their C++ code on one thread (the watchdog's thread makes only Win32
// calls), so one static record serves.
namespace {
struct ExceptionGlobals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
} exceptionGlobals;
}  // namespace

extern "C" void* __cxa_get_globals() noexcept { return &exceptionGlobals; }
extern "C" void* __cxa_get_globals_fast() noexcept { return &exceptionGlobals; }

// The exception runtime guards its emergency buffer (exceptions thrown when
// memory has run out) with the compiler's Win32 thread mutex, whose object
// brings in thread keys and their destructor lists. On one thread there is
// nothing to guard. (If a later compiler asks for more of that object, the
// link fails on a duplicate name rather than mixing the two.)
extern "C" {
struct ThreadMutex {
    long counter;
    void* semaphore;
};
void __gthr_win32_mutex_init_function(ThreadMutex* mutex) {
    mutex->counter = -1;
    mutex->semaphore = nullptr;
}
void __gthr_win32_mutex_destroy(ThreadMutex*) {}
int __gthr_win32_mutex_lock(ThreadMutex*) { return 0; }
int __gthr_win32_mutex_unlock(ThreadMutex*) { return 0; }
}
