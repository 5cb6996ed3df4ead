// What the host did on an FTDI chip's USB, one event per write or read, as the trace of bench
// mode writes it.
//
// Trace line format (ECBENCH_TRACE): the virtual time in microseconds at the end of the call,
// the direction, the channel's serial number, the byte count, then the bytes in hex (as the
// host wrote them, or as it got them):
//
//   1250 usb-write FTVUX001A 9 bytes 80 02 0b 80 00 0b 80 08 0b
//   1520 usb-read FTVUX001A 2 bytes 50 12
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct UsbEvent {
    bool write = false;
    std::string serial;
    std::vector<uint8_t> bytes;
    uint64_t timeUs = 0;
};

// The line of the trace format, without its line end.
std::string FormatUsbEvent(const UsbEvent& event);

using UsbTraceSink = std::function<void(const UsbEvent&)>;

}  // namespace bench
