// The embedded-flash controller of an EC, as the host sees it through the EC's register space.
//
// Chips with an embedded flash reach it through a small block of registers: a control and status
// register, a command register, address registers for bits 0-7, 8-15 and 16-23 (7B5x has no
// high one: its addresses are 16 bits), and the data registers. Behind them lie the flash array
// (the family's size, see ebd_flash_family.cpp) and an information area of a few pages of 128
// bytes, where the factory leaves markers and the trim values of the chip's analogue blocks.
//
// Registers. The block's registers keep their values in the chip's own memory, so a dump of the
// chip shows what a host read gives:
//   - the address registers latch their bits as they are written; the controller never moves
//     the address itself, the host writes every byte that changes;
//   - the control register shows busy in the family's status bit: on 7B5x bit 7 is set when the
//     controller is ready, on every other family bit 1 is set while it is busy. Its other bits
//     keep what the host wrote (the tools set a command-mode bit there); the status bit itself
//     cannot be written;
//   - where the data register and the byte-to-program register are one address, a write sets the
//     byte to program and a finished read replaces it with the byte read.
//
// Commands written to the command register:
//   0x90  read the information byte at the address into the data register
//   0x03  read the array byte at the address into the data register
//   0x20  erase the 128-byte page that holds the address
//   0x60  erase the whole array
//   0x02  program the byte to program at the address (only clears bits); inside a page load,
//         latch it for the address instead
//   0x80  open a page load (empty)
//   0xA0  (4F8x, 4F9x) stream page data: from here every write of the byte to program latches
//         it for the next address, from the address latched at 0xA0 on, until 1 is written to
//         0x102F
//   0x70  program the loaded page
// Reads, erases and programs keep the controller busy on the board's virtual clock for the times
// of EbdFlashTiming. An erase or program takes effect in the array when it starts; a tool that
// reads the array before it is ready is told so in Problems(). When the power goes while one is
// under way, its cells are left part-way (cells_in_progress.h).
//
// The 16 KiB read window (4F70 family from revision 0xC0, 4F8x, 4F9x, 6E0x) shows a bank of the
// array in the EC's address space while its registers open it (ebd_flash_window.h); closed, the
// same addresses are the chip's memory.
//
// 4F8x, 4F9x and 6E0x refuse erase and program until the unlock sequence was written
// (ebd_unlock_sequence.h). Erase and program check the family's timing registers (4F8x, 4F9x:
// regXbiA 0x1030 = 0x12 for an erase, regXbiB 0x1031 = 0x07 for a program; 6E0x: regXbiA 0x0C
// for a chip erase and 0x0D for a page erase, regXbiB 0x09; 7B5x: regMiscB 0xF01F = 0x21 for an
// erase): with another value the operation still happens, but the part's margins are off.
//
// Everything a host does against the protocol is written to Problems(), one line each: a command
// or register write while busy, a data read while busy, an unknown command, an erase or program
// of a locked array or with a wrong timing value, programming over bytes that were not erased,
// 0x70 without a page load, a page load that crosses its page, an address outside the array or
// the information area, a window read while busy or of a bank past the array. Log() lists what
// was done to the array, one line an operation.
//
// A fresh information area and a fresh array are erased (every byte 0xFF). LoadTrimmedPart()
// gives the information area what a part from the factory holds: the page-1 marker 0x5A, trim
// bytes on pages 1 and 3, and a page-3 marker that is not zero.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/models/cells_in_progress.h"
#include "bench/models/ebd_flash_array.h"
#include "bench/models/ebd_flash_family.h"
#include "bench/models/ebd_flash_window.h"
#include "bench/models/ebd_page_load.h"
#include "bench/models/ebd_unlock_sequence.h"
#include "bench/models/ec_chip.h"
#include "bench/models/text_line.h"
#include "platform/virtual_clock.h"

