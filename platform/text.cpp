// Small text routines the freestanding code uses in place of the C library's.
#include "platform/platform.h"

namespace plat {
namespace {

// Measures, compares, copies and parses NUL-terminated text, with letter case and white space
// taken as ASCII whatever the locale. The character helpers serve the comparison and the number
// parser, while SlashWordIsPath tells a path from another word that begins with a slash.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above every base up to 36, so one comparison with the base also rejects characters that are
    // no digits.
    return 99;
}

}  // namespace

size_t TextLength(const char* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

int CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = Lower(*a);
        char y = Lower(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

void CopyText(char* dst, size_t cap, const char* src) {
    if (cap == 0) return;
    size_t i = 0;
    // Keeps a byte for the NUL: with cap 4, "abcdef" becomes "abc".
    for (; i + 1 < cap && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = '\0';
}

bool ParseLong(const char* text, int base, long* value) {
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Skipped only before a hex digit: "0x1F" goes on at "1F", while "0x" alone reads the 0 and
    // then fails at the x.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) p += 2;
    if (DigitValue(*p) >= base) return false;
    unsigned long magnitude = 0;
    constexpr unsigned long kMax = static_cast<unsigned long>(__LONG_MAX__);
    bool overflow = false;
    for (; DigitValue(*p) < base; ++p) {
        unsigned long digit = static_cast<unsigned long>(DigitValue(*p));
        // Checked before multiplying, which could wrap. The loop still walks the remaining digits,
        // so that trailing text is found after an overflow too.
        if (magnitude > (kMax - digit) / static_cast<unsigned long>(base)) overflow = true;
        if (!overflow) magnitude = magnitude * static_cast<unsigned long>(base) + digit;
    }
    if (*p) return false;
    // Out of range saturates, as strtol does.
    if (overflow) magnitude = negative ? kMax + 1UL : kMax;
    *value = negative ? static_cast<long>(0UL - magnitude) : static_cast<long>(magnitude);
    return true;
}

}  // namespace plat

namespace plat {

bool SlashWordIsPath(const char* word) {
    if (!SlashStartsPaths() || word[0] != '/') return false;
    // A second slash decides: "/dev/mem" is a path, "/tmp" is not.
    for (const char* p = word + 1; *p; ++p) {
        if (*p == '/') return true;
    }
    return false;
}

}  // namespace plat

namespace plat {
namespace {

bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

bool IsHelpWord(const char* word) {
    return DashWordsAskHelp() && (SameText(word, "-h") || SameText(word, "--help"));
}

bool IsLongOptionWord(const char* word) {
    return DashWordsAskHelp() && word[0] == '-' && word[1] == '-' && word[2] != '\0';
}

}  // namespace plat
