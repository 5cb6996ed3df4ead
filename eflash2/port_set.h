// The EC's command/status and data port pair gorvi talks on.
#pragma once

#include <cstdint>

namespace gorvi {

// statusPort and commandPort always hold the same number; they are two settings all the same.
struct PortSet {
    uint8_t dataPort;
    uint8_t statusPort;
    uint8_t commandPort;
};

constexpr PortSet kPorts6266{0x62, 0x66, 0x66};
constexpr PortSet kPorts686C{0x68, 0x6C, 0x6C};

}  // namespace gorvi
