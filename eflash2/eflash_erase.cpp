#include "eflash2/eflash_erase.h"

#include "eflash2/eflash_blocks.h"
#include "eflash2/eflash_frames.h"
#include "eflash2/eflash_size.h"
#include "eflash2/eflash_status.h"
#include "eflash2/gorvi_options.h"
#include "eflash2/progress.h"
#include "eflash2/reserved_range.h"
#include "eflash2/tool_exit.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr int kEraseRow = 7;
constexpr int kEraseVerifyRow = 9;

}  // namespace

bool EraseAll() {
    if (!options.detail) {
        plat::SetCursor(1, kEraseRow);
        plat::Printf("Eraseing...      : ");
    }
    uint32_t counted = 0;  // bytes the asterisks have covered, across blocks
    for (uint32_t k = 0; k < eflashSize / kBlockSize; ++k) {
        if (IsReservedBlock(k)) continue;
        uint32_t address = k * kBlockSize;
        if (!EraseBlock(address)) return false;
        if (options.detail) {
            plat::SetCursor(1, kEraseRow);
            plat::Printf("Eraseing...      : ");
            PrintDetailAddress(address);
            continue;
        }
        for (; counted < address + kBlockSize; ++counted) {
            if (counted % kStarEvery == 0) PrintStar();
        }
    }
    plat::Printf(" -- Erase %ldK eflash OK. \n\n", static_cast<long>(eflashSize / kBlockSize));
    return true;
}

bool EraseVerifyAll() {
    if (!BeginFastRead(0)) return false;
    if (!options.detail) {
        plat::SetCursor(1, kEraseVerifyRow);
        plat::Printf("Erase Verify...  : ");
    }
    for (uint32_t address = 0; address < eflashSize; ++address) {
        if (options.detail) {
            plat::SetCursor(1, kEraseVerifyRow);
            plat::Printf("Erase Verify...  : ");
            PrintDetailAddress(address);
        }
        uint8_t value = EfRead();
        if (ToolEnded()) return false;
        if (value != 0xFF) {
            if (!WaitReady()) return false;
            plat::Printf(" -- Erase Verify Fail. \n");
            return false;
        }
        if (!options.detail && address % kStarEvery == 0) PrintStar();
    }
    if (!WaitReady()) return false;
    plat::Printf(" -- Erase Verify %ldK eflash OK. \n\n",
                 static_cast<long>(eflashSize / kBlockSize));
    return true;
}

}  // namespace gorvi
