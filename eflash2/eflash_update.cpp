#include "eflash2/eflash_update.h"

#include "eflash2/eflash_blocks.h"
#include "eflash2/eflash_protection.h"
#include "eflash2/eflash_size.h"
#include "eflash2/eflash_status.h"
#include "eflash2/gorvi_screen.h"
#include "eflash2/progress.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr uint32_t kOneSecondUs = 1000000;
constexpr int kCountdownBlanks = 55;

uint32_t BlockCount(uint32_t amount) {
    return (amount + kBlockSize - 1) / kBlockSize;
}

Check UpdateBlock(const EflashJob& job, const uint8_t* image, uint32_t address) {
    if (!EraseBlock(job, address)) return Check::Stop;
    const Check blank = BlankCheckBlock(job, address);
    if (blank != Check::Pass) return blank;
    if (!ProgramBlock(job, address, image + address)) return Check::Stop;
    const Check verified = VerifyBlock(job, address, image + address);
    if (verified == Check::Fail) Say("\nVerify Eflash Error!\n\n");
    return verified;
}

// Reads blocks [first, end) back in one fast read and compares them with the image.
Check ReadBackRun(const uint8_t* image, uint32_t first, uint32_t end) {
    if (!BeginFastRead(first * kBlockSize)) return Check::Stop;
    for (uint32_t k = first; k < end; ++k) {
        if (plat::InterruptPending()) {
            Say("\nInterrupted: the eflash is programmed but was not read back whole.\n");
            return Check::Stop;
        }
        const uint32_t address = k * kBlockSize;
        uint32_t at = 0;
        const Check found = ReadAndCompare(image + address, kBlockSize, &at, [](uint32_t) {});
        if (found == Check::Stop) return found;
        if (found == Check::Fail) {
            if (!WaitReady()) return Check::Stop;
            Say(" -- Final Verify Fail at %08lXh. \n", static_cast<unsigned long>(address + at));
            Say("\nVerify Eflash Error!\n\n");
            return found;
        }
        if (k % kStarBlocks == 0) PrintStar();
    }
    return WaitReady() ? Check::Pass : Check::Stop;
}

// After the last block: the whole programmed range read back once, outside the reserved range.
// A block that an erase or program meant for another one has touched since its own check shows
// here.
Check FinalVerify(const EflashJob& job, const uint8_t* image, uint32_t blocks) {
    At(1, kFinalVerifyRow);
    Say("Final verify...     : ");
    for (uint32_t first = 0, stop = 0; job.reserved.NextFreeRun(stop, blocks, &first, &stop);) {
        const Check found = ReadBackRun(image, first, stop);
        if (found != Check::Pass) return found;
    }
    return Check::Pass;
}

// False when an interrupt stopped the wait.
bool FailDelayCountdown() {
    for (int s = kFailDelaySeconds; s >= 1; --s) {
        if (plat::InterruptPending()) {
            Say("\nInterrupted: the update was not tried again.\n");
            return false;
        }
        if (OnTerminal() || s == kFailDelaySeconds) {
            At(1, kCountdownRow);
            Say("Please Wait %d seconds, and this will retry again!\n", s);
            plat::FlushOutput();
        }
        plat::StallUs(kOneSecondUs);
    }
    if (!OnTerminal()) return true;
    At(1, kCountdownRow);
    Say("%*s", kCountdownBlanks, "");
    return true;
}

}  // namespace

uint32_t BlocksToProgram(const EflashJob& job, uint32_t amount) {
    uint32_t n = 0;
    for (uint32_t k = 0; k < BlockCount(amount); ++k)
        n += job.reserved.Holds(k) ? 0 : 1;
    return n;
}

Check UpdateEC(const EflashJob& job, const uint8_t* image, uint32_t amount) {
    const Check protection = CheckProtection(job);
    if (protection == Check::Stop) return protection;
    if (protection == Check::Fail) {
        Say("\n\nEflash has been protected, Please use Zantor tool update !\n ");
        return protection;
    }
    if (job.debug) Note("CheckProtection ok!\n");
    const uint32_t blocks = BlockCount(amount);
    DrawPhaseLabels(BlocksToProgram(job, amount));
    for (uint32_t k = 0; k < blocks; ++k) {
        if (job.reserved.Holds(k)) continue;
        if (plat::InterruptPending()) {
            Say("\nInterrupted: %08lXh to %08lXh of the eflash were not programmed.\n",
                static_cast<unsigned long>(k * kBlockSize),
                static_cast<unsigned long>(blocks * kBlockSize - 1));
            return Check::Stop;
        }
        const Check block = UpdateBlock(job, image, k * kBlockSize);
        if (block != Check::Pass) return block;
        ShowBlockDone(job, k);
    }
    return FinalVerify(job, image, blocks);
}

Check UpdateWithRetries(const EflashJob& job, const uint8_t* image, uint32_t amount) {
    for (int attempt = 0; attempt < kUpdateAttempts; ++attempt) {
        const Check outcome = UpdateEC(job, image, amount);
        if (outcome != Check::Fail) return outcome;
        if (job.failDelay && !FailDelayCountdown()) return Check::Stop;
    }
    return Check::Fail;
}

}  // namespace gorvi
