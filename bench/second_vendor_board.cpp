// Putting a second-vendor EC on a bench board.
#include <cstdio>

#include "bench/board.h"
#include "bench/second_vendor_ec.h"

namespace bench {

SecondVendorEc* AddSecondVendorEc(Board& board, uint32_t eflashSize, bool pair6266, bool pair686C) {
    char name[24];
    std::snprintf(name, sizeof name, "qun%u.bin", eflashSize / 1024);
    auto eflash = std::make_unique<EflashModel>(board.Clock(), eflashSize, board.StatePath(name));
    auto* ec = board.Add(std::make_unique<SecondVendorEc>(board.Clock(), std::move(eflash)),
                         SecondVendorEc::kConfigIndexPort, 2);
    if (!ec) return nullptr;
    const uint16_t ports[] = {
        SecondVendorEc::kKbcDataPort,
        SecondVendorEc::kKbcCommandPort,
        pair6266 ? SecondVendorEc::kDataPort62 : uint16_t{0},
        pair6266 ? SecondVendorEc::kCommandPort66 : uint16_t{0},
        pair686C ? SecondVendorEc::kDataPort68 : uint16_t{0},
        pair686C ? SecondVendorEc::kCommandPort6C : uint16_t{0},
    };
    for (uint16_t port : ports) {
        if (port != 0 && !board.AddPorts(ec, port, 1)) return nullptr;
    }
    return ec;
}

}  // namespace bench
