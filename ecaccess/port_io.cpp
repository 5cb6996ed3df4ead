/*
 * Gives direct access to host ports, opening them on demand. Both directions pass through one
 * readiness check, which remembers a successful opening in a process-wide flag. A read returns 0
 * on failure, which a caller can't tell from a port that holds 0.
 */
#include "ecaccess/port_io.h"

#if ECACCESS_FOR_KAVRIN

#include "platform/platform.h"

namespace {

bool portsOpen = false;

bool PortsReady(const EcConnection* conn) {
    if (conn && conn->bus && conn->bus->connType == _CONN_IDX) return true;
    if (portsOpen) return true;
    int code = plat::OpenPortAccess(0, 0xFFFF);
    if (code != 0) {
        plat::Printf("Failed to open I/O driver (%d), try Administrator.\n", code);
        return false;
    }
    // Set only after success, so a failed opening is tried again at the next access.
    portsOpen = true;
    return true;
}

}  // namespace

uint32_t ReadPort(EcConnection* conn, uint16_t port, int width) {
    if (!PortsReady(conn)) return 0;
    if (width == 1) return plat::In8(port);
    if (width == 2) return plat::In16(port);
    if (width == 4) return plat::In32(port);
    return 0;
}

int WritePort(EcConnection* conn, uint16_t port, uint32_t value, int width) {
    if (!PortsReady(conn)) return 0;
    if (width == 1) {
        plat::Out8(port, static_cast<uint8_t>(value));
        return 1;
    }
    if (width == 2) {
        plat::Out16(port, static_cast<uint16_t>(value));
        return 1;
    }
    if (width == 4) {
        plat::Out32(port, value);
        return 1;
    }
    return 0;
}

void ResetPortIo() {
    portsOpen = false;
}

#endif
