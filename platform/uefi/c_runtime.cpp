// The C and C++ runtime routines the compiler and the standard headers call on: memory
// routines, abort, the pure-virtual trap and libstdc++'s throw hooks (without exceptions each
// ends the program with a message).
#include <cstddef>

#include "platform/platform.h"
#include "platform/uefi/efi.h"
#include "platform/uefi/runtime.h"

// Loops the optimiser must not turn back into calls to the very routines they implement.
#define PLAIN_LOOP __attribute__((optimize("no-tree-loop-distribute-patterns")))

extern "C" {

PLAIN_LOOP void* memset(void* dst, int c, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<unsigned char>(c);
    return dst;
}

PLAIN_LOOP void* memcpy(void* dst, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i];
    return dst;
}

PLAIN_LOOP void* memmove(void* dst, const void* src, size_t n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (d < s) {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
        return dst;
    }
    for (size_t i = n; i > 0; --i)
        d[i - 1] = s[i - 1];
    return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

// std::string_view's searches call it.
void* memchr(const void* s, int c, size_t n) {
    const auto* p = static_cast<const unsigned char*>(s);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p + i);
    }
    return nullptr;
}

size_t strlen(const char* text) {
    return plat::TextLength(text);
}

[[noreturn]] void abort() {
    uefi::Fatal("abort");
}

void __cxa_pure_virtual() {
    uefi::Fatal("pure virtual call");
}

}  // extern "C"

namespace uefi {

void Fatal(const char* what) {
    plat::Printf("%s\n", what);
    efi::Boot()->Exit(efi::image, efi::kAborted, 0, nullptr);
    for (;;) {
    }
}

}  // namespace uefi

namespace std {

[[noreturn]] void __throw_bad_alloc() {
    uefi::Fatal("bad_alloc");
}
[[noreturn]] void __throw_bad_array_new_length() {
    uefi::Fatal("bad_array_new_length");
}
[[noreturn]] void __throw_bad_function_call() {
    uefi::Fatal("bad_function_call");
}
[[noreturn]] void __throw_length_error(const char* what) {
    uefi::Fatal(what);
}
[[noreturn]] void __throw_logic_error(const char* what) {
    uefi::Fatal(what);
}
[[noreturn]] void __throw_out_of_range(const char* what) {
    uefi::Fatal(what);
}
[[noreturn]] void __throw_out_of_range_fmt(const char* what, ...) {
    uefi::Fatal(what);
}
[[noreturn]] void __throw_invalid_argument(const char* what) {
    uefi::Fatal(what);
}

}  // namespace std
