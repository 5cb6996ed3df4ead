// The host side of an index window, written out port by port for the model tests: what any
// tool does to reach one EC byte.
#pragma once

#include <cstdint>

#include "bench/models/port_bus.h"

namespace bench::testing {

inline uint8_t WindowRead(PortBus& bus, uint16_t base, uint16_t addr) {
    bus.Out8(static_cast<uint16_t>(base + 1), static_cast<uint8_t>(addr >> 8));
    bus.Out8(static_cast<uint16_t>(base + 2), static_cast<uint8_t>(addr));
    return bus.In8(static_cast<uint16_t>(base + 3));
}

inline void WindowWrite(PortBus& bus, uint16_t base, uint16_t addr, uint8_t value) {
    bus.Out8(static_cast<uint16_t>(base + 1), static_cast<uint8_t>(addr >> 8));
    bus.Out8(static_cast<uint16_t>(base + 2), static_cast<uint8_t>(addr));
    bus.Out8(static_cast<uint16_t>(base + 3), value);
}

}  // namespace bench::testing
