// The project's formatter against the C library's: a format of the conversions, flags, widths,
// precisions and length modifiers the formatter takes, built from the input with arguments of
// the types they take, must print what snprintf prints, to the byte and in length.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned long long Wide() {
        unsigned long long v = 0;
        for (int i = 0; i < 8; ++i)
            v = v << 8 | Byte();
        return v;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// One directive with its argument, formatted by both and compared.
void CheckOne(Input& in) {
    static const char* const kFlags[] = {"", "-", "0", "+", " ", "#", "-0", "+ ", "#0", "-#"};
    static const char* const kLengths[] = {"", "hh", "h", "l", "ll", "z"};
    static const char kConversions[] = "diuxXcs%";
    std::string fmt = "<%";
    fmt += kFlags[in.Byte() % (sizeof kFlags / sizeof *kFlags)];
    const uint8_t width = in.Byte();
    if (width & 0x80) fmt += std::to_string(width & 0x3F);
    const uint8_t precision = in.Byte();
    if (precision & 0x80) fmt += "." + std::to_string(precision & 0x1F);
    const char conv = kConversions[in.Byte() % (sizeof kConversions - 1)];
    const bool integer = std::strchr("diuxX", conv) != nullptr;
    const char* length = integer ? kLengths[in.Byte() % 6] : "";
    fmt += length;
    fmt += conv;
    fmt += ">";

    // The C library leaves '#' undefined for d, i, u, c and s: the tools never write it there.
    if (!std::strchr("xX", conv) && fmt.find('#') != std::string::npos) return;

    char ours[256];
    char theirs[256];
    // Now and then a small buffer, for the truncation both must do the same way.
    const uint8_t capByte = in.Byte();
    const size_t cap = capByte & 0x80 ? capByte % 24 : sizeof ours;
    std::memset(ours, 0x55, sizeof ours);
    std::memset(theirs, 0x55, sizeof theirs);
    const unsigned long long raw = in.Wide();
    std::string text;
    size_t n1 = 0;
    int n2 = 0;
    const std::string len(length);
    auto both = [&](auto value) {
        n1 = plat::Format(ours, cap, fmt.c_str(), value);
        n2 = std::snprintf(theirs, cap, fmt.c_str(), value);
    };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (conv == 's') {
        text.assign(raw & 0x1F, static_cast<char>('a' + (raw >> 8) % 26));
        both(text.c_str());
    } else if (conv == 'c') {
        both(static_cast<int>(raw & 0xFF));
    } else if (conv == '%') {
        n1 = plat::Format(ours, cap, fmt.c_str());
        n2 = std::snprintf(theirs, cap, fmt.c_str());
    } else if (len == "ll") {
        both(static_cast<long long>(raw));
    } else if (len == "l") {
        both(static_cast<long>(raw));
    } else if (len == "z") {
        both(static_cast<size_t>(raw));
    } else {
        both(static_cast<int>(raw));
    }
#pragma GCC diagnostic pop
    if (n2 < 0 || n1 != static_cast<size_t>(n2) || std::memcmp(ours, theirs, sizeof ours) != 0) {
        std::fprintf(stderr, "format \"%s\": ours \"%s\" (%zu), C library \"%s\" (%d)\n",
                     fmt.c_str(), cap ? ours : "", n1, cap ? theirs : "", n2);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    while (!in.empty())
        CheckOne(in);
    return 0;
}
