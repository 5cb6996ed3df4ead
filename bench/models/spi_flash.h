// An SPI NOR flash part on the bench, driven byte by byte as an SPI host drives it: chip select
// goes active (Select), each byte the host clocks out comes back with the byte the part drives
// (Exchange), and chip select goes inactive (Deselect). What the part does is that of the JEDEC
// parts it stands for (see spi_flash_parts.h for the parts themselves):
//
//   05 RDSR     every byte after the opcode is the live status: bit 0 BUSY, bit 1 WEL (write-
//               enable latch), bits 2-4 BP0-BP2 (block protect), bit 6 AAI (AAI parts, during a
//               sequence), bit 7 SRWD.
//   06 WREN     sets WEL; 04 WRDI clears it and ends an AAI sequence.
//   50 EWSR     on a part that needs it (and unknown on the others): the next command may be WRSR.
//   01 WRSR     one byte: BP0-BP2 and SRWD take its bits. It takes effect only with WEL set, or on
//               a part that needs EWSR only right after EWSR (WEL does not count there); with SRWD
//               set and the WP# pin held low it is refused. It keeps the part busy for the
//               part's status-write time, and WEL set until that is over.
//   03 READ     three address bytes, then the array from there on, as long as the host clocks;
//   0B FAST     the same with one dummy byte after the address. Reads wrap at the end of the array.
//   02 PROGRAM  page-program parts: three address bytes and data. The data goes into the 256-byte
//               page that holds the address, wrapping inside it (only the last 256 bytes count).
//               AAI parts: single-byte program, exactly one data byte.
//   sector erase (the part's 20, D7 or D8) with three address bytes erases the 4 KiB sector that
//               holds the address to FF; chip erase (the part's C7 or 60) erases everything, and
//               only when no block is protected.
//   AF / AD     AAI byte / word (parts that have them): "AF A2 A1 A0 d" (or "AD A2 A1 A0 d0 d1"),
//               then "AF d" ("AD d0 d1") at the next address, and so on until WRDI. WEL stays set
//               during the sequence, which ends too at the top of the array or at a protected
//               block. An AAI-word start address must be even.
//   9F          three ID bytes on a part with a JEDEC ID; a part without one does not answer and
//               the host reads the floating bus, FF. This is what hosts probe with, so no problem.
//   AB, 90      three address bytes, then manufacturer and device byte, repeated; address bit 0
//               set gives the device byte first.
//
// Programming only clears bits, needs WEL, which stays set until the program is over and then
// clears, and is refused on protected blocks; so are erases. BP0-BP2 protect the top of the
// array: 1 = 1/16, 2 = 1/8, 3 = 1/4, 4 = 1/2, 5-7 = all of it. Erase, program and WRSR happen at
// Deselect, as on a real part, and only when the command was sent with exactly the bytes it
// takes; the part is then BUSY for the part's typical time on the board's virtual clock. While
// BUSY only RDSR is taken; every other command is ignored. At power-up WEL is clear and the BP
// bits are those of the part (the SST parts come protected); a part on a board that holds WP#
// low powers up with SRWD set, so it ignores every status write and its BP bits stay. When the
// power goes while an erase or program is under way, its cells are left part-way
// (cells_in_progress.h).
//
// Everything a host does against the protocol is a line of Problems(): a command while busy or
// not taken during an AAI sequence, an unknown opcode, a write without WEL (or WRSR without EWSR),
// a program or erase on a protected block, programming over bytes not erased, an address past the
// end of the array, a command sent with the wrong number of bytes, a byte clocked without chip
// select. Log() records every transaction, Counters() counts bytes and commands by kind.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/models/cells_in_progress.h"
#include "bench/models/problem_log.h"
#include "bench/models/spi_flash_parts.h"
#include "platform/virtual_clock.h"

