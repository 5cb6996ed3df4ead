// Whether the eflash may be updated: a protected part carries data in its last 16 bytes.
#pragma once

#include <cstdint>

#include "eflash2/check.h"
#include "eflash2/eflash_job.h"

namespace gorvi {

// Pass when the eflash may be updated (always with /ncp), Fail when it is protected.
Check CheckProtection(const EflashJob& job);

// True when an update of `amount` bytes of `image` programs the last 16 bytes of the eflash with
// data: once written, the next update finds the eflash protected.
bool ImageProtects(const EflashJob& job, const uint8_t* image, uint32_t amount);

}  // namespace gorvi
