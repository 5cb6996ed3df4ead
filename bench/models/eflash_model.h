// The second-vendor EC's embedded flash, seen from the EC's flash interface: a serial-flash-style
// part that takes a transaction as a select, an opcode byte, address and data bytes, bytes clocked
// out, and a deselect. Commands act at the end of their transaction (a deselect, or a new select
// that closes the open one), as on a real part: erase and program then keep the part busy for a
// typical time on the board's virtual clock.
//
// What the part does, and refuses:
//   - 0x06 write enable and 0x04 write disable set and clear the write-enable latch; 0x04 also ends
//     an auto-address-increment sequence.
//   - 0xD7 erases one 1 KiB block to 0xFF; it needs the latch, which it clears. Its address must
//     be the block's first byte (the part erases the block that holds it all the same).
//   - 0xAD programs two bytes: the first command of a sequence carries three address bytes and two
//     data bytes, each later one two data bytes at the next address. The first address must be
//     even. Programming only clears bits, and is meant for erased bytes only. The latch stays set
//     for the whole sequence.
//   - 0x0B fast read: three address bytes, one dummy byte, then any number of bytes out.
//   - 0x05 status: every byte out is the live status (bit 0 busy, bit 1 write-enable latch).
//   - 0x9F identification: FF FF C9 FF.
//   - While busy, only the status read is taken; everything else is ignored.
//   - Protected blocks refuse erase and programming.
//   - When the power goes while an erase or program is under way, its cells are left part-way
//     (cells_in_progress.h).
// Every command the part ignores or refuses is written to Errors(), so a test can show that a tool
// drove the part the way the part expects.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bench/models/cells_in_progress.h"
#include "bench/models/text_line.h"
#include "platform/virtual_clock.h"

namespace bench {

class EflashModel {
  public:
    static constexpr uint32_t kBlockSize = 1024;
    static constexpr uint32_t k128K = 0x20000;
    static constexpr uint32_t k192K = 0x30000;
    static constexpr uint32_t k256K = 0x40000;

    static constexpr uint8_t kStatusBusy = 0x01;
    static constexpr uint8_t kStatusWriteEnable = 0x02;

    static constexpr uint8_t kOpWriteDisable = 0x04;
    static constexpr uint8_t kOpReadStatus = 0x05;
    static constexpr uint8_t kOpWriteEnable = 0x06;
    static constexpr uint8_t kOpFastRead = 0x0B;
    static constexpr uint8_t kOpReadId = 0x9F;
    static constexpr uint8_t kOpAaiProgram = 0xAD;
    static constexpr uint8_t kOpBlockErase = 0xD7;

    static constexpr std::array<uint8_t, 4> kIdentification{0xFF, 0xFF, 0xC9, 0xFF};

    // Typical busy times of the part.
    struct Timing {
        uint64_t blockEraseUs = 20000;
        uint64_t wordProgramUs = 20;
    };

    // size is 128, 192 or 256 KiB, erased.
    EflashModel(plat::VirtualClock& clock, uint32_t size);
    EflashModel(const EflashModel&) = delete;
    EflashModel& operator=(const EflashModel&) = delete;

    // ---- The flash interface the EC drives --------------------------------------------------
    void Select();
    void Deselect();
    void WriteByte(uint8_t value);
    uint8_t ReadByte();
    // The EC's reset: the latch and any program sequence are dropped, an open transaction ends
    // without acting.
    void Reset();
    // The board's power goes: an erase or program under way stops where it stands.
    void PowerLost() { inProgress_.PowerLost(clock_.NowUs()); }

    // ---- The bench's side -------------------------------------------------------------------
    uint32_t Size() const { return static_cast<uint32_t>(memory_.size()); }
    uint32_t BlockCount() const { return Size() / kBlockSize; }
    const std::vector<uint8_t>& Contents() const { return memory_; }
    // The array itself, for the board to keep between runs (what the part keeps without power).
    std::span<uint8_t> Storage() { return memory_; }
    // Direct writes that bypass the part's rules, for fixtures.
    void Load(uint32_t address, const std::vector<uint8_t>& bytes);
    void Fill(uint8_t value);

    // Blocks first..end of the part refuse erase and programming, and the last 16 bytes are given
    // a non-blank marker (what a protected part carries at its end).
    void ProtectTail(uint32_t firstBlock);
    bool IsProtected(uint32_t block) const;

    uint8_t Status() const;
    bool Busy() const;
    bool WriteEnabled() const { return writeEnable_; }
    // When the erase in progress ends; 0 when no erase keeps the part busy.
    uint64_t EraseEndsUs() const { return erasing_ && Busy() ? busyUntilUs_ : 0; }
    bool InAaiSequence() const { return aaiActive_; }

    struct Counters {
        uint64_t erases = 0;        // blocks erased
        uint64_t wordPrograms = 0;  // two-byte programs done
        uint64_t bytesRead = 0;     // bytes clocked out of the array by fast read
        uint64_t statusReads = 0;
        uint64_t refused = 0;  // erases and programs refused by protection
    };
    const Counters& Count() const { return counters_; }
    // Commands ignored or refused, in order, one line each.
    const std::vector<std::string>& Errors() const { return errors_; }
    void ClearErrors() { errors_.clear(); }

    Timing& Times() { return timing_; }

  private:
    void TakeOpcode(uint8_t op);
    void EndTransaction();
    void Execute();
    void ExecuteErase();
    void ExecuteAai();
    void ProgramWord(uint8_t first, uint8_t second);
    void ProgramByte(uint8_t value);
    void StartBusy(uint64_t us);
    uint8_t ReadArray();
    uint32_t AddressAt(size_t index) const;
    void Error(const char* fmt, ...) BENCH_PRINTF(2, 3);

    plat::VirtualClock& clock_;
    std::vector<uint8_t> memory_;
    CellsInProgress inProgress_;
    std::vector<bool> protected_;
    Timing timing_;
    Counters counters_;
    std::vector<std::string> errors_;

    bool selected_ = false;
    bool ignored_ = false;          // the open transaction's opcode was not taken
    std::vector<uint8_t> bytesIn_;  // opcode first, then address and data bytes
    uint32_t readAddress_ = 0;
    size_t bytesOut_ = 0;
    bool writeEnable_ = false;
    bool aaiActive_ = false;
    uint32_t aaiAddress_ = 0;
    uint32_t lastRefusedBlock_ = UINT32_MAX;
    uint64_t busyUntilUs_ = 0;
    bool erasing_ = false;          // the busy time is an erase's
    bool overProgramSeen_ = false;  // reported once per sequence
};

}  // namespace bench
