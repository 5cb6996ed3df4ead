#include "eflash2/eflash_mode.h"

#include "eflash2/command_ports.h"
#include "eflash2/tool_exit.h"
#include "platform/platform.h"

namespace gorvi {

int customerMode = 1;
bool debugTrace = false;

namespace {

bool inEflashMode = false;

}  // namespace

bool InEflashMode() {
    return inEflashMode;
}

void ResetEflashMode() {
    inEflashMode = false;
    customerMode = 1;
    debugTrace = false;
}

bool EnterEflashMode() {
    if (!send_EC_cmd(kCmdEnterEflash)) return false;
    // The EC may have entered eflash mode even when its acknowledge never reaches us (lost,
    // garbled or late), so from here on every ending owes it the leave command.
    inEflashMode = true;
    if (debugTrace) plat::Printf("\nsend_EC_cmd(0xDC) ok\n");
    uint8_t reply = 0;
    for (int i = 0; i < kAckReads; ++i) {
        reply = Read_EC_data();
        if (ToolEnded()) return false;
        if (reply == kEflashModeAck) break;
    }
    if (debugTrace) plat::Printf("Read_EC_data ok\nACK = 0x%02X\n", reply);
    if (reply == kEflashModeAck) return true;
    plat::Printf("\nEC ACK(0x%02X) Fail. \n\n", kEflashModeAck);
    ExitTool(1);
    return false;
}

void LeaveEflashMode() {
    if (!inEflashMode) return;
    // Cleared first: a time-out on the leave command itself ends the tool without a second try.
    inEflashMode = false;
    send_EC_cmd(customerMode == 2 ? kCmdLeaveEflashCustomer : kCmdLeaveEflash);
}

}  // namespace gorvi
