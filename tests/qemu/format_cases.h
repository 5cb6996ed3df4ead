// The formatter cases the UEFI self-test prints and the host compares with its own snprintf.
// One table for both sides, so that they cannot drift apart. Values of the long conversions
// stay within 32 bits: long is 32 bits wide on UEFI (LLP64) and 64 on Linux.
#pragma once

#include <cstdint>

namespace selftest {

enum class ArgKind {
    None,
    Int,
    Unsigned,
    Long,
    UnsignedLong,
    LongLong,
    UnsignedLongLong,
    Char,
    Text
};

struct FormatCase {
    const char* format;
    ArgKind kind;
    int64_t value;     // every numeric kind, cast to the conversion's type
    const char* text;  // ArgKind::Text
};

constexpr FormatCase kFormatCases[] = {
    {"%d", ArgKind::Int, 0, nullptr},
    {"%d", ArgKind::Int, -1, nullptr},
    {"%d", ArgKind::Int, INT32_MAX, nullptr},
    {"%d", ArgKind::Int, INT32_MIN, nullptr},
    {"%3d", ArgKind::Int, 7, nullptr},
    {"%3d", ArgKind::Int, -7, nullptr},
    {"%3d", ArgKind::Int, 12345, nullptr},
    {"%-5d|", ArgKind::Int, 42, nullptr},
    {"%05d", ArgKind::Int, -42, nullptr},
    {"%+d", ArgKind::Int, 5, nullptr},
    {"% d", ArgKind::Int, 5, nullptr},
    {"%.3d", ArgKind::Int, 7, nullptr},
    {"%u", ArgKind::Unsigned, 0, nullptr},
    {"%u", ArgKind::Unsigned, UINT32_MAX, nullptr},
    {"%ld", ArgKind::Long, INT32_MIN, nullptr},
    {"%ld", ArgKind::Long, INT32_MAX, nullptr},
    {"%ld", ArgKind::Long, -100000, nullptr},
    {"%lu", ArgKind::UnsignedLong, UINT32_MAX, nullptr},
    {"%lu", ArgKind::UnsignedLong, 0, nullptr},
    {"%x", ArgKind::Unsigned, 0xDEADBEEF, nullptr},
    {"%x", ArgKind::Unsigned, 0, nullptr},
    {"%X", ArgKind::Unsigned, 0xDEADBEEF, nullptr},
    {"%#x", ArgKind::Unsigned, 0xFF, nullptr},
    {"%lX", ArgKind::UnsignedLong, UINT32_MAX, nullptr},
    {"%02X", ArgKind::Unsigned, 5, nullptr},
    {"%02X", ArgKind::Unsigned, 0x1AB, nullptr},
    {"%04X", ArgKind::Unsigned, 0xFF2C, nullptr},
    {"%04X", ArgKind::Unsigned, 0, nullptr},
    {"%06lX", ArgKind::UnsignedLong, 0x1234, nullptr},
    {"%06lX", ArgKind::UnsignedLong, 0x12345678, nullptr},
    {"%08lX", ArgKind::UnsignedLong, 0xABCDEF, nullptr},
    {"%08lX", ArgKind::UnsignedLong, UINT32_MAX, nullptr},
    {"%lld", ArgKind::LongLong, INT64_MIN, nullptr},
    {"%lld", ArgKind::LongLong, INT64_MAX, nullptr},
    {"%llX", ArgKind::UnsignedLongLong, static_cast<int64_t>(0x123456789ABCDEF0ULL), nullptr},
    {"%llu", ArgKind::UnsignedLongLong, -1, nullptr},
    {"%c", ArgKind::Char, 'A', nullptr},
    {"[%3c]", ArgKind::Char, 'z', nullptr},
    {"%s", ArgKind::Text, 0, "hello"},
    {"%s|", ArgKind::Text, 0, ""},
    {"%10s|", ArgKind::Text, 0, "abc"},
    {"%-10s|", ArgKind::Text, 0, "abc"},
    {"%.2s", ArgKind::Text, 0, "abc"},
    {"100%%", ArgKind::None, 0, nullptr},
    {"Failed to ReadRegs(0x%04X)", ArgKind::Unsigned, 0xFF10, nullptr},
};

}  // namespace selftest
