#include "bench/models/fsmb_pins.h"

#include <array>

namespace bench {
namespace {

struct PinBits {
    uint16_t reg;
    uint8_t bits;
};

struct BusPins {
    uint8_t selectMask;
    uint8_t selectValue;
    std::array<PinBits, 4> pins;  // reg 0: unused
};

constexpr BusPins kBusPins[] = {
    {0x03, 0x00, {{{0x08, 0x30}, {0x48, 0x30}, {0x68, 0x30}, {0, 0}}}},
    {0x03, 0x01, {{{0x08, 0xC0}, {0x48, 0xC0}, {0x68, 0xC0}, {0, 0}}}},
    {0x0C, 0x08, {{{0x09, 0x0C}, {0x49, 0x0C}, {0x69, 0x0C}, {0x71, 0x10}}}},
    {0x0C, 0x0C, {{{0x09, 0x30}, {0x49, 0x30}, {0x69, 0x30}, {0x71, 0x20}}}},
};

}  // namespace

bool FsmbBusRouted(const EcChip& chip, uint8_t bus) {
    if (bus >= std::size(kBusPins)) return false;
    const BusPins& b = kBusPins[bus];
    if ((chip.Peek(kFsmbBusSelect) & b.selectMask) != b.selectValue) return false;
    for (const PinBits& p : b.pins) {
        if (p.reg && (chip.Peek(p.reg) & p.bits) != p.bits) return false;
    }
    return true;
}

}  // namespace bench
