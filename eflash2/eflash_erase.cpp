/*
 * Erases the eflash block by block, then reads it back to see that it holds 0xFF, with the blocks
 * in job.reserved left out of both passes. EraseAll runs one EraseBlock per block, while
 * EraseVerifyAll hands each unreserved run to VerifyBlankRun, which keeps a single fast read open
 * across it. An interrupt or a wait that ran out ends either pass early.
 */
#include "eflash2/eflash_erase.h"

#include "eflash2/eflash_blocks.h"
#include "eflash2/eflash_size.h"
#include "eflash2/eflash_status.h"
#include "eflash2/gorvi_screen.h"
#include "eflash2/progress.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr int kEraseRow = 7;
constexpr int kEraseVerifyRow = 9;

void SayInterrupted(uint32_t from, uint32_t to, const char* undone) {
    Say("\nInterrupted: %08lXh to %08lXh of the eflash were not %s.\n",
        static_cast<unsigned long>(from), static_cast<unsigned long>(to), undone);
}

// Checks blocks [first, end) in one fast read.
Check VerifyBlankRun(const EflashJob& job, uint32_t first, uint32_t end) {
    if (!BeginFastRead(first * kBlockSize)) return Check::Stop;
    for (uint32_t k = first; k < end; ++k) {
        if (plat::InterruptPending()) {
            SayInterrupted(k * kBlockSize, job.eflashSize - 1, "checked");
            return Check::Stop;
        }
        uint32_t at = 0;
        const Check found = ReadBlank(kBlockSize, &at, [&](uint32_t offset) {
            const uint32_t address = k * kBlockSize + offset;
            if (job.detail && DetailDue(address)) {
                At(1, kEraseVerifyRow);
                Say("Erase Verify...  : ");
                PrintDetailAddress(address);
            }
            if (!job.detail && address % kStarEvery == 0) PrintStar();
        });
        if (found == Check::Stop) return found;
        if (found == Check::Fail) {
            // A mismatch leaves the fast read open, so it is ended here before the failure goes
            // back.
            if (!WaitReady()) return Check::Stop;
            Say(" -- Erase Verify Fail. \n");
            return found;
        }
    }
    return WaitReady() ? Check::Pass : Check::Stop;
}

}  // namespace

bool EraseAll(const EflashJob& job) {
    if (!job.detail) {
        At(1, kEraseRow);
        Say("Eraseing...      : ");
    }
    uint32_t counted = 0;  // bytes the asterisks have covered, across blocks
    for (uint32_t k = 0; k < job.eflashSize / kBlockSize; ++k) {
        if (job.reserved.Holds(k)) continue;
        const uint32_t address = k * kBlockSize;
        // Polled before the block is touched, so an interrupt does not cut a block's erase short,
        // and address is the first one reported as not erased.
        if (plat::InterruptPending()) {
            SayInterrupted(address, job.eflashSize - 1, "erased");
            return false;
        }
        if (!EraseBlock(job, address)) return false;
        if (job.detail) {
            At(1, kEraseRow);
            Say("Eraseing...      : ");
            PrintDetailAddress(address);
            continue;
        }
        // Reserved blocks are caught up here: with blocks 2 and 3 reserved, block 4 takes counted
        // from 2048 to 5120, so the asterisks keep their spacing.
        for (; counted < address + kBlockSize; ++counted) {
            if (counted % kStarEvery == 0) PrintStar();
        }
    }
    Say(" -- Erase %ldK eflash OK. \n\n", static_cast<long>(job.eflashSize / kBlockSize));
    return true;
}

Check EraseVerifyAll(const EflashJob& job) {
    if (!job.detail) {
        At(1, kEraseVerifyRow);
        Say("Erase Verify...  : ");
    }
    const uint32_t blocks = job.eflashSize / kBlockSize;
    // Each search starts where the last run stopped, and a reserved gap makes the next run open a
    // fast read of its own.
    for (uint32_t first = 0, stop = 0; job.reserved.NextFreeRun(stop, blocks, &first, &stop);) {
        const Check found = VerifyBlankRun(job, first, stop);
        if (found != Check::Pass) return found;
    }
    Say(" -- Erase Verify %ldK eflash OK. \n\n", static_cast<long>(job.eflashSize / kBlockSize));
    return Check::Pass;
}

}  // namespace gorvi
