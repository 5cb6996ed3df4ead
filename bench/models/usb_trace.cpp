#include "bench/models/usb_trace.h"

#include <cinttypes>
#include <cstdio>

namespace bench {

std::string FormatUsbEvent(const UsbEvent& event) {
    char head[96];
    std::snprintf(head, sizeof head, "%" PRIu64 " %s %s %zu bytes", event.timeUs,
                  event.write ? "usb-write" : "usb-read", event.serial.c_str(), event.bytes.size());
    std::string line = head;
    line.reserve(line.size() + event.bytes.size() * 3);
    for (uint8_t b : event.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", b);
        line += hex;
    }
    return line;
}

}  // namespace bench
