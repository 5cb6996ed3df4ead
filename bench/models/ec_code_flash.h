// What a program on the EC (the mask-ROM code, the bootstrap code) does to the embedded flash
// array for the commands of the RAM buffer protocol (ram_buffer_protocol.h): the checks that give
// the protocol's error codes, and erase, program and read with the busy time the array's
// EbdFlashTiming gives them.
//
// Checks, in this order, on a command for [address, address + size):
//   1 invalid address       the address is outside the array or not a multiple of the
//                           command's alignment
//   2 invalid size          the size is outside the command's range
//   3 invalid address size  both fit alone but the range runs past the end of the array
//   4 write protected       an erase or program touches a write-protected range
//   5 read protected        a read touches a read-protected range (none unless a fixture sets it)
// Erasing sets bytes to 0xFF; programming only clears bits, and programming a byte that was not
// erased is a problem (the array's cells then hold a mixture of both).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/models/ebd_flash_controller.h"
#include "bench/models/problem_log.h"
#include "bench/models/ram_buffer_protocol.h"

namespace bench {

// The addresses and sizes a command takes.
struct RamRangeRule {
    uint32_t align;    // the address is a multiple of it (0: the array's size, so only 0)
    uint32_t minSize;  // 0: the array's size
    uint32_t maxSize;  // 0: the array's size
};

constexpr RamRangeRule kRamWholeArray{0, 0, 0};
constexpr RamRangeRule kRamOnePage{EbdFlashArray::kPageSize, EbdFlashArray::kPageSize,
                                   EbdFlashArray::kPageSize};
constexpr RamRangeRule kRamPiece{1, 1, kRamDataSize};

class EcCodeFlash {
  public:
    // Answers that need no flash work keep the buffer busy this long.
    static constexpr uint64_t kAnswerUs = 10;

    // The array of `flash`; problems go to a log whose lines begin with `lead`.
    EcCodeFlash(EbdFlashController& flash, std::string lead);

    uint32_t Size() const { return flash_.Array().Size(); }
    EbdFlashArray& Array() { return flash_.Array(); }
    const EbdFlashTiming& Timing() const { return flash_.Timing(); }
    std::vector<std::string> Problems() const { return problems_.Lines(); }

    // Erase and program, or read, of any byte in [first, end) is refused.
    void ProtectWrites(uint32_t first, uint32_t end) { writeProtected_.push_back({first, end}); }
    void ProtectReads(uint32_t first, uint32_t end) { readProtected_.push_back({first, end}); }

    // The error code of a command on [address, address + size) under `rule` (0 when it may go
    // on), before protection.
    uint8_t CheckRange(const RamRangeRule& rule, uint32_t address, uint32_t size) const;
    bool WriteProtected(uint32_t address, uint32_t size) const;
    bool ReadProtected(uint32_t address, uint32_t size) const;
    // The answer that refuses a command on [address, address + size) under `rule`, range first,
    // then the protection of a write (erase, program) or a read; none when it may go on.
    enum class Access { Write, Read };
    std::optional<RamOutcome> Refusal(const RamRangeRule& rule, uint32_t address, uint32_t size,
                                      Access access) const;
    // An answer that needs no flash work.
    static RamOutcome Answer(uint8_t error) { return {error, kAnswerUs, 0}; }

    // The work itself, with its busy time; the range is checked already.
    RamOutcome EraseAll();
    RamOutcome ErasePage(uint32_t address);
    RamOutcome Program(uint32_t address, std::span<const uint8_t> bytes);
    RamOutcome Read(uint32_t address, uint32_t size, RamData& data);

  private:
    struct Range {
        uint32_t first;
        uint32_t end;
    };
    static bool Touches(const std::vector<Range>& ranges, uint32_t address, uint32_t size);
    void Problem(const char* fmt, ...) BENCH_PRINTF(2, 3);

    EbdFlashController& flash_;
    std::vector<Range> writeProtected_;
    std::vector<Range> readProtected_;
    ProblemLog problems_;
};

}  // namespace bench
