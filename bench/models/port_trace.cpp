#include "bench/models/port_trace.h"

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

}  // namespace bench
