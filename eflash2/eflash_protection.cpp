/*
 * Judges protection by reading the last 16 bytes of the eflash: one that is not 0xFF means
 * protected.
 */
#include "eflash2/eflash_protection.h"

#include "eflash2/eflash_blocks.h"
#include "eflash2/eflash_size.h"

namespace gorvi {
namespace {

constexpr uint32_t kTailBytes = 16;

}  // namespace

Check CheckProtection(const EflashJob& job) {
    if (job.noProtectCheck) return Check::Pass;
    switch (job.eflashSize) {
        case kEflash128K:
        case kEflash192K:
        case kEflash256K:
            return BlankCheck16(job.eflashSize - kTailBytes);
        default:
            // A size outside these three counts as protected, without a read.
            return Check::Fail;
    }
}

}  // namespace gorvi
