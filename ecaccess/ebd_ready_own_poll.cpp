// The ready wait with a poll of its own: a failed status read ends it at once and silently (the
// transport has said what failed), and only a controller that stays busy gets the time-out line.
#include "ecaccess/ebd_info.h"
#include "ecaccess/register_helpers.h"
#include "platform/platform.h"

namespace {

// The poll goes on while at most this many whole seconds have passed.
constexpr uint32_t kReadySeconds = 3;

}  // namespace

int WaitEbdReadyOwnPoll(EcConnection* conn, uint16_t ctrl, uint8_t mask, uint8_t value) {
    uint32_t start = plat::Seconds();
    uint8_t status = 0;
    for (;;) {
        if (!ReadReg(conn, ctrl, &status)) return 0;
        if ((status & mask) == value) return 1;
        if (plat::Seconds() - start > kReadySeconds) break;
    }
    plat::Printf("WaitEbdFlashReady() timeout!\n");
    return 0;
}
