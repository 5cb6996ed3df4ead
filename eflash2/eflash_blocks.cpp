#include "eflash2/eflash_blocks.h"

#include "eflash2/eflash_frames.h"
#include "eflash2/eflash_size.h"
#include "eflash2/eflash_status.h"
#include "eflash2/progress.h"
#include "eflash2/tool_exit.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr uint32_t kTailCheckBytes = 16;

uint32_t BlockOf(uint32_t address) {
    return address / kBlockSize;
}

}  // namespace

bool BeginFastRead(uint32_t address) {
    return WriteDisable() && WaitReady() && EfSelect() && EfOpcode(kOpFastRead) &&
           EfAddress(address) && EfWrite(0x00);
}

bool EraseBlock(uint32_t address) {
    if (!WriteEnable() || !EfSelect() || !EfOpcode(kOpBlockErase) || !EfAddress(address)) {
        return false;
    }
    if (!EfDeselect() || !WaitReady()) return false;
    ShowProgress(kPhaseErase, BlockOf(address), 0);
    return true;
}

bool BlankCheckBlock(uint32_t address) {
    if (!BeginFastRead(address)) return false;
    for (uint32_t k = 0; k < kBlockSize; ++k) {
        uint8_t value = EfRead();
        if (ToolEnded()) return false;
        if (value != 0xFF) {
            if (!WaitReady()) return false;
            plat::Printf(" -- Erase Verify Fail. \n");
            plat::Printf("\nCheck Eflash Blank Error!\n\n");
            return false;
        }
        ShowProgress(kPhaseEraseVerify, BlockOf(address), k);
    }
    return WaitReady();
}

// Each 0xAD command carries two bytes, the first one also the address; the 0xAD sent after the
// last pair carries none and is closed by the select that opens WriteDisable.
bool ProgramBlock(uint32_t address, const uint8_t* data) {
    if (!WriteEnable() || !EfSelect() || !EfOpcode(kOpAaiProgram) || !EfAddress(address)) {
        return false;
    }
    for (uint32_t j = 0; j < kBlockSize; ++j) {
        if (!EfWrite(data[j])) return false;
        if ((j & 1) && !(WaitReady() && EfSelect() && EfOpcode(kOpAaiProgram))) return false;
        ShowProgress(kPhaseProgram, BlockOf(address), j);
    }
    return WriteDisable() && WaitReady();
}

bool VerifyBlock(uint32_t address, const uint8_t* data) {
    if (!BeginFastRead(address)) return false;
    for (uint32_t i = 0; i < kBlockSize; ++i) {
        uint8_t value = EfRead();
        if (ToolEnded()) return false;
        if (value != data[i]) {
            plat::Printf(" -- Programe Verify Fail. \n");
            WaitReady();
            return false;
        }
        ShowProgress(kPhaseProgramVerify, BlockOf(address), i);
    }
    return WaitReady();
}

bool BlankCheck16(uint32_t address) {
    if (!BeginFastRead(address)) return false;
    for (uint32_t i = 0; i < kTailCheckBytes; ++i) {
        uint8_t value = EfRead();
        if (ToolEnded()) return false;
        if (value != 0xFF) {
            WaitReady();
            return false;
        }
    }
    return WaitReady();
}

}  // namespace gorvi
