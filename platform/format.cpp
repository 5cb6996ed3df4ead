// The formatter behind Printf on every machine: printf's conversions as the tools use them, with
// no C library underneath, so UEFI output matches the hosted builds character for character.
#include "platform/platform.h"

namespace plat {
namespace {

// FormatV walks the format once. Each '%' starts a fresh Directive, which the Parse functions fill
// in the order flags, width, precision, length, each returning the position just past what it
// read. PutConversion then takes the value and sends its text through the Writer. The va_list goes
// by reference, so all helpers advance one shared argument position: a '*' width is taken first,
// then a '*' precision, then the value.
struct Directive {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    int width = 0;
    // -1 means none given, which is not the same as 0: a value of 0 prints "0" with "%d" but no
    // digit with "%.0d".
    int precision = -1;
    int length = 0;  // -2 hh, -1 h, 0 int, 1 l, 2 ll, 3 z
};

// Counts each character offered, stored or not, so a result of cap or more tells the caller that
// the text was cut.
class Writer {
  public:
    Writer(char* buf, size_t cap) : buf_(buf), cap_(cap) {}
    void Put(char c) {
        // Keeps one place free for the NUL. Adding on the left matters: cap_ - 1 would wrap round
        // for a cap of 0. With cap 4, "abcd" stores "abc" and counts 4.
        if (len_ + 1 < cap_) buf_[len_] = c;
        ++len_;
    }
    void Repeat(char c, int count) {
        for (int i = 0; i < count; ++i)
            Put(c);
    }
    void Text(const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i)
            Put(text[i]);
    }
    size_t Finish() {
        // A cut text gets its NUL in the last place: cap 4 and length 6 put it at index 3.
        if (cap_ > 0) buf_[len_ < cap_ ? len_ : cap_ - 1] = '\0';
        return len_;
    }

  private:
    char* buf_;
    size_t cap_;
    size_t len_ = 0;
};

// Flags may come in any order and repeat. Leading zeros are used up here, so "%08d" gives the zero
// flag and then width 8.
const char* ParseFlags(const char* p, Directive& field) {
    for (;; ++p) {
        switch (*p) {
            case '-':
                field.left = true;
                break;
            case '0':
                field.zero = true;
                break;
            case '+':
                field.plus = true;
                break;
            case ' ':
                field.space = true;
                break;
            case '#':
                field.alt = true;
                break;
            default:
                return p;
        }
    }
}

// No field is wider than this, nor has more digits: a larger width or precision, written out
// or given with '*', counts as this much. So any format stays defined, and its output bounded
// and made in time linear in its length.
constexpr int kFieldMax = 4096;

// Compares before narrowing, so the cast only sees values that fit; callers pass no negative
// number.
int Bounded(long long n) {
    return n > kFieldMax ? kFieldMax : static_cast<int>(n);
}

// Digits of any length saturate at kFieldMax instead of overflowing.
const char* ParseDigits(const char* p, int& out) {
    int n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Growth stops at the limit, so n never exceeds 4095 * 10 + 9 = 40959. Further digits are
        // still stepped over, or they would be taken for the conversion.
        if (n < kFieldMax) n = n * 10 + (*p - '0');
    }
    // With no digits the result is 0, so "%.d" means precision 0 and not "none given".
    out = Bounded(n);
    return p;
}

// A '*' width below zero means '-' and its magnitude (INT_MIN's too, taken as long long).
const char* ParseWidth(const char* p, Directive& field, va_list& ap) {
    if (*p != '*') return ParseDigits(p, field.width);
    long long width = va_arg(ap, int);
    if (width < 0) {
        field.left = true;
        width = -width;
    }
    field.width = Bounded(width);
    return p + 1;
}

// A '*' precision below zero counts as none given.
const char* ParsePrecision(const char* p, Directive& field, va_list& ap) {
    if (*p != '*') return ParseDigits(p, field.precision);
    int precision = va_arg(ap, int);
    field.precision = precision < 0 ? -1 : Bounded(precision);
    return p + 1;
}

const char* ParseLength(const char* p, Directive& field) {
    // The doubled letters are tested first; otherwise the second 'h' of "%hhx" would be taken for
    // the conversion.
    if (p[0] == 'h' && p[1] == 'h') return field.length = -2, p + 2;
    if (p[0] == 'h') return field.length = -1, p + 1;
    if (p[0] == 'l' && p[1] == 'l') return field.length = 2, p + 2;
    if (p[0] == 'l') return field.length = 1, p + 1;
    if (p[0] == 'z') return field.length = 3, p + 1;
    return p;
}

// Variadic calls promote char and short to int, so these are fetched at int size and cut back
// afterwards: "%hhx" of 0x1FF prints ff.
unsigned long long TakeUnsigned(const Directive& field, va_list& ap) {
    switch (field.length) {
        case -2:
            return static_cast<unsigned char>(va_arg(ap, unsigned));
        case -1:
            return static_cast<unsigned short>(va_arg(ap, unsigned));
        case 1:
            return va_arg(ap, unsigned long);
        case 2:
            return va_arg(ap, unsigned long long);
        case 3:
            return va_arg(ap, size_t);
        default:
            return va_arg(ap, unsigned);
    }
}

