// The formatter behind Printf on every machine: printf's conversions as the tools use them, with
// no C library underneath, so UEFI output matches the hosted builds character for character.
#include "platform/platform.h"

namespace plat {
namespace {

struct Spec {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    int width = 0;
    int precision = -1;
    int length = 0;  // -2 hh, -1 h, 0 int, 1 l, 2 ll, 3 z
};

class Writer {
public:
    Writer(char* buf, size_t cap) : buf_(buf), cap_(cap) {}
    void Put(char c) {
        if (len_ + 1 < cap_) buf_[len_] = c;
        ++len_;
    }
    void Repeat(char c, int count) {
        for (int i = 0; i < count; ++i) Put(c);
    }
    void Text(const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i) Put(text[i]);
    }
    size_t Finish() {
        if (cap_ > 0) buf_[len_ < cap_ ? len_ : cap_ - 1] = '\0';
        return len_;
    }

private:
    char* buf_;
    size_t cap_;
    size_t len_ = 0;
};

const char* ParseFlags(const char* p, Spec& spec) {
    for (;; ++p) {
        switch (*p) {
            case '-': spec.left = true; break;
            case '0': spec.zero = true; break;
            case '+': spec.plus = true; break;
            case ' ': spec.space = true; break;
            case '#': spec.alt = true; break;
            default: return p;
        }
    }
}

const char* ParseCount(const char* p, int& out, va_list& ap) {
    if (*p == '*') {
        out = va_arg(ap, int);
        return p + 1;
    }
    int n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
    out = n;
    return p;
}

const char* ParseLength(const char* p, Spec& spec) {
    if (p[0] == 'h' && p[1] == 'h') return spec.length = -2, p + 2;
    if (p[0] == 'h') return spec.length = -1, p + 1;
    if (p[0] == 'l' && p[1] == 'l') return spec.length = 2, p + 2;
    if (p[0] == 'l') return spec.length = 1, p + 1;
    if (p[0] == 'z') return spec.length = 3, p + 1;
    return p;
}

unsigned long long TakeUnsigned(const Spec& spec, va_list& ap) {
    switch (spec.length) {
        case -2: return static_cast<unsigned char>(va_arg(ap, unsigned));
        case -1: return static_cast<unsigned short>(va_arg(ap, unsigned));
        case 1: return va_arg(ap, unsigned long);
        case 2: return va_arg(ap, unsigned long long);
        case 3: return va_arg(ap, size_t);
        default: return va_arg(ap, unsigned);
    }
}

long long TakeSigned(const Spec& spec, va_list& ap) {
    switch (spec.length) {
        case -2: return static_cast<signed char>(va_arg(ap, int));
        case -1: return static_cast<short>(va_arg(ap, int));
        case 1: return va_arg(ap, long);
        case 2: return va_arg(ap, long long);
        case 3: return static_cast<long long>(va_arg(ap, size_t));
        default: return va_arg(ap, int);
    }
}

void PutPadded(Writer& out, const Spec& spec, const char* prefix, const char* digits, int ndigits) {
    int nprefix = static_cast<int>(TextLength(prefix));
    int zeros = spec.precision > ndigits ? spec.precision - ndigits : 0;
    int body = nprefix + zeros + ndigits;
    int pad = spec.width > body ? spec.width - body : 0;
    if (spec.zero && !spec.left && spec.precision < 0) {
        zeros += pad;
        pad = 0;
    }
    if (!spec.left) out.Repeat(' ', pad);
    out.Text(prefix, static_cast<size_t>(nprefix));
    out.Repeat('0', zeros);
    out.Text(digits, static_cast<size_t>(ndigits));
    if (spec.left) out.Repeat(' ', pad);
}

void PutNumber(Writer& out, const Spec& spec, unsigned long long value, bool negative, int base,
               bool upper, const char* signPrefix) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    int n = 0;
    char tmp[24];
    while (value) {
        tmp[n++] = set[value % static_cast<unsigned>(base)];
        value /= static_cast<unsigned>(base);
    }
    if (n == 0 && spec.precision != 0) tmp[n++] = '0';
    for (int i = 0; i < n; ++i) digits[i] = tmp[n - 1 - i];
    const char* prefix = negative ? "-" : signPrefix;
    PutPadded(out, spec, prefix, digits, n);
}

void PutString(Writer& out, const Spec& spec, const char* text) {
    if (!text) text = "(null)";
    size_t n = 0;
    while (text[n] && (spec.precision < 0 || n < static_cast<size_t>(spec.precision))) ++n;
    int pad = spec.width > static_cast<int>(n) ? spec.width - static_cast<int>(n) : 0;
    if (!spec.left) out.Repeat(' ', pad);
    out.Text(text, n);
    if (spec.left) out.Repeat(' ', pad);
}

void PutConversion(Writer& out, Spec& spec, char conv, va_list& ap) {
    switch (conv) {
        case 'd':
        case 'i': {
            long long v = TakeSigned(spec, ap);
            unsigned long long mag =
                v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            PutNumber(out, spec, mag, v < 0, 10, false, spec.plus ? "+" : spec.space ? " " : "");
            return;
        }
        case 'u': PutNumber(out, spec, TakeUnsigned(spec, ap), false, 10, false, ""); return;
        case 'x':
        case 'X': {
            unsigned long long v = TakeUnsigned(spec, ap);
            const char* prefix = spec.alt && v ? (conv == 'x' ? "0x" : "0X") : "";
            PutNumber(out, spec, v, false, 16, conv == 'X', prefix);
            return;
        }
        case 'p': {
            spec.alt = true;
            auto v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
            PutNumber(out, spec, v, false, 16, false, "0x");
            return;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(ap, int));
            int pad = spec.width > 1 ? spec.width - 1 : 0;
            if (!spec.left) out.Repeat(' ', pad);
            out.Put(c);
            if (spec.left) out.Repeat(' ', pad);
            return;
        }
        case 's': PutString(out, spec, va_arg(ap, const char*)); return;
        case '%': out.Put('%'); return;
        default:
            // Unknown conversion: shown as written, like a typo in a message would be.
            out.Put('%');
            out.Put(conv);
            return;
    }
}

}  // namespace

size_t FormatV(char* buf, size_t cap, const char* fmt, va_list ap) {
    Writer out(buf, cap);
    va_list args;
    va_copy(args, ap);
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        Spec spec;
        p = ParseFlags(p + 1, spec);
        p = ParseCount(p, spec.width, args);
        if (spec.width < 0) {
            spec.left = true;
            spec.width = -spec.width;
        }
        if (*p == '.') {
            p = ParseCount(p + 1, spec.precision, args);
            if (spec.precision < 0) spec.precision = -1;
        }
        p = ParseLength(p, spec);
        if (!*p) break;
        PutConversion(out, spec, *p, args);
    }
    va_end(args);
    return out.Finish();
}

size_t Format(char* buf, size_t cap, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    size_t n = FormatV(buf, cap, fmt, ap);
    va_end(ap);
    return n;
}

}  // namespace plat
