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

// Reads the whole eflash a second time and compares it with `buffer`. A byte garbled on its way
// from the EC reads as well as a right one, so without this a wrong file would be saved as a
// good download. It doubles the reads, and so the time, of a download.
bool ReadBackMatches(const uint8_t* buffer) {
    if (!BeginFastRead(0)) return false;
    for (uint32_t address = 0; address < eflashSize; ++address) {
        uint8_t value = EfRead();
        if (ToolEnded()) return false;
        if (value == buffer[address]) continue;
        if (!WaitReady()) return false;
        plat::Printf(" -- Read Verify Fail at %08lXh, the file is not saved. \n",
                     static_cast<unsigned long>(address));
        return false;
    }
    return true;
}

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
    if (!ReadBackMatches(buffer) || !WaitReady()) return false;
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
