// The host side of an EC's SPI host for the model tests: what a flash tool does through the EC's
// index window to reach the SPI flash behind the EC, written out register by register. Register
// addresses, control bits, opcodes and status bits are those of the chips' and parts' data
// sheets, written out here rather than taken from the models.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/harness/board.h"
#include "bench/models/spi_host.h"
#include "tests/bench/window_access.h"

namespace bench::testing {

// The SPI host's data-in, data-out and control registers.
constexpr SpiHostLayout kSpiRegisters{0xFEAB, 0xFEAC, 0xFEAD};
// 4F8x and 4F9x, whose embedded-flash registers sit at FEAB-FEAD.
constexpr SpiHostLayout kSpiRegistersHigh{0x101D, 0x101E, 0x101F};

namespace spi {
constexpr uint8_t kWriteStatus = 0x01;
constexpr uint8_t kProgram = 0x02;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kWriteDisable = 0x04;
constexpr uint8_t kReadStatus = 0x05;
constexpr uint8_t kWriteEnable = 0x06;
constexpr uint8_t kFastRead = 0x0B;
constexpr uint8_t kEwsr = 0x50;
constexpr uint8_t kIds = 0x90;
constexpr uint8_t kJedecId = 0x9F;
constexpr uint8_t kSignature = 0xAB;
constexpr uint8_t kAaiWord = 0xAD;
constexpr uint8_t kAaiByte = 0xAF;

constexpr uint8_t kBusy = 0x01;
constexpr uint8_t kWel = 0x02;
constexpr uint8_t kBpAll = 0x1C;
constexpr uint8_t kAai = 0x40;
}  // namespace spi

class SpiHostDriver {
  public:
    static constexpr uint8_t kControlIdle = 0x08;
    static constexpr uint8_t kControlSelect = 0x18;  // bit 4: chip select
    static constexpr uint8_t kControlBusy = 0x02;

    explicit SpiHostDriver(Board& board, const SpiHostLayout& regs = kSpiRegisters,
                           uint16_t base = IndexWindow::kDefaultBase)
        : board_(board), regs_(regs), base_(base) {}

    uint8_t Read(uint16_t addr) { return WindowRead(board_.Bus(), base_, addr); }
    void Write(uint16_t addr, uint8_t value) { WindowWrite(board_.Bus(), base_, addr, value); }
    const SpiHostLayout& Regs() const { return regs_; }

    void Select() { Write(regs_.control, kControlSelect); }
    void Deselect() { Write(regs_.control, kControlIdle); }
    bool HostBusy() { return (Read(regs_.control) & kControlBusy) != 0; }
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

    uint8_t Status() { return Transact({spi::kReadStatus}, 1)[0]; }
    void WriteEnable() { Transact({spi::kWriteEnable}); }
    void WriteDisable() { Transact({spi::kWriteDisable}); }
    // Polls the status until BUSY is clear; the number of polls that saw it set.
    uint64_t WaitReady() {
        uint64_t busy = 0;
        while (Status() & spi::kBusy)
            ++busy;
        return busy;
    }
    std::vector<uint8_t> ReadArray(uint32_t address, size_t count) {
        return Transact(WithAddress(spi::kFastRead, address, {0}), count);
    }
    // 02 with `data` after write enable, then the wait: a page program, or on an AAI part a
    // byte program of one byte.
    void Program(uint32_t address, const std::vector<uint8_t>& data) {
        WriteEnable();
        Transact(WithAddress(spi::kProgram, address, data));
        WaitReady();
    }
    // A status write as the part takes it: right after EWSR on a part that needs it, else after
    // write enable.
    void WriteStatus(uint8_t value, bool ewsr) {
        if (ewsr) {
            Transact({spi::kEwsr});
        } else {
            WriteEnable();
        }
        Transact({spi::kWriteStatus, value});
        WaitReady();
    }

    uint64_t Now() const { return board_.Clock().NowUs(); }

  private:
    Board& board_;
    SpiHostLayout regs_;
    uint16_t base_;
};

}  // namespace bench::testing
