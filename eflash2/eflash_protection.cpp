#include "eflash2/eflash_protection.h"

#include "eflash2/eflash_blocks.h"
#include "eflash2/eflash_size.h"
#include "eflash2/gorvi_options.h"

namespace gorvi {
namespace {

constexpr uint32_t kTailBytes = 16;

}  // namespace

bool CheckProtection() {
    if (options.noProtectCheck) return true;
    switch (eflashSize) {
        case kEflash128K:
        case kEflash192K:
        case kEflash256K:
            return BlankCheck16(eflashSize - kTailBytes);
        default:
            return false;
    }
}

}  // namespace gorvi
