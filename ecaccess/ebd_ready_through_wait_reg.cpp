// The ready wait built on WaitReg: its time-out line comes first, then the reader's own. A failed
// status read ends the wait the same way.
#include "ecaccess/ebd_info.h"
#include "ecaccess/register_helpers.h"
#include "platform/platform.h"

int WaitEbdReadyThroughWaitReg(EcConnection* conn, uint16_t ctrl, uint8_t mask, uint8_t value) {
    if (WaitReg(conn, ctrl, mask, value, nullptr)) return 1;
    plat::Printf("WaitEbdFlashReady() timeout!\n");
    return 0;
}