long long TakeSigned(const Directive& field, va_list& ap) {
    switch (field.length) {
        case -2:
            return static_cast<signed char>(va_arg(ap, int));
        case -1:
            return static_cast<short>(va_arg(ap, int));
        case 1:
            return va_arg(ap, long);
        case 2:
            return va_arg(ap, long long);
        case 3:
            return static_cast<long long>(va_arg(ap, size_t));
        default:
            return va_arg(ap, int);
    }
}

// Writes spaces, prefix, zeros, digits, in that order, with the spaces last for '-'. "%6.3d" of
// -42 has a body of 1 + 1 + 2 = 4, giving two spaces and "-042".
void PutPadded(Writer& out, const Directive& field, const char* prefix, const char* digits,
               int ndigits) {
    int nprefix = static_cast<int>(TextLength(prefix));
    int zeros = field.precision > ndigits ? field.precision - ndigits : 0;
    int body = nprefix + zeros + ndigits;
    int pad = field.width > body ? field.width - body : 0;
    // Zero fill goes between sign and digits, so "%+06d" of 42 gives "+00042". A '-' flag or a
    // given precision turns it off.
    if (field.zero && !field.left && field.precision < 0) {
        zeros += pad;
        pad = 0;
    }
    if (!field.left) out.Repeat(' ', pad);
    out.Text(prefix, static_cast<size_t>(nprefix));
    out.Repeat('0', zeros);
    out.Text(digits, static_cast<size_t>(ndigits));
    if (field.left) out.Repeat(' ', pad);
}

void PutNumber(Writer& out, const Directive& field, unsigned long long value, bool negative,
               int base, bool upper, const char* signPrefix) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The longest case, a 64-bit value in base 10, takes 20 digits; zeros from a precision are
    // written by PutPadded and need no room here.
    char digits[24];
    int n = 0;
    char tmp[24];
    // Division yields the lowest digit first, so tmp is filled backwards and then reversed into
    // digits.
    while (value) {
        tmp[n++] = set[value % static_cast<unsigned>(base)];
        value /= static_cast<unsigned>(base);
    }
    // Zero never enters the loop and gets its single digit here, unless the precision is 0.
    if (n == 0 && field.precision != 0) tmp[n++] = '0';
    for (int i = 0; i < n; ++i)
        digits[i] = tmp[n - 1 - i];
    const char* prefix = negative ? "-" : signPrefix;
    PutPadded(out, field, prefix, digits, n);
}

// A precision limits how much of the text is written: "%5.3s" of "abcdef" gives two spaces and
// "abc". Padding is spaces even with the '0' flag.
void PutString(Writer& out, const Directive& field, const char* text) {
    if (!text) text = "(null)";
    size_t n = 0;
    while (text[n] && (field.precision < 0 || n < static_cast<size_t>(field.precision)))
        ++n;
    auto width = static_cast<size_t>(field.width);
    int pad = width > n ? static_cast<int>(width - n) : 0;
    if (!field.left) out.Repeat(' ', pad);
    out.Text(text, n);
    if (field.left) out.Repeat(' ', pad);
}

void PutConversion(Writer& out, Directive& field, char conv, va_list& ap) {
    switch (conv) {
        case 'd':
        case 'i': {
            long long v = TakeSigned(field, ap);
            // Negated as unsigned, because -v would overflow for the lowest long long.
            unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                           : static_cast<unsigned long long>(v);
            // '+' wins over ' ' when both are given.
            PutNumber(out, field, mag, v < 0, 10, false, field.plus ? "+" : field.space ? " " : "");
            return;
        }
        case 'u':
            PutNumber(out, field, TakeUnsigned(field, ap), false, 10, false, "");
            return;
        case 'x':
        case 'X': {
            unsigned long long v = TakeUnsigned(field, ap);
            // As in C, '#' adds no prefix to zero.
            const char* prefix = field.alt && v ? (conv == 'x' ? "0x" : "0X") : "";
            PutNumber(out, field, v, false, 16, conv == 'X', prefix);
            return;
        }
        case 'p': {
            field.alt = true;
            auto v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
            // The prefix is passed whatever the value, so a null pointer prints as 0x0.
            PutNumber(out, field, v, false, 16, false, "0x");
            return;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(ap, int));
            int pad = field.width > 1 ? field.width - 1 : 0;
            if (!field.left) out.Repeat(' ', pad);
            out.Put(c);
            if (field.left) out.Repeat(' ', pad);
            return;
        }
        case 's':
            PutString(out, field, va_arg(ap, const char*));
            return;
        case '%':
            out.Put('%');
            return;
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
    // Works on a copy because va_list may be an array type, which as a parameter becomes a pointer
    // and could not bind to the helpers' va_list&.
    va_copy(args, ap);
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        Directive field;
        // From here p moves to the conversion character itself; the loop's ++p then steps past it.
        p = ParseFlags(p + 1, field);
        p = ParseWidth(p, field, args);
        if (*p == '.') p = ParsePrecision(p + 1, field, args);
        p = ParseLength(p, field);
        // The format ended inside a directive. Leaving here keeps the loop's ++p from running past
        // the NUL; the unfinished directive prints nothing.
        if (!*p) break;
        PutConversion(out, field, *p, args);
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
