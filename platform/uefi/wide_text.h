// Conversion between the firmware's UCS-2 text and the tools' 8-bit text.
#pragma once

#include <cstddef>

namespace uefi {

// 8-bit copy of a NUL-terminated UCS-2 text on the heap (plat::HeapFree), nullptr when out of
// memory. Characters outside ASCII become '?', a surrogate pair one '?'.
char* NarrowText(const char16_t* text);

// UCS-2 copy of an 8-bit text on the heap, '/' turned into the firmware's '\\' path separator;
// nullptr when out of memory.
char16_t* WidenPath(const char* text);

// Writes text into out as UCS-2 with "\r\n" line ends, in pieces of at most cap - 1 units, each
// handed to emit NUL-terminated. Bytes outside ASCII become '?'.
void WidenLines(const char* text, size_t len, char16_t* out, size_t cap,
                void (*emit)(void* ctx, const char16_t* piece), void* ctx);

}  // namespace uefi
