/*
 * Turns block transfers into port accesses on the index window. Reads and writes share one address
 * walk and differ only in the data step passed to it, so the order of address and data bytes is
 * the same for both.
 */
#include "ecaccess/index_window.h"

#include "platform/platform.h"

namespace {

uint8_t HighByte(uint32_t addr) {
    return static_cast<uint8_t>((addr >> 8) & 0xFF);
}
uint8_t LowByte(uint32_t addr) {
    return static_cast<uint8_t>(addr & 0xFF);
}

// Walks the block: selects each address in turn and lets `move` transfer the byte at index i.
template <typename Move>
void WalkBlock(const IndexWindow& window, uint32_t addr, int32_t len, Move move) {
    plat::Out8(window.adrHigh, HighByte(addr));
    for (int32_t i = 0; i < len; ++i) {
        plat::Out8(window.adrLow, LowByte(addr));
        move(i);
        if (i + 1 == len) break;
        ++addr;
        // Stepping from 0x12FF to 0x1300 makes the low byte 0, so 0x13 goes out before the next
        // byte moves.
        if (LowByte(addr) == 0) plat::Out8(window.adrHigh, HighByte(addr));
    }
}

}  // namespace

IndexWindow MakeIndexWindow(uint16_t base) {
    return IndexWindow{base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                       static_cast<uint16_t>(base + 3)};
}

void WindowRead(const IndexWindow& window, uint32_t addr, uint8_t* buf, int32_t len) {
    WalkBlock(window, addr, len, [&](int32_t i) { buf[i] = plat::In8(window.data); });
}

void WindowWrite(const IndexWindow& window, uint32_t addr, const uint8_t* buf, int32_t len) {
    WalkBlock(window, addr, len, [&](int32_t i) { plat::Out8(window.data, buf[i]); });
}
