#include "eflash2/eflash_protection.h"

#include "eflash2/eflash_blocks.h"
#include "eflash2/eflash_size.h"

namespace gorvi {
namespace {

constexpr uint32_t kTailBytes = 16;
constexpr uint8_t kErased = 0xFF;

bool KnownSize(uint32_t eflashSize) {
    return eflashSize == kEflash128K || eflashSize == kEflash192K || eflashSize == kEflash256K;
}

}  // namespace

Check CheckProtection(const EflashJob& job) {
    if (job.noProtectCheck) return Check::Pass;
    if (!KnownSize(job.eflashSize)) return Check::Fail;
    return BlankCheck16(job.eflashSize - kTailBytes);
}

// The block that holds the tail is programmed whole when the amount reaches into it (the buffer
// reads 0xFF behind the file), unless it is reserved.
bool ImageProtects(const EflashJob& job, const uint8_t* image, uint32_t amount) {
    if (!KnownSize(job.eflashSize)) return false;
    const uint32_t tail = job.eflashSize - kTailBytes;
    const uint32_t block = tail / kBlockSize;
    if (amount <= block * kBlockSize || job.reserved.Holds(block)) return false;
    for (uint32_t i = 0; i < kTailBytes; ++i) {
        if (image[tail + i] != kErased) return true;
    }
    return false;
}

}  // namespace gorvi
