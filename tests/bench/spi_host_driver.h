// The host side of an EC's SPI host for the model tests: what a flash tool does through the EC's
// index window to reach the SPI flash behind the EC, written out register by register.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/harness/board.h"
#include "bench/models/spi_host.h"
#include "tests/bench/window_access.h"

namespace bench::testing {

class SpiHostDriver {
  public:
    static constexpr uint8_t kControlIdle = 0x08;
    static constexpr uint8_t kControlSelect = 0x18;

    SpiHostDriver(Board& board, uint16_t chipId, uint16_t base = IndexWindow::kDefaultBase)
        : board_(board), regs_(SpiHost::LayoutOf(chipId)), base_(base) {}

    uint8_t Read(uint16_t addr) { return WindowRead(board_.Bus(), base_, addr); }
    void Write(uint16_t addr, uint8_t value) { WindowWrite(board_.Bus(), base_, addr, value); }
    const SpiHostLayout& Regs() const { return regs_; }

    void Select() { Write(regs_.control, kControlSelect); }
    void Deselect() { Write(regs_.control, kControlIdle); }
    bool HostBusy() { return (Read(regs_.control) & SpiHost::kBusy) != 0; }
    // One byte out, the flash's byte in.
    uint8_t Transfer(uint8_t out) {
        Write(regs_.dataOut, out);
        while (HostBusy()) {
        }
        return Read(regs_.dataIn);
    }
    // One transaction: `out` sent, then `readCount` bytes read by sending zeros.
    std::vector<uint8_t> Transact(const std::vector<uint8_t>& out, size_t readCount = 0) {
        Select();
        for (uint8_t b : out)
            Transfer(b);
        std::vector<uint8_t> in;
        for (size_t i = 0; i < readCount; ++i)
            in.push_back(Transfer(0));
        Deselect();
        return in;
    }
    // An opcode and a 24-bit address, then `data`.
    static std::vector<uint8_t> WithAddress(uint8_t op, uint32_t address,
                                            const std::vector<uint8_t>& data = {}) {
        std::vector<uint8_t> bytes{op, static_cast<uint8_t>(address >> 16),
                                   static_cast<uint8_t>(address >> 8),
                                   static_cast<uint8_t>(address)};
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    }

    uint8_t Status() { return Transact({0x05}, 1)[0]; }
    void WriteEnable() { Transact({0x06}); }
    // Polls the status until BUSY is clear; the number of polls that saw it set.
    uint64_t WaitReady() {
        uint64_t busy = 0;
        while (Status() & 0x01)
            ++busy;
        return busy;
    }
    std::vector<uint8_t> ReadArray(uint32_t address, size_t count) {
        return Transact(WithAddress(0x0B, address, {0}), count);
    }
    void PageProgram(uint32_t address, const std::vector<uint8_t>& data) {
        WriteEnable();
        Transact(WithAddress(0x02, address, data));
        WaitReady();
    }

    uint64_t Now() const { return board_.Clock().NowUs(); }

  private:
    Board& board_;
    SpiHostLayout regs_;
    uint16_t base_;
};

}  // namespace bench::testing
