// The formatter's cases: every conversion the tools' messages use, with widths, padding, signs
// and extremes (values that fit a 32-bit long, the size of long on UEFI and Windows). Shared by the
// host test (against the C library's printf) and the UEFI self-test (whose printed results the host
// compares the same way), so the two lists cannot drift.
#pragma once

#include <climits>
#include <cstddef>

#include "platform/platform.h"

namespace format_cases {

enum class Arg { Int, UInt, Long, ULong, LongLong, ULongLong, Text, Char, None };

struct Case {
    const char* fmt;
    Arg arg;
    long long number;
    const char* text;
};

inline constexpr Case kCases[] = {
    {"%d", Arg::Int, 0, nullptr},
    {"%d", Arg::Int, -42, nullptr},
    {"%d", Arg::Int, INT_MAX, nullptr},
    {"%d", Arg::Int, INT_MIN, nullptr},
    {"%u", Arg::UInt, 4000000000LL, nullptr},
    {"%ld", Arg::Long, -123456L, nullptr},
    {"%ld", Arg::Long, -2147483647L - 1, nullptr},  // LONG_MIN where long is 32 bits
    {"%lu", Arg::ULong, 3000000000LL, nullptr},
    {"%x", Arg::UInt, 0xbeef, nullptr},
    {"%X", Arg::UInt, 0xbeef, nullptr},
    {"%X", Arg::UInt, 0, nullptr},
    {"%lX", Arg::ULong, 0xFFFFFFFFLL, nullptr},
    {"%02X", Arg::UInt, 5, nullptr},
    {"%02X", Arg::UInt, 0x1AB, nullptr},
    {"%04X", Arg::UInt, 0xFF2C, nullptr},
    {"%04X", Arg::UInt, 0x2C, nullptr},
    {"%06lX", Arg::ULong, 0x1234, nullptr},
    {"%08lX", Arg::ULong, 0xDEADBEEFLL, nullptr},
    {"%08lX", Arg::ULong, 0, nullptr},
    {"%3d", Arg::Int, 7, nullptr},
    {"%3d", Arg::Int, -7, nullptr},
    {"%3d", Arg::Int, 12345, nullptr},
    {"%-5d|", Arg::Int, 42, nullptr},
    {"%05d", Arg::Int, -42, nullptr},
    {"%+d", Arg::Int, 42, nullptr},
    {"%s", Arg::Text, 0, "FlashRom.def"},
    {"%s", Arg::Text, 0, ""},
    {"[%10s]", Arg::Text, 0, "right"},
    {"[%-10s]", Arg::Text, 0, "left"},
    {"[%.3s]", Arg::Text, 0, "truncate"},
    {"%c", Arg::Char, 'y', nullptr},
    {"[%3c]", Arg::Char, 'n', nullptr},
    {"100%%", Arg::None, 0, nullptr},
    {"         0%%       50%%      100%%", Arg::None, 0, nullptr},
    {"Wait reg/SRAM ([%04X])", Arg::UInt, 0xFF1D, nullptr},
    {"Loop %3d:", Arg::Int, 12, nullptr},
    {"% d", Arg::Int, 5, nullptr},
    {"%.3d", Arg::Int, 7, nullptr},
    {"%u", Arg::UInt, 0, nullptr},
    {"%u", Arg::UInt, 4294967295LL, nullptr},
    {"%ld", Arg::Long, 2147483647L, nullptr},
    {"%lu", Arg::ULong, 0, nullptr},
    {"%x", Arg::UInt, 0, nullptr},
    {"%#x", Arg::UInt, 0xFF, nullptr},
    {"%06lX", Arg::ULong, 0x12345678, nullptr},
    {"%lld", Arg::LongLong, LLONG_MIN, nullptr},
    {"%lld", Arg::LongLong, LLONG_MAX, nullptr},
    {"%llX", Arg::ULongLong, 0x123456789ABCDEF0LL, nullptr},
    {"%llu", Arg::ULongLong, -1, nullptr},
    {"Failed to ReadRegs(0x%04X)", Arg::UInt, 0xFF10, nullptr},
};

inline constexpr size_t kCount = sizeof kCases / sizeof kCases[0];

// Formats one case with the given snprintf-shaped function (plat::Format, or the C library's).
template <typename Formatter>
size_t Render(const Case& c, char* buf, size_t cap, Formatter format) {
    switch (c.arg) {
        case Arg::Int:
            return format(buf, cap, c.fmt, static_cast<int>(c.number));
        case Arg::UInt:
            return format(buf, cap, c.fmt, static_cast<unsigned>(c.number));
        case Arg::Long:
            return format(buf, cap, c.fmt, static_cast<long>(c.number));
        case Arg::ULong:
            return format(buf, cap, c.fmt, static_cast<unsigned long>(c.number));
        case Arg::LongLong:
            return format(buf, cap, c.fmt, c.number);
        case Arg::ULongLong:
            return format(buf, cap, c.fmt, static_cast<unsigned long long>(c.number));
        case Arg::Text:
            return format(buf, cap, c.fmt, c.text);
        case Arg::Char:
            return format(buf, cap, c.fmt, static_cast<int>(c.number));
        case Arg::None:
            return format(buf, cap, c.fmt);
    }
    return 0;
}

}  // namespace format_cases
