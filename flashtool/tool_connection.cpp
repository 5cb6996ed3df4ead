#include "flashtool/tool_connection.h"

#include "ecaccess/transport_table.h"
#include "flashtool/board_identity.h"
#include "flashtool/open_ec2.h"
#include "flashtool/report_error.h"
#include "flashtool/reset_modes.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kKbcPort = 0x64;
constexpr uint16_t kAcpiPort = 0x66;

constexpr size_t kOwnerCap = 64;

// Modes 2 and 3 send the EC's keyboard controller commands on port 0x64, and mode 2 ends with
// one on the ACPI EC's port 0x66. Where a kernel driver holds either, a byte of ours in the
// middle of one of its transactions would corrupt both: refused unless /kernel_kbc says to go on.
bool CheckKernelDriver(uint16_t port, int32_t mode, bool goAhead) {
    char owner[kOwnerCap] = {};
    if (!plat::KernelHoldsPorts(port, 1, owner, sizeof owner)) return true;
    if (goAhead) {
        if (!silent)
            plat::Printf(
                "The kernel's driver \"%s\" holds port %Xh; going on as /kernel_kbc asks.\n", owner,
                port);
        return true;
    }
    if (!silent)
        plat::Printf(
            "Port %Xh is held by the kernel's driver \"%s\", which /r%d would talk under; "
            "stop what uses it, or go ahead deliberately with /kernel_kbc.\n",
            port, owner, static_cast<int>(mode));
    return false;
}

bool OpenResetModePorts(const FlashOptions* o) {
    if (o->resetMode < 2) return true;
    const bool needsAcpi = o->resetMode == 2;
    if (!CheckKernelDriver(kKbcPort, o->resetMode, o->kernelKbc)) return false;
    if (needsAcpi && !CheckKernelDriver(kAcpiPort, o->resetMode, o->kernelKbc)) return false;
    if (plat::OpenPortAccess(kKbcPort, 1) != 0) return false;
    return !needsAcpi || plat::OpenPortAccess(kAcpiPort, 1) == 0;
}

// A failed open leaves the reset mode as far as it was entered and closes what is open.
bool Abandon(ToolConnection* tc) {
    ExitResetMode(tc->chain.first, tc->reset);
    CloseChain(&tc->chain);
    *tc = {};
    return false;
}

}  // namespace

bool OpenToolConnection(const FlashOptions* o, ToolConnection* tc) {
    *tc = {};
    if (!OpenResetModePorts(o)) return false;
    if (!OpenFirstLink(&tc->chain, o->connType, o->conn)) {
        const TransportRow* row = FindTransport(o->connType);
        if (row && row->traits.indexWindow && !silent)
            plat::Printf("Check I/O base and user privilege.\n");
        return false;
    }
    // A mode entered halfway is left again: the 8051 must not stay held by a run that failed.
    if (!EnterResetMode(tc->chain.first, o->resetMode, &tc->reset)) return Abandon(tc);
    // With /ecsmb the flash work goes to the second EC; the first keeps the reset mode. /id
    // leaves the second EC at the address where it answers.
    const bool move = !o->identify;
    if (o->ecsmb && !OpenEc2(&tc->chain, o->tunnel, o->tunnel.slaveAdr, move)) return Abandon(tc);
    tc->working = WorkingConnection(tc->chain);
    NoteChip(tc->working);
    return true;
}

int CloseToolConnection(ToolConnection* tc) {
    CloseSecondLink(&tc->chain);
    if (tc->chain.first) ExitResetMode(tc->chain.first, tc->reset);
    int ok = CloseChain(&tc->chain);
    *tc = {};
    return ok;
}
