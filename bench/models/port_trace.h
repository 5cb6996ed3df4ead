// What the host did on the port bus, one event an operation, as the trace of bench mode writes
// it and as tests check protocol shapes.
//
// Trace line format (ECBENCH_TRACE): the virtual time in microseconds at the end of the
// operation, the direction and width, the port and the value, all but the time in hex:
//
//   1042 out8 ff2d 10
//   1043 in8 ff2f 5a
//   2210 in16 0062 ffff
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct PortEvent {
    bool write = false;
    uint8_t width = 1;  // bytes: 1, 2 or 4
    uint16_t port = 0;
    uint32_t value = 0;  // written, or read as the host got it
    uint64_t timeUs = 0;

    bool operator==(const PortEvent&) const = default;
};

// The line of the trace format, without its line end.
std::string FormatPortEvent(const PortEvent& event);
// The event a line of the trace format holds; false for any other line (the value must fit
// the width).
bool ParsePortEvent(std::string_view line, PortEvent& event);

using PortTraceSink = std::function<void(const PortEvent&)>;

// Short forms for tables of expected traffic (time not compared).
inline PortEvent Out8Event(uint16_t port, uint8_t value) {
    return {true, 1, port, value, 0};
}
inline PortEvent In8Event(uint16_t port, uint8_t value) {
    return {false, 1, port, value, 0};
}

}  // namespace bench
