// The whole update: erase, blank-check, program and verify block after block, then read the
// programmed range back once; three attempts.
#pragma once

#include <cstdint>

#include "eflash2/check.h"
#include "eflash2/eflash_job.h"

namespace gorvi {

constexpr int kUpdateAttempts = 3;
constexpr int kFailDelaySeconds = 60;

// The blocks an update of `amount` bytes programs: a final part block counts (it goes out padded
// with the 0xFF bytes the image buffer holds behind the file), reserved blocks do not.
uint32_t BlocksToProgram(const EflashJob& job, uint32_t amount);

// One attempt at programming `amount` bytes of `image`. Fail: the part is protected, or a block
// would not erase or verify, or the programmed range did not read back as the image.
Check UpdateEC(const EflashJob& job, const uint8_t* image, uint32_t amount);
// Up to kUpdateAttempts attempts, each from block 0; with /faildelay a countdown after each
// failure. Fail after the last failure.
Check UpdateWithRetries(const EflashJob& job, const uint8_t* image, uint32_t amount);

}  // namespace gorvi