namespace bench {

// How long each operation keeps the controller busy, in microseconds of the virtual clock.
struct EbdFlashTiming {
    // A few microseconds: over an index window (three port cycles a register access) the host's
    // first poll after a read command sees the controller busy, its second sees it ready.
    uint64_t readUs = 5;
    uint64_t byteProgramUs = 30;
    // A page of 128 bytes programmed at once.
    uint64_t pageProgramUs = 1500;
    uint64_t pageEraseUs = 3000;
    uint64_t chipEraseUs = 40000;
};

struct EbdFlashCounters {
    uint64_t readsDone = 0;        // information bytes that reached the data register
    uint64_t arrayReads = 0;       // array bytes that reached the data register (0x03)
    uint64_t windowReads = 0;      // array bytes read through the 16 KiB window
    uint64_t commands = 0;         // every write to the command register
    uint64_t busyPolls = 0;        // reads of the control register that showed busy
    uint64_t pagesErased = 0;      // 0x20 carried out
    uint64_t chipErases = 0;       // 0x60 carried out
    uint64_t bytePrograms = 0;     // 0x02 outside a page load carried out
    uint64_t pagePrograms = 0;     // 0x70 carried out
    uint64_t bytesProgrammed = 0;  // bytes written into the array by either
    uint64_t refused = 0;          // erases and programs a locked array refused
};

class EbdFlashController : public RegisterDevice {
  public:
    static constexpr uint8_t kCmdReadInfo = 0x90;
    static constexpr uint8_t kCmdReadByte = 0x03;
    static constexpr uint8_t kCmdPageErase = 0x20;
    static constexpr uint8_t kCmdChipErase = 0x60;
    static constexpr uint8_t kCmdProgramByte = 0x02;
    static constexpr uint8_t kCmdOpenPageLoad = 0x80;
    static constexpr uint8_t kCmdStreamPage = 0xA0;
    static constexpr uint8_t kCmdProgramPage = 0x70;
    // 1 written here ends a page-data stream (4F8x, 4F9x).
    static constexpr uint16_t kRegStreamEnd = 0x102F;
    static constexpr uint8_t kStreamEnd = 0x01;

    static constexpr uint32_t kPageStride = 128;
    static constexpr uint32_t kInfoPages = 8;
    static constexpr uint32_t kInfoSize = kInfoPages * kPageStride;
    static constexpr uint8_t kErased = 0xFF;
    static constexpr uint64_t kDefaultReadUs = EbdFlashTiming{}.readUs;

    // The family layout of a chip ID; none for a family without an embedded flash.
    static std::optional<EbdFlashLayout> LayoutOf(uint16_t chipId);

    // The controller of `chip`'s family, which must have an embedded flash; it keeps its
    // registers in `chip`'s memory.
    EbdFlashController(plat::VirtualClock& clock, EcChip& chip, const EbdFlashFamily& family);

    // Claims the controller's registers (and its window) on the chip it was made for.
    void Attach();

    uint8_t ReadRegister(uint16_t addr) override;
    void WriteRegister(uint16_t addr, uint8_t value) override;
    std::vector<std::string> Problems() const override { return problems_; }
    void PowerLost() override { inProgress_.PowerLost(clock_.NowUs()); }

    // ---- Fixture settings ---------------------------------------------------------------------
    // One byte of the information area; false (and nothing set) outside it.
    bool SetInfoByte(uint32_t page, uint32_t offset, uint8_t value);
    uint8_t InfoByte(uint32_t page, uint32_t offset) const;
    // Markers and trim bytes of a part as it leaves the factory (see kTrimmedPart in the source).
    void LoadTrimmedPart();
    // How long a read keeps the controller busy; 0 makes it ready at once.
    void SetReadUs(uint64_t us) { timing_.readUs = us; }
    uint64_t ReadUs() const { return timing_.readUs; }
    void SetTiming(const EbdFlashTiming& timing) { timing_ = timing; }
    const EbdFlashTiming& Timing() const { return timing_; }

    // ---- The array ----------------------------------------------------------------------------
    EbdFlashArray& Array() { return array_; }
    const EbdFlashArray& Array() const { return array_; }
    // The array's cells, for the board to keep between runs.
    std::span<uint8_t> ArrayCells() { return array_.Cells(); }

