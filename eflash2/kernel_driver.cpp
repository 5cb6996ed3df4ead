#include "eflash2/kernel_driver.h"

#include "eflash2/gorvi_screen.h"
#include "platform/platform.h"

namespace gorvi {
namespace {

constexpr size_t kOwnerCap = 64;

bool PortHeld(uint8_t port, char (&owner)[kOwnerCap]) {
    return plat::KernelHoldsPorts(port, 1, owner, sizeof owner);
}

}  // namespace

bool CheckKernelDriver(const PortSet& ports, bool goAhead) {
    char owner[kOwnerCap] = {};
    uint8_t held = ports.dataPort;
    if (!PortHeld(held, owner)) {
        held = ports.commandPort;
        if (!PortHeld(held, owner)) return true;
    }
    if (goAhead) {
        Say("\n The kernel's driver \"%s\" holds port %02Xh; going on as /kernel_ec asks.\n", owner,
            held);
        return true;
    }
    Say("\n ERROR: port %02Xh is held by the kernel's driver \"%s\", which talks to the EC on the\n"
        " same ports. One of its transactions in the middle of eflash mode would corrupt the\n"
        " update. Stop what uses it, or go ahead deliberately with /kernel_ec . Aborting.\n",
        held, owner);
    return false;
}

}  // namespace gorvi
