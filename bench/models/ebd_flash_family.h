// What differs between the EC families that carry an embedded flash: where the controller's
// registers sit and how its status bit reads, the size of the flash array, whether a 16 KiB read
// window maps the array into the EC's address space, whether page data can be streamed, whether
// the array must be unlocked before it takes an erase or a program, and the timing values the
// part expects in its timing registers for each kind of operation.
#pragma once

#include <cstdint>
#include <optional>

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

// How the array shows through a 16 KiB window of the EC's address space.
enum class EbdWindowKind {
    None,
    // 4F70 family: EC 0x0000-0x3FFF read bank (0xFEA0 - 0x80) while 0xFEA0 has bit 7 set and
    // 0xFEA6 has bit 4 clear; only from a revision on.
    LowBanks,
    // 4F8x, 4F9x, 6E0x: EC 0x8000-0xBFFF read the bank in 0x100B while 0x100A holds 0x80.
    HighBanks,
};

// A timing register and the value an operation expects in it; reg 0 means no expectation.
struct EbdTimingValue {
    uint16_t reg;
    uint8_t value;
    const char* name;  // the register's name in problem lines
};

struct EbdFlashFamily {
    uint16_t id;  // matched after masking with `mask`
    uint16_t mask;
    const char* label;
    EbdFlashLayout layout;
    uint32_t arraySize;
    EbdWindowKind window;
    uint8_t windowMinRevision;  // the window is there from this revision on
    bool streamsPageData;       // takes 0xA0 and the stream end in 0x102F
    bool locked;                // refuses erase and program until unlocked
    uint8_t unlockValue;        // the value the unlock sequence writes to 0x1024
    EbdTimingValue chipErase;
    EbdTimingValue pageErase;
    EbdTimingValue program;
};

// The unlock values the parts answer to.
constexpr uint8_t kUnlockValue4F8x = 0x9C;
constexpr uint8_t kUnlockValue4F9x = 0x9C;
constexpr uint8_t kUnlockValue6E0x = 0xC9;

// The family of a chip ID; none for a family without an embedded flash.
std::optional<EbdFlashFamily> EbdFlashFamilyOf(uint16_t chipId);

}  // namespace bench
