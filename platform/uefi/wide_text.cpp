// Conversion between the firmware's UCS-2 text and the tools' 8-bit text.
#include "platform/uefi/wide_text.h"

#include "platform/platform.h"

namespace uefi {
namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

char* NarrowText(const char16_t* text) {
    size_t units = 0;
    while (text[units])
        ++units;
    auto* out = static_cast<char*>(plat::HeapAlloc(units + 1));
    if (!out) return nullptr;
    size_t n = 0;
    for (size_t i = 0; i < units; ++i) {
        char16_t c = text[i];
        if (IsHighSurrogate(c) && IsLowSurrogate(text[i + 1])) ++i;
        out[n++] = c < 0x80 ? static_cast<char>(c) : '?';
    }
    out[n] = '\0';
    return out;
}

char16_t* WidenPath(const char* text) {
    size_t len = plat::TextLength(text);
    auto* out = static_cast<char16_t*>(plat::HeapAlloc((len + 1) * sizeof(char16_t)));
    if (!out) return nullptr;
    for (size_t i = 0; i < len; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        out[i] = c == '/' ? u'\\' : c < 0x80 ? c : u'?';
    }
    out[len] = 0;
    return out;
}

void WidenLines(const char* text, size_t len, char16_t* out, size_t cap,
                void (*emit)(void* ctx, const char16_t* piece), void* ctx) {
    size_t n = 0;
    auto put = [&](char16_t c) {
        if (n + 1 >= cap) {
            out[n] = 0;
            emit(ctx, out);
            n = 0;
        }
        out[n++] = c;
    };
    for (size_t i = 0; i < len; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') put(u'\r');
        put(c < 0x80 ? c : u'?');
    }
    if (n == 0) return;
    out[n] = 0;
    emit(ctx, out);
}

}  // namespace uefi
