#include "eflash2/eflash_status.h"

#include "eflash2/eflash_frames.h"
#include "eflash2/gorvi_screen.h"

namespace gorvi {
namespace {

// Reads the status register of the open 0x05 transaction until the bits under `mask` equal
// `want`, then closes the transaction.
bool PollFlashStatus(uint8_t mask, uint8_t want, const char* timeoutMessage) {
    for (uint32_t n = 0; n < kStatusReadLimit; ++n) {
        uint8_t status = 0;
        if (!EfRead(&status)) return false;
        if ((status & mask) == want) return EfDeselect();
    }
    Say("%s", timeoutMessage);
    return false;
}

// Sends `opcode`, then watches the status register in a new transaction.
bool OpcodeThenPoll(uint8_t opcode, uint8_t mask, uint8_t want, const char* timeoutMessage) {
    if (!WaitReady() || !EfSelect() || !EfOpcode(opcode)) return false;
    if (!EfSelect() || !EfOpcode(kOpReadStatus)) return false;
    return PollFlashStatus(mask, want, timeoutMessage);
}

}  // namespace

bool WaitReady() {
    if (!EfSelect() || !EfOpcode(kOpReadStatus)) return false;
    return PollFlashStatus(kFlashBusy, 0, "\nWait Eflash ready time OUT, Please Check again!\n");
}

bool WriteDisable() {
    return OpcodeThenPoll(kOpWriteDisable, kFlashWriteEnable, 0,
                          "\nWait Eflash write disable time OUT, Please Check again!\n");
}

bool WriteEnable() {
    return OpcodeThenPoll(kOpWriteEnable, kFlashWriteEnable | kFlashBusy, kFlashWriteEnable,
                          "\nWait Eflash write enable time OUT, Please Check again!\n");
}

}  // namespace gorvi