namespace bench {

// What became of a transaction.
enum class SpiOutcome : uint8_t {
    Done,        // carried out (or answered)
    Ignored,     // not taken: busy, unknown opcode, not allowed in an AAI sequence
    Refused,     // taken but not allowed: no WEL, no EWSR, protected, past the end of an AAI run
    Incomplete,  // sent with too few or too many bytes, so not carried out
    NoAnswer,    // an ID command the part does not know (9F on an older part)
};

// One transaction, from Select to Deselect.
struct SpiTransaction {
    uint8_t opcode = 0;
    std::optional<uint32_t> address;  // for commands with address bytes, once all three came
    uint32_t bytesIn = 0;   // bytes the part took after opcode, address and dummy (data, status)
    uint32_t bytesOut = 0;  // bytes the part drove (array, status or ID bytes)
    SpiOutcome outcome = SpiOutcome::Done;
    uint32_t repeats = 1;  // identical status reads back to back are one entry
    uint64_t startUs = 0;
};

struct SpiFlashCounters {
    uint64_t bytes = 0;         // bytes exchanged while selected
    uint64_t transactions = 0;  // Select..Deselect with at least one byte
    uint64_t statusReads = 0;
    uint64_t statusWrites = 0;  // WRSR that took effect
    uint64_t writeEnables = 0;
    uint64_t writeDisables = 0;
    uint64_t ewsrs = 0;
    uint64_t idReads = 0;    // 9F, AB and 90, answered or not
    uint64_t reads = 0;      // 03 and 0B
    uint64_t bytesRead = 0;  // array bytes clocked out by them
    uint64_t pagePrograms = 0;
    uint64_t bytePrograms = 0;  // 02 on an AAI part
    uint64_t aaiUnits = 0;      // AAI bytes or words programmed
    uint64_t bytesProgrammed = 0;
    uint64_t pageWraps = 0;  // page programs whose data ran past the end of their page
    uint64_t sectorErases = 0;
    uint64_t chipErases = 0;
    uint64_t notCarriedOut = 0;  // Ignored, Refused and Incomplete transactions
};

class SpiFlash {
  public:
    static constexpr uint32_t kPageSize = 256;
    static constexpr uint32_t kSectorSize = 4096;
    static constexpr uint8_t kErased = 0xFF;
    static constexpr uint8_t kFloating = 0xFF;  // what the host reads when the part drives nothing

    static constexpr uint8_t kStatusBusy = 0x01;
    static constexpr uint8_t kStatusWel = 0x02;
    static constexpr uint8_t kStatusBp = 0x1C;
    static constexpr uint8_t kStatusAai = 0x40;
    static constexpr uint8_t kStatusSrwd = 0x80;
    static constexpr uint8_t kStatusWritable = kStatusBp | kStatusSrwd;

    static constexpr uint8_t kOpWriteStatus = 0x01;
    static constexpr uint8_t kOpProgram = 0x02;
    static constexpr uint8_t kOpRead = 0x03;
    static constexpr uint8_t kOpWriteDisable = 0x04;
    static constexpr uint8_t kOpReadStatus = 0x05;
    static constexpr uint8_t kOpWriteEnable = 0x06;
    static constexpr uint8_t kOpFastRead = 0x0B;
    static constexpr uint8_t kOpEwsr = 0x50;
    static constexpr uint8_t kOpIds = 0x90;
    static constexpr uint8_t kOpJedecId = 0x9F;
    static constexpr uint8_t kOpSignature = 0xAB;
    static constexpr uint8_t kOpAaiWord = 0xAD;
    static constexpr uint8_t kOpAaiByte = 0xAF;

    // The log keeps this many entries; later ones are only counted (LogDropped).
    static constexpr size_t kMaxLog = 1 << 20;
    // An erased part at power-up.
    SpiFlash(plat::VirtualClock& clock, const SpiFlashPart& part);
    SpiFlash(plat::VirtualClock& clock, const SpiFlashDescription& description);
    SpiFlash(const SpiFlash&) = delete;
    SpiFlash& operator=(const SpiFlash&) = delete;

    // ---- The SPI bus --------------------------------------------------------------------------
    void Select();
    uint8_t Exchange(uint8_t in);
    void Deselect();
    bool Selected() const { return selected_; }

    // ---- The bench's side ---------------------------------------------------------------------
    const SpiFlashPart& Part() const { return part_; }
    uint32_t Size() const { return static_cast<uint32_t>(memory_.size()); }
    const std::vector<uint8_t>& Contents() const { return memory_; }
    // The array itself, for the board to keep between runs.
    std::span<uint8_t> Storage() { return memory_; }
    // Direct writes that bypass the part's rules, for fixtures.
    void Load(uint32_t address, std::span<const uint8_t> bytes);
    void Fill(uint8_t value);
    // Sets BP0-BP2 and SRWD directly (the other bits of `value` are not taken).
    void SetProtection(uint8_t statusBits);
    // WP# held low: with SRWD set, WRSR is refused.
    void SetWriteProtectPin(bool asserted) { wpAsserted_ = asserted; }
    // The board's power goes: an erase or program under way stops where it stands.
    void PowerLost();

