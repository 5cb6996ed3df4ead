#include "eflash2/eflash_read.h"

#include "eflash2/eflash_blocks.h"
#include "eflash2/eflash_size.h"
#include "eflash2/eflash_status.h"
#include "eflash2/gorvi_options.h"
#include "eflash2/gorvi_screen.h"
#include "eflash2/progress.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr int kReadRow = 7;

bool Interrupted(uint32_t address) {
    if (!plat::InterruptPending()) return false;
    Say("\nInterrupted: the eflash was read up to %08lXh only; nothing is saved.\n",
        static_cast<unsigned long>(address));
    return true;
}

// One fast read of the whole eflash into `buffer`.
Check ReadOnce(const EflashJob& job, uint8_t* buffer) {
    if (!BeginFastRead(0)) return Check::Stop;
    for (uint32_t address = 0; address < job.eflashSize; ++address) {
        if (address % kBlockSize == 0 && Interrupted(address)) return Check::Stop;
        if (job.detail && DetailDue(address)) {
            At(1, kReadRow);
            Say("Reading Flash...  : ");
            PrintDetailAddress(address);
        }
        if (!EfRead(&buffer[address])) return Check::Stop;
        if (!job.detail && address % kStarEvery == 0) PrintStar();
    }
    return Check::Pass;
}

// Reads the whole eflash a second time and compares it with `buffer`. A byte garbled on its way
// from the EC reads as well as a right one, so without this a wrong file would be saved as a
// good download. It doubles the reads, and so the time, of a download.
Check ReadBackMatches(const EflashJob& job, const uint8_t* buffer) {
    if (!BeginFastRead(0)) return Check::Stop;
    for (uint32_t address = 0; address < job.eflashSize; address += kBlockSize) {
        if (Interrupted(address)) return Check::Stop;
        uint32_t at = 0;
        const Check found = ReadAndCompare(buffer + address, kBlockSize, &at, [](uint32_t) {});
        if (found == Check::Stop) return found;
        if (found == Check::Pass) continue;
        if (!WaitReady()) return Check::Stop;
        Say(" -- Read Verify Fail at %08lXh, the file is not saved. \n",
            static_cast<unsigned long>(address + at));
        return found;
    }
    return WaitReady() ? Check::Pass : Check::Stop;
}

}  // namespace

Check ReadAll(const EflashJob& job, uint8_t* buffer, const char* name) {
    if (!job.detail) Say("\nReading Flash ...      : \n");
    Check read = ReadOnce(job, buffer);
    if (read == Check::Pass) read = ReadBackMatches(job, buffer);
    if (read != Check::Pass) return read;
    Say(" -- Read OK. \n");
    return SaveToFile(name, buffer, job.eflashSize) ? Check::Pass : Check::Fail;
}

// The download goes to a new file under a fresh name beside the target, which takes the
// target's name only once it is whole.
bool SaveToFile(const char* name, const uint8_t* buffer, uint32_t size) {
    plat::Replacement fresh;
    if (!plat::BeginReplacement(&fresh, name)) {
        Say("\nCan't create %s !\n", name);
        return false;
    }
    const bool written = plat::FileWrite(fresh.file, buffer, size) == size;
    if (!written) plat::AbandonReplacement(&fresh);
    if (!written || !plat::CommitReplacement(&fresh, name)) {
        Say("\nSave data to %s Fail!\n", name);
        return false;
    }
    Say("Save data to %s OK!\n", name);
    return true;
}

}  // namespace gorvi
