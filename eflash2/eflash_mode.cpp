#include "eflash2/eflash_mode.h"

#include "eflash2/command_ports.h"
#include "eflash2/gorvi_screen.h"
#include "eflash2/gorvi_state.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

void Left() {
    state.inEflashMode = false;
    plat::ReleaseInterrupts();
}

}  // namespace

bool InEflashMode() {
    return state.inEflashMode;
}

bool EnterEflashMode(bool debug) {
    plat::HoldInterrupts();
    if (!send_EC_cmd(kCmdEnterEflash)) {
        plat::ReleaseInterrupts();
        return false;
    }
    // The EC may enter eflash mode even when its acknowledge never reaches us (lost or late).
    state.inEflashMode = true;
    if (debug) Note("\nsend_EC_cmd(0xDC) ok\n");
    uint8_t reply = 0;
    for (int i = 0; i < kAckReads; ++i) {
        if (!Read_EC_data(&reply)) return false;
        if (reply == kEflashModeAck) break;
    }
    if (debug) Note("Read_EC_data ok\nACK = 0x%02X\n", reply);
    if (reply == kEflashModeAck) return true;
    // The EC answered, and not with the acknowledge: it stayed in normal mode, where the leave
    // command may mean something else.
    Say("\nEC ACK(0x%02X) Fail. \n\n", kEflashModeAck);
    Left();
    return false;
}

bool LeaveEflashMode() {
    if (!state.inEflashMode) return true;
    // Cleared first: a time-out on the leave command itself is not tried again.
    state.inEflashMode = false;
    const bool sent = send_EC_cmd(state.customerLeave ? kCmdLeaveEflashCustomer : kCmdLeaveEflash);
    plat::ReleaseInterrupts();
    return sent;
}

void EflashModeEndedByReset() {
    if (state.inEflashMode) Left();
}

}  // namespace gorvi
