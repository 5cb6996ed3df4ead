#include "eflash2/eflash_update.h"

#include "eflash2/eflash_blocks.h"
#include "eflash2/eflash_mode.h"
#include "eflash2/eflash_protection.h"
#include "eflash2/eflash_size.h"
#include "eflash2/gorvi_options.h"
#include "eflash2/progress.h"
#include "eflash2/reserved_range.h"
#include "eflash2/tool_exit.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr uint32_t kOneSecondUs = 1000000;
constexpr int kCountdownBlanks = 55;

bool UpdateBlock(const uint8_t* image, uint32_t address) {
    if (!EraseBlock(address) || !BlankCheckBlock(address)) return false;
    if (!ProgramBlock(address, image + address)) return false;
    if (VerifyBlock(address, image + address)) return true;
    if (!ToolEnded()) plat::Printf("\nVerify Eflash Error!\n\n");
    return false;
}

void FailDelayCountdown() {
    for (int s = kFailDelaySeconds; s >= 1; --s) {
        plat::SetCursor(1, kCountdownRow);
        plat::Printf("Please Wait %d seconds, and this will retry again!\n", s);
        plat::FlushOutput();
        plat::StallUs(kOneSecondUs);
    }
    plat::SetCursor(1, kCountdownRow);
    plat::Printf("%*s", kCountdownBlanks, "");
}

}  // namespace

bool UpdateEC(const uint8_t* image, uint32_t amount) {
    if (!CheckProtection()) {
        if (!ToolEnded()) {
            plat::Printf("\n\nEflash has been protected, Please use Zantor tool update !\n ");
        }
        return false;
    }
    if (debugTrace) plat::Printf("CheckProtection ok!\n");
    DrawPhaseLabels();
    uint32_t blocks = (amount + kBlockSize - 1) / kBlockSize;
    for (uint32_t k = 0; k < blocks; ++k) {
        if (IsReservedBlock(k)) continue;
        if (!UpdateBlock(image, k * kBlockSize)) return false;
    }
    return true;
}

bool UpdateWithRetries(const uint8_t* image, uint32_t amount) {
    for (int attempt = 0; attempt < kUpdateAttempts; ++attempt) {
        if (UpdateEC(image, amount)) return true;
        if (ToolEnded()) return false;
        if (options.failDelay) FailDelayCountdown();
    }
    return false;
}

}  // namespace gorvi
