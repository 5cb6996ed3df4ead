// What the embedded flash engine does differently on each chip family: the control register's
// command mode, the ready bit, whether the high address register exists, the unlock of the
// flash block, how the flash is read (by command or through a memory window), how a page is
// loaded and which timing values erase and program use. One constant row a family.
#pragma once

#include <array>
#include <cstdint>

#include "ecaccess/chip_family.h"

// How `read` reaches the flash array.
enum class EbdReadPath : uint8_t {
    Command,     // one read command a byte
    BankWindow,  // 16 KiB banks chosen in 0xFEA0, seen at EC address 0 (4F70 from revision C0)
    XbusWindow,  // 16 KiB banks chosen in 0x100B, seen at EC address 0x8000 (newer families)
};

// How a page is loaded before its program command.
enum class EbdPageLoad : uint8_t {
    Latch,   // address and byte, then a latch command, for every byte
    Stream,  // one stream command, then the bytes one after another into the data register
};

// The operations that set timing values, as indexes into the timing rows.
enum class EfMode : uint8_t { ChipErase = 0, PageErase = 1, PageWrite = 2 };
constexpr size_t kEfModeCount = 3;

// A timing value a family writes for a mode; kNoTiming: the family has no such step.
constexpr int16_t kNoTiming = -1;
using TimingRow = std::array<int16_t, kEfModeCount>;

struct EbdFamily {
    ChipFamily family;
    uint8_t cmdMode;    // written to the control register before every command
    uint8_t readyMask;  // the ready test: (control & readyMask) == readyValue
    uint8_t readyValue;
    bool hasAdrH;  // a third address register for bits 23-16
    bool unlocks;  // the block is unlocked at creation (unlockValue into 0x1024)
    uint8_t unlockValue;
    EbdReadPath readPath;
    uint8_t windowFromRev;  // the window read needs at least this revision
    EbdPageLoad pageLoad;
    bool readsTimingMark;  // the information area says whether the miscB timing applies
    TimingRow miscB;       // into regMiscB (on a timing-mark family only when the mark is set)
    TimingRow xbiA;        // into regXbiA: the erase timing
    TimingRow xbiB;        // into regXbiB: the program timing
};

// The row of the chip's family; a chip outside the embedded-flash families gets a row that
// reads by command and sets no timing.
const EbdFamily& EbdFamilyOf(uint16_t chipId);
