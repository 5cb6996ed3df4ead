// Halting the target's 8051 through the debug interface.
#include "debugif/vux.h"
#include "ecaccess/chip_family.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kStopTryMs = 20;

}  // namespace

// The halt command is acknowledged once the core has stopped, so it is sent again, without the
// acknowledge messages, until one is. A 6E0x cannot be halted this way.
int CVux::Stop() {
    if (FamilyOf(chipId_) == ChipFamily::F6E0x) return 0;
    quiet = 1;
    uint32_t start = plat::TickMs();
    int stopped = 0;
    do {
        Begin();
        Queue(&kVuxHalt, 1, 0, 0);
        stopped = End(nullptr, 0);
    } while (!stopped && plat::TickMs() - start < kStopTryMs);
    quiet = 0;
    if (stopped) return 1;
    plat::Printf("Failed to stop 8051 through VUX!\n");
    return 0;
}
