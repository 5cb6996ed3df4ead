// The fixed-code UPM marker (/fix): a 16-bit word, low byte first, at flash offset 0xF80 of the
// firmware image, held at 0xAAAA while an update is under way and set to 0xFFFF once it has
// succeeded, so that an update cut short can be recognised by the firmware.
#pragma once

#include <cstdint>

#include "flashtool/flash_engine.h"

constexpr uint32_t kUpmOffset = 0xF80;
constexpr uint16_t kUpmInProgress = 0xAAAA;
constexpr uint16_t kUpmDone = 0xFFFF;

// Rewrites the sector that holds the word with `value` through the engine's own operations and
// reads it back; false after the line that says why.
int SetFixedCodeUpm(FlashEngine* engine, uint16_t value);

// Where a chunk of `len` bytes at `addr` covers the word: its offset in the chunk; else -1.
int32_t UpmOffsetIn(uint32_t addr, uint32_t len);
