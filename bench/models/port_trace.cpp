#include "bench/models/port_trace.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace bench {

std::string FormatPortEvent(const PortEvent& event) {
    char line[64];
    std::snprintf(line, sizeof line, "%" PRIu64 " %s%d %04x %0*x", event.timeUs,
                  event.write ? "out" : "in", event.width * 8, event.port, event.width * 2,
                  static_cast<unsigned>(event.value));
    return line;
}

namespace {

struct Kind {
    std::string_view word;
    bool write;
    uint8_t width;
};
constexpr Kind kKinds[] = {{"in8", false, 1},  {"in16", false, 2}, {"in32", false, 4},
                           {"out8", true, 1},  {"out16", true, 2}, {"out32", true, 4}};

// The next word of `line`, taken from it: the characters up to a space.
std::string_view TakeWord(std::string_view& line) {
    const size_t end = line.find(' ');
    std::string_view word = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
    return word;
}

bool Number(std::string_view word, int base, uint64_t max, uint64_t& value) {
    const char* end = word.data() + word.size();
    auto [stop, error] = std::from_chars(word.data(), end, value, base);
    return !word.empty() && error == std::errc{} && stop == end && value <= max;
}

}  // namespace

bool ParsePortEvent(std::string_view line, PortEvent& event) {
    uint64_t time = 0;
    uint64_t port = 0;
    uint64_t value = 0;
    if (!Number(TakeWord(line), 10, UINT64_MAX, time)) return false;
    const std::string_view kindWord = TakeWord(line);
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds) {
        if (k.word == kindWord) kind = &k;
    }
    if (!kind || !Number(TakeWord(line), 16, 0xFFFF, port)) return false;
    if (!Number(TakeWord(line), 16, 0xFFFFFFFFu >> (32 - 8 * kind->width), value)) return false;
    if (!line.empty()) return false;
    event = {kind->write, kind->width, static_cast<uint16_t>(port), static_cast<uint32_t>(value),
             time};
    return true;
}

}  // namespace bench