    uint8_t Status() const;
    bool Busy() const { return clock_.NowUs() < busyUntilUs_; }
    uint64_t BusyUntilUs() const { return busyUntilUs_; }
    bool WriteEnabled() const;
    bool InAaiSequence() const { return aai_; }
    bool IsProtected(uint32_t address) const;

    SpiFlashTiming& Timing() { return part_.timing; }
    const SpiFlashCounters& Counters() const { return counters_; }
    const std::vector<SpiTransaction>& Log() const { return log_; }
    uint64_t LogDropped() const { return logDropped_; }
    void ClearLog();
    // Each line led by "spi flash NAME: ".
    std::vector<std::string> Problems() const { return problems_.Lines(); }

  private:
    enum class Cmd {
        ReadStatus,
        WriteStatus,
        WriteEnable,
        WriteDisable,
        Ewsr,
        Read,
        FastRead,
        PageProgram,
        ByteProgram,
        SectorErase,
        ChipErase,
        AaiStart,
        AaiNext,
        JedecId,
        Signature,
        Ids,
        NoAnswer,
        Ignored,
    };
    struct NotErased {
        uint32_t count = 0;
        uint32_t first = 0;
        uint8_t had = 0;
        uint8_t wanted = 0;
    };

    Cmd Decode(uint8_t op) const;
    void Begin(uint8_t op);
    void TakeByte(size_t index, uint8_t in);
    uint8_t Output(size_t index);
    uint8_t ReadArray(size_t index);
    size_t HeaderBytes() const;
    bool HasAddress() const;
    bool Outputs() const;
    uint32_t AaiUnit() const;
    uint32_t Wrapped(uint32_t address) const { return address % Size(); }

    SpiOutcome Execute();
    SpiOutcome ExecuteSimple();
    SpiOutcome ExecuteStatusWrite();
    SpiOutcome ExecuteSectorErase();
    SpiOutcome ExecuteChipErase();
    SpiOutcome ExecutePageProgram();
    SpiOutcome ExecuteByteProgram();
    SpiOutcome ExecuteAai();
    bool ExactBytes(size_t expected);
    bool NeedsWel();
    bool Unprotected(uint32_t address);
    void ProgramByte(uint32_t address, uint8_t value, NotErased& seen);
    void ReportNotErased(const NotErased& seen);
    void StartBusy(uint64_t us);
    void StartWrite(uint64_t us);
    // Cells [first, first + count) are changed now by an operation that takes `us`.
    void Changing(uint32_t first, uint32_t count, uint64_t us);
    void SettleWel();
    void EndAai();
    void Record(SpiOutcome outcome);
    void Count(SpiOutcome outcome);
    const char* CommandName() const;
    std::string What() const;
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    SpiFlashPart part_;
    std::vector<uint8_t> memory_;
    CellsInProgress inProgress_;

    uint8_t protect_ = 0;  // BP0-BP2 and SRWD
    bool wel_ = false;
    bool welClearsWhenReady_ = false;  // the operation under way uses WEL up
    bool wpAsserted_ = false;
    bool ewsrArmed_ = false;  // the command before was EWSR
    bool aai_ = false;
    uint32_t aaiAddress_ = 0;
    uint64_t busyUntilUs_ = 0;
    std::string busyWith_;  // what keeps the part busy, for problem lines

    // The open transaction.
    bool selected_ = false;
    size_t count_ = 0;  // bytes exchanged since Select
    uint8_t opcode_ = 0;
    Cmd cmd_ = Cmd::Ignored;
    uint32_t address_ = 0;
    uint64_t startUs_ = 0;
    std::array<uint8_t, 4> data_{};  // the first data bytes (status value, AAI and byte data)
    std::array<uint8_t, kPageSize> page_{};
    std::array<bool, kPageSize> pageLoaded_{};
    size_t pageBytes_ = 0;

    SpiFlashCounters counters_;
    std::vector<SpiTransaction> log_;
    uint64_t logDropped_ = 0;
    ProblemLog problems_;
};

}  // namespace bench
