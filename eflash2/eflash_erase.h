// Erasing the whole eflash (/er_eflash) and checking that it reads blank, the reserved range
// left out of both.
#pragma once

#include "eflash2/check.h"
#include "eflash2/eflash_job.h"

namespace gorvi {

// Erases every block outside the reserved range. False when the run cannot go on.
bool EraseAll(const EflashJob& job);
// Pass when every block outside the reserved range reads 0xFF.
Check EraseVerifyAll(const EflashJob& job);

}  // namespace gorvi
