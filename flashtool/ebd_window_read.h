// Reading the embedded flash through a memory window: the flash is seen 16 KiB at a time, the
// bank chosen in a register, and each bank's piece comes with one block read instead of one
// command a byte.
#pragma once

#include <cstdint>

#include "flashtool/flash_engine.h"

constexpr uint32_t kEbdBankSize = 0x4000;

// Whether the chip's reads go through a window (4F8x, 4F9x, 6E0x; the 4F70 family from
// revision C0).
bool UsesWindowRead(FlashEngine* engine);

// Reads `len` bytes at flash address `addr` through the family's window; the window's registers
// are put back also after a failure. 1 when every byte was read.
int EbdWindowRead(FlashEngine* engine, uint32_t addr, uint8_t* buf, uint32_t len);
