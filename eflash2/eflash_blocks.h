// The 1 KiB block operations of an update: erase, blank check, program and verify, the 16-byte
// blank check of the protection test, and the read loops they share with the whole-eflash
// operations. A false result means a wait ran out.
#pragma once

#include <cstdint>

#include "eflash2/check.h"
#include "eflash2/eflash_frames.h"
#include "eflash2/eflash_job.h"

namespace gorvi {

constexpr uint8_t kOpBlockErase = 0xD7;
constexpr uint8_t kOpAaiProgram = 0xAD;
constexpr uint8_t kOpFastRead = 0x0B;

// The eflash's typical block erase. The EC's firmware runs from the eflash and may take no byte
// while it erases, so nothing is sent to it for that long.
constexpr uint32_t kBlockEraseUs = 20000;

// Leaves the part write-disabled and idle, then opens a fast read at `address`.
bool BeginFastRead(uint32_t address);

// Reads `length` bytes of the open fast read and compares them with `expected`: Fail with the
// offset of the first difference in *at. `shown(offset)` is told of every byte that matched.
template <class Shown>
Check ReadAndCompare(const uint8_t* expected, uint32_t length, uint32_t* at, Shown shown) {
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t value = 0;
        if (!EfRead(&value)) return Check::Stop;
        if (value != expected[i]) {
            *at = i;
            return Check::Fail;
        }
        shown(i);
    }
    return Check::Pass;
}

// The same for bytes that must read erased (0xFF).
template <class Shown>
Check ReadBlank(uint32_t length, uint32_t* at, Shown shown) {
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t value = 0;
        if (!EfRead(&value)) return Check::Stop;
        if (value != 0xFF) {
            *at = i;
            return Check::Fail;
        }
        shown(i);
    }
    return Check::Pass;
}

bool EraseBlock(const EflashJob& job, uint32_t address);
Check BlankCheckBlock(const EflashJob& job, uint32_t address);
bool ProgramBlock(const EflashJob& job, uint32_t address, const uint8_t* data);
Check VerifyBlock(const EflashJob& job, uint32_t address, const uint8_t* data);
Check BlankCheck16(uint32_t address);

}  // namespace gorvi
