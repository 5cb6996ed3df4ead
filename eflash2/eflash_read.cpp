#include "eflash2/eflash_read.h"

#include "eflash2/eflash_blocks.h"
#include "eflash2/eflash_frames.h"
#include "eflash2/eflash_size.h"
#include "eflash2/eflash_status.h"
#include "eflash2/gorvi_options.h"
#include "eflash2/progress.h"
#include "eflash2/tool_exit.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr int kReadRow = 7;

}  // namespace

bool ReadAll(uint8_t* buffer, const char* name) {
    if (!BeginFastRead(0)) return false;
    if (!options.detail) plat::Printf("\nReading Flash ...      : \n");
    for (uint32_t address = 0; address < eflashSize; ++address) {
        if (options.detail) {
            plat::SetCursor(1, kReadRow);
            plat::Printf("Reading Flash...  : ");
            PrintDetailAddress(address);
        }
        buffer[address] = EfRead();
        if (ToolEnded()) return false;
        if (!options.detail && address % kStarEvery == 0) PrintStar();
    }
    if (!WaitReady()) return false;
    plat::Printf(" -- Read OK. \n");
    return SaveToFile(name, buffer);
}

bool SaveToFile(const char* name, const uint8_t* buffer) {
    plat::File* file = plat::FileOpen(name, plat::FileMode::Create);
    if (!file) {
        plat::Printf("\nCan't create %s !\n", name);
        return false;
    }
    bool written = plat::FileWrite(file, buffer, eflashSize) == eflashSize;
    bool closed = plat::FileClose(file);
    if (!written || !closed) {
        plat::Printf("\nSave data to %s Fail!\n", name);
        return false;
    }
    plat::Printf("Save data to %s OK!\n", name);
    return true;
}

}  // namespace gorvi
