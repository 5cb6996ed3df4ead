#include "eflash2/eflash_blocks.h"

#include "eflash2/command_ports.h"
#include "eflash2/eflash_size.h"
#include "eflash2/eflash_status.h"
#include "eflash2/gorvi_screen.h"
#include "eflash2/progress.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr uint32_t kTailCheckBytes = 16;

uint32_t BlockOf(uint32_t address) {
    return address / kBlockSize;
}

// A check that found what it looked for ends its read and passes; one that failed ends it too.
Check EndCheck(Check found) {
    if (found == Check::Stop) return Check::Stop;
    if (!WaitReady()) return Check::Stop;
    return found;
}

}  // namespace

bool BeginFastRead(uint32_t address) {
    return WriteDisable() && WaitReady() && EfSelect() && EfOpcode(kOpFastRead) &&
           EfAddress(address) && EfWrite(0x00);
}

bool EraseBlock(const EflashJob& job, uint32_t address) {
    if (!WriteEnable() || !EfSelect() || !EfOpcode(kOpBlockErase) || !EfAddress(address)) {
        return false;
    }
    // The erase starts when the firmware takes the deselect.
    if (!EfDeselect() || !WaitIbe()) return false;
    plat::StallUs(kBlockEraseUs);
    if (!WaitReady()) return false;
    ShowProgress(job, kPhaseErase, BlockOf(address), 0);
    return true;
}

Check BlankCheckBlock(const EflashJob& job, uint32_t address) {
    if (!BeginFastRead(address)) return Check::Stop;
    uint32_t at = 0;
    const Check found = EndCheck(ReadBlank(kBlockSize, &at, [&](uint32_t k) {
        ShowProgress(job, kPhaseEraseVerify, BlockOf(address), k);
    }));
    if (found == Check::Fail) {
        Say(" -- Erase Verify Fail. \n");
        Say("\nCheck Eflash Blank Error!\n\n");
    }
    return found;
}

// Each 0xAD command carries two bytes, the first one also the address; the 0xAD sent after the
// last pair carries none and is closed by the select that opens WriteDisable.
bool ProgramBlock(const EflashJob& job, uint32_t address, const uint8_t* data) {
    if (!WriteEnable() || !EfSelect() || !EfOpcode(kOpAaiProgram) || !EfAddress(address)) {
        return false;
    }
    for (uint32_t j = 0; j < kBlockSize; ++j) {
        if (!EfWrite(data[j])) return false;
        if ((j & 1) && !(WaitReady() && EfSelect() && EfOpcode(kOpAaiProgram))) return false;
        ShowProgress(job, kPhaseProgram, BlockOf(address), j);
    }
    return WriteDisable() && WaitReady();
}

Check VerifyBlock(const EflashJob& job, uint32_t address, const uint8_t* data) {
    if (!BeginFastRead(address)) return Check::Stop;
    uint32_t at = 0;
    const Check found = ReadAndCompare(data, kBlockSize, &at, [&](uint32_t i) {
        ShowProgress(job, kPhaseProgramVerify, BlockOf(address), i);
    });
    if (found == Check::Fail) Say(" -- Programe Verify Fail. \n");
    return EndCheck(found);
}

Check BlankCheck16(uint32_t address) {
    if (!BeginFastRead(address)) return Check::Stop;
    uint32_t at = 0;
    return EndCheck(ReadBlank(kTailCheckBytes, &at, [](uint32_t) {}));
}

}  // namespace gorvi
