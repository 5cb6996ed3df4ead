#include "flashtool/tool_connection.h"

#include "flashtool/report_error.h"
#include "flashtool/reset_modes.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kKbcPort = 0x64;
constexpr uint16_t kAcpiPort = 0x66;

// Modes 2 and 3 talk to the EC's keyboard controller (and mode 2 to its ACPI command port) as
// well as through the connection.
bool OpenResetModePorts(int32_t mode) {
    if (mode < 2) return true;
    if (plat::OpenPortAccess(kKbcPort, 1) != 0) return false;
    return mode != 2 || plat::OpenPortAccess(kAcpiPort, 1) == 0;
}

}  // namespace

bool OpenToolConnection(const FlashOptions* o, ToolConnection* tc) {
    *tc = {};
    if (!OpenResetModePorts(o->resetMode)) return false;
    ConnConfig config = o->conn;
    tc->first = OpenConnection(o->connType, config);
    if (!tc->first) {
        if (o->connType == _CONN_IDX && !silent)
            plat::Printf("Check I/O base and user privilege.\n");
        return false;
    }
    // A mode entered halfway is left again: the 8051 must not stay held by a run that failed.
    if (!EnterResetMode(tc->first, o->resetMode)) {
        ExitResetMode(tc->first, o->resetMode);
        CloseConnection(tc->first);
        *tc = {};
        return false;
    }
    tc->working = tc->first;
    return true;
}

void CloseToolConnection(const FlashOptions* o, ToolConnection* tc) {
    if (tc->first) {
        ExitResetMode(tc->first, o->resetMode);
        CloseConnection(tc->first);
    }
    *tc = {};
}
