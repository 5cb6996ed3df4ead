// The 1 KiB block operations of an update: erase, blank check, program and verify, and the
// 16-byte blank check of the protection test. A false result is a failed check or, when
// ToolEnded() says so, the end of the tool.
#pragma once

#include <cstdint>

namespace gorvi {

constexpr uint8_t kOpBlockErase = 0xD7;
constexpr uint8_t kOpAaiProgram = 0xAD;
constexpr uint8_t kOpFastRead = 0x0B;

// Leaves the part write-disabled and idle, then opens a fast read at `address`.
bool BeginFastRead(uint32_t address);

bool EraseBlock(uint32_t address);
bool BlankCheckBlock(uint32_t address);
bool ProgramBlock(uint32_t address, const uint8_t* data);
bool VerifyBlock(uint32_t address, const uint8_t* data);
bool BlankCheck16(uint32_t address);

}  // namespace gorvi
