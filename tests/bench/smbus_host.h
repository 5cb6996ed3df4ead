// A host reaching an EC's SMBus through the EC's index window, register by register, as a tool
// does: the addresses and set-up values are written out here from the chips' descriptions, not
// taken from the models.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "bench/harness/board.h"
#include "bench/models/ec_smbus.h"
#include "tests/bench/smbus_slave.h"
#include "tests/bench/window_access.h"

namespace bench::testing {

// A controller design's registers, offsets from its base.
struct ControllerRegs {
    uint16_t protocol, status, address, command, data, count;
    uint8_t window;
};

constexpr ControllerRegs kSmbRegs{0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x2C, 8};
constexpr ControllerRegs kFsmbRegs{0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x3C, 32};

struct PinEntry {
    uint16_t reg;
    uint8_t mask, value;
};

// The FSMB pin set-up of each bus.
inline std::vector<PinEntry> FsmbPins(uint8_t bus) {
    switch (bus) {
        case 0:
            return {{0x78, 0x03, 0x00}, {0x08, 0x30, 0x30}, {0x48, 0x30, 0x30}, {0x68, 0x30, 0x30}};
        case 1:
            return {{0x78, 0x03, 0x01}, {0x08, 0xC0, 0xC0}, {0x48, 0xC0, 0xC0}, {0x68, 0xC0, 0xC0}};
        case 2:
            return {{0x78, 0x0C, 0x08},
                    {0x09, 0x0C, 0x0C},
                    {0x49, 0x0C, 0x0C},
                    {0x69, 0x0C, 0x0C},
                    {0x71, 0x10, 0x10}};
        default:
            return {{0x78, 0x0C, 0x0C},
                    {0x09, 0x30, 0x30},
                    {0x49, 0x30, 0x30},
                    {0x69, 0x30, 0x30},
                    {0x71, 0x20, 0x20}};
    }
}

class SmbusHost {
  public:
    static constexpr uint16_t kWindow = IndexWindow::kDefaultBase;
    static constexpr uint64_t kWaitBoundUs = 4'000'000;

    explicit SmbusHost(uint16_t chipId) : ec(board.AddIndexedEc(chipId)) {}

    uint8_t Read(uint16_t addr) { return WindowRead(board.Bus(), kWindow, addr); }
    void Write(uint16_t addr, uint8_t value) { WindowWrite(board.Bus(), kWindow, addr, value); }
    uint64_t Now() { return board.Clock().NowUs(); }
    void Pass(uint64_t us) { board.Clock().AdvanceUs(us); }
    SmbusSegment& Segment(uint8_t bus) { return EcSmbusOf(*ec)->Segment(bus); }

    // Polls until bit 7 of `addr` is set; the last byte read, or nothing when the bound passed.
    std::optional<uint8_t> WaitDone(uint16_t addr, uint64_t boundUs = kWaitBoundUs) {
        const uint64_t end = Now() + boundUs;
        while (Now() < end) {
            uint8_t v = Read(addr);
            if (v & 0x80) return v;
        }
        return std::nullopt;
    }
    void Modify(uint16_t reg, uint8_t mask, uint8_t value) {
        Write(reg, uint8_t((Read(reg) & ~mask) | value));
    }

    Board board;
    EcChip* ec;
};

}  // namespace bench::testing
