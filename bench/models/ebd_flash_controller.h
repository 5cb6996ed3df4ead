// The embedded-flash controller of an EC, as the host sees it through the EC's register space.
//
// Chips with an embedded flash reach it through a small block of registers: a control and status
// register, a command register, address registers for bits 0-7, 8-15 and 16-23 (7B5x has no
// high one: its addresses are 16 bits), and a data register. Beside the flash array the part
// carries an information area of a few pages of 128 bytes, where the factory leaves markers and
// the trim values of the chip's analogue blocks. This model implements the read of that area:
//
//   - the address registers latch their bits as they are written and read back what they hold;
//     the controller never moves the address itself, the host writes every byte that changes;
//   - 0x90 written to the command register reads the information byte at the latched address;
//     the controller is busy for ReadUs() on the board's virtual clock, and then the data
//     register holds the byte;
//   - the control register shows busy in the family's status bit: on 7B5x bit 7 is set when the
//     controller is ready, on every other family bit 1 is set while it is busy. Its other bits
//     keep what the host wrote (the tools set a command-mode bit there); the status bit itself
//     cannot be written.
//
// The flash array's own commands (erase, program, page load, read) are known but not simulated:
// they are reported, not carried out. Everything a host does against the protocol is written to
// Problems(), one line each: an unknown command, a command, address write or data read while the
// controller is busy, a read outside the information area.
//
// A fresh information area is erased (every byte 0xFF). LoadTrimmedPart() gives it what a part
// from the factory holds: the page-1 marker 0x5A, trim bytes on pages 1 and 3, and a page-3
// marker that is not zero.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/models/ec_chip.h"
#include "bench/models/text_line.h"
#include "platform/virtual_clock.h"

namespace bench {

// Where a family keeps its embedded-flash registers and how its status bit reads.
struct EbdFlashLayout {
    uint16_t ctrl;      // control and status
    uint16_t cmd;       // command
    uint16_t adrL;      // address bits 0-7
    uint16_t adrM;      // address bits 8-15
    uint16_t adrH;      // address bits 16-23; kNoRegister on a family with 16-bit addresses
    uint16_t data;      // the byte read
    uint16_t data2;     // the byte to program (may be the same register as `data`)
    uint8_t statusBit;  // the status bit of `ctrl`
    bool setWhenReady;  // true: the bit is set when ready; false: set while busy
    static constexpr uint16_t kNoRegister = 0;
};

struct EbdFlashCounters {
    uint64_t readsDone = 0;  // information bytes that reached the data register
    uint64_t commands = 0;   // every write to the command register
    uint64_t busyPolls = 0;  // reads of the control register that showed busy
};

class EbdFlashController : public RegisterDevice {
  public:
    static constexpr uint8_t kCmdReadInfo = 0x90;
    static constexpr uint32_t kPageStride = 128;
    static constexpr uint32_t kInfoPages = 8;
    static constexpr uint32_t kInfoSize = kInfoPages * kPageStride;
    static constexpr uint8_t kErased = 0xFF;
    // A few microseconds: over an index window (three port cycles a register access) the host's
    // first poll after the command sees the controller busy, its second sees it ready.
    static constexpr uint64_t kDefaultReadUs = 5;

    // The family layout of a chip ID; none for a family without an embedded flash.
    static std::optional<EbdFlashLayout> LayoutOf(uint16_t chipId);

    EbdFlashController(plat::VirtualClock& clock, const EbdFlashLayout& layout);

    // Claims the layout's registers on `chip`.
    void AttachTo(EcChip& chip);

    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override { return problems_; }

    // ---- Fixture settings ---------------------------------------------------------------------
    // One byte of the information area; false (and nothing set) outside it.
    bool SetInfoByte(uint32_t page, uint32_t offset, uint8_t value);
    uint8_t InfoByte(uint32_t page, uint32_t offset) const;
    // Markers and trim bytes of a part as it leaves the factory (see kTrimmedPart in the source).
    void LoadTrimmedPart();
    // How long a read keeps the controller busy; 0 makes it ready at once.
    void SetReadUs(uint64_t us) { readUs_ = us; }
    uint64_t ReadUs() const { return readUs_; }

    // ---- What happened ------------------------------------------------------------------------
    const EbdFlashLayout& Layout() const { return layout_; }
    // The address the registers hold now.
    uint32_t Address() const;
    bool Busy() const { return reading_ && clock_.NowUs() < doneAtUs_; }
    EbdFlashCounters Counters() const;

  private:
    enum class Reg { Ctrl, Cmd, AdrL, AdrM, AdrH, Data, Data2, None };
    Reg Which(uint16_t addr, bool write) const;
    void Finish();
    uint8_t ReadCtrl();
    uint8_t ReadData(uint16_t addr);
    void WriteCtrl(uint8_t value);
    void Command(uint8_t cmd);
    void StartRead();
    void LatchAddress(uint16_t addr, uint8_t& reg, uint8_t value);
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    EbdFlashLayout layout_;
    std::vector<uint8_t> info_;
    uint64_t readUs_ = kDefaultReadUs;

    uint8_t ctrl_ = 0;  // the host's bits; the status bit is never stored
    uint8_t cmd_ = 0;
    uint8_t adrL_ = 0;
    uint8_t adrM_ = 0;
    uint8_t adrH_ = 0;
    uint8_t data_ = 0;
    uint8_t data2_ = 0;

    bool reading_ = false;  // a read was started and its byte has not reached `data_` yet
    uint32_t readAddress_ = 0;
    uint8_t readByte_ = 0;
    uint64_t doneAtUs_ = 0;

    EbdFlashCounters counters_;
    std::vector<std::string> problems_;
};

// Puts the embedded-flash controller of `chip`'s family on the chip, which keeps it; the one
// already there if the chip has one. Null when the family has no embedded flash.
EbdFlashController* AddEbdFlashController(EcChip& chip, plat::VirtualClock& clock);

}  // namespace bench
