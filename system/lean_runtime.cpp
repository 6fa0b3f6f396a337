// What keeps the C++ library's unused text out of the program, in one place.
// Measured on the i686 release: 507,904 bytes with the library's own
// versions of these, 373,760 without. tools/check-pe.sh fails the release
// when text they keep out comes back (random_device's messages, the
// demangler's names), so a toolchain that stops honouring them is noticed.
#include <windows.h>

#include <cstdlib>

// The library's default terminate handler prints the exception's type,
// demangled, which pulls the whole C++ demangler (about 45 KB) into the
// program; a program without a console has nowhere to print it.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx

// The library's helpers that throw its exceptions build them from messages
// kept in its older string type, which pulls that whole string, its
// exception classes and random_device (about 55 KB) into the program. Nothing
// in the program catches them: a throw would end in terminate, and so in
// abort, either way. The library declares them for exactly this kind of
// replacement (a program without exceptions defines its own); defining them
// here, once, gives the same end without the text.
namespace std {
void __throw_bad_alloc() {
    std::abort();
}
void __throw_bad_array_new_length() {
    std::abort();
}
void __throw_bad_function_call() {
    std::abort();
}
void __throw_length_error(const char*) {
    std::abort();
}
void __throw_logic_error(const char*) {
    std::abort();
}
void __throw_out_of_range_fmt(const char*, ...) {
    std::abort();
}
}  // namespace std

// The library's guard for a function's static object (made once, whichever
// thread comes first) answers a recursive initialisation with an exception,
// which brings in the whole unwinder and its tables (some 20 KB) for a case
// that could only end the program. These guards do what the ABI asks of
// them with a lock in the guard itself: its first byte says made, its
// second word is held while one thread makes the object and the others
// wait. A recursive initialisation waits for itself, as good an end as the
// library's.
namespace {
using Guard = long long;

char* Made(Guard* g) {
    return reinterpret_cast<char*>(g);
}
int* Lock(Guard* g) {
    return reinterpret_cast<int*>(g) + 1;
}

}  // namespace

extern "C" {

int __cxa_guard_acquire(Guard* g) {
    for (;;) {
        if (__atomic_load_n(Made(g), __ATOMIC_ACQUIRE) != 0) return 0;
        int free = 0;
        if (__atomic_compare_exchange_n(Lock(g), &free, 1, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            if (__atomic_load_n(Made(g), __ATOMIC_ACQUIRE) == 0) return 1;
            __atomic_store_n(Lock(g), 0, __ATOMIC_RELEASE);
            return 0;
        }
        Sleep(1);
    }
}

void __cxa_guard_release(Guard* g) {
    __atomic_store_n(Made(g), 1, __ATOMIC_RELEASE);
    __atomic_store_n(Lock(g), 0, __ATOMIC_RELEASE);
}

void __cxa_guard_abort(Guard* g) {
    __atomic_store_n(Lock(g), 0, __ATOMIC_RELEASE);
}

}  // extern "C"
