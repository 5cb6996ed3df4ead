// Whether the eflash may be updated: a protected part carries data in its last 16 bytes.
#pragma once

#include "eflash2/check.h"
#include "eflash2/eflash_job.h"

namespace gorvi {

// Pass when the eflash may be updated (always with /ncp), Fail when it is protected.
Check CheckProtection(const EflashJob& job);

}  // namespace gorvi