    // ---- What happened ------------------------------------------------------------------------
    const EbdFlashFamily& Family() const { return family_; }
    const EbdFlashLayout& Layout() const { return family_.layout; }
    const EbdFlashWindow& Window() const { return window_; }
    // The address the registers hold now.
    uint32_t Address() const;
    bool Busy() const { return op_ != Op::None && clock_.NowUs() < doneAtUs_; }
    bool Unlocked() const { return !family_.locked || unlock_.Unlocked(); }
    bool PageLoadOpen() const { return load_.IsOpen(); }
    EbdFlashCounters Counters() const;
    // What was done to the array, in order: "unlocked", "page erase 000100", "chip erase",
    // "byte program 000100-00017F" (a run of consecutive byte programs is one line),
    // "page program 0001F0-0001FF" (the lowest and highest byte loaded).
    const std::vector<std::string>& Log() const { return log_; }

  private:
    enum class Reg { Ctrl, Cmd, AdrL, AdrM, AdrH, Data, Data2, Unlock, StreamEnd, Window, None };
    enum class Op { None, InfoRead, ArrayRead, PageErase, ChipErase, ByteProgram, PageProgram };
    struct CommandRow {
        uint8_t cmd;
        void (EbdFlashController::*run)();
        bool insidePageLoad;  // the command belongs to a page load and does not end it
    };
    static const CommandRow kCommands[];

    Reg Which(uint16_t addr, bool write) const;
    void Finish();
    void Start(Op op, uint32_t addr, uint64_t us);
    std::string BusyWith() const;
    uint8_t ReadCtrl();
    uint8_t ReadData(uint16_t addr);
    uint8_t ReadWindow(uint16_t addr);
    void WriteCtrl(uint16_t addr, uint8_t value);
    void WriteLatch(uint16_t addr, uint8_t value, const char* what);
    void WriteData2(uint16_t addr, uint8_t value);
    void WriteUnlock(uint16_t addr, uint8_t value);
    void WriteStreamEnd(uint8_t value);
    void Command(uint8_t cmd);

    void ReadInfo();
    void ReadByte();
    void ErasePage();
    void EraseChip();
    void ProgramByte();
    void OpenPageLoad();
    void StreamPage();
    void ProgramPage();

    bool Refused(const std::string& what);
    bool OutsideArray(uint32_t addr, const std::string& what);
    void CheckTiming(const EbdTimingValue& expected, const std::string& what);
    void CheckLoadCrossing();
    void LogByteProgram(uint32_t addr);
    // Cells [first, first + count) of the array are changed now by an operation that takes `us`.
    void Changing(uint32_t first, uint32_t count, uint64_t us);
    uint8_t Mem(uint16_t addr) const { return chip_.Peek(addr); }
    void SetMem(uint16_t addr, uint8_t value) { chip_.Poke(addr, value); }
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);
    void Note(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    EcChip& chip_;
    EbdFlashFamily family_;
    EbdFlashTiming timing_;
    std::vector<uint8_t> info_;
    EbdFlashArray array_;
    CellsInProgress inProgress_;
    EbdFlashWindow window_;
    EbdUnlockSequence unlock_;
    EbdPageLoad load_;

    Op op_ = Op::None;  // the operation started last; None once a read's byte was delivered
    uint32_t opAddress_ = 0;
    uint8_t readByte_ = 0;
    uint64_t doneAtUs_ = 0;
    bool windowBusyTold_ = false;  // a window read during this operation was already a problem
    std::optional<uint32_t> badBankTold_;
    bool crossingTold_ = false;  // the page load's crossing was already a problem
    // The run of byte programs the last log line shows: its first address and the one after it.
    uint32_t byteRunStart_ = 0;
    std::optional<uint32_t> byteRunEnd_;

    EbdFlashCounters counters_;
    std::vector<std::string> problems_;
    std::vector<std::string> log_;
};

// Puts the embedded-flash controller of `chip`'s family on the chip, which keeps it; the one
// already there if the chip has one. Null when the family has no embedded flash.
EbdFlashController* AddEbdFlashController(EcChip& chip, plat::VirtualClock& clock);

}  // namespace bench
