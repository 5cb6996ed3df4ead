/*
 * Passes register traffic from a connection to its transport, refusing a missing or closed one
 * with 0, and selects by type which shared place of a ConnConfig holds an inner connection.
 */
#include "ecaccess/ec_connection.h"

#include "ecaccess/register_trace.h"

EcConnection* ConnInner(const ConnConfig& config, int32_t connType) {
    if (connType == _CONN_VUX_BMC) return config.bridgeInner;
    if (connType == _CONN_ECSMB) return config.tunnelInner;
    return nullptr;
}

void SetConnInner(ConnConfig* config, int32_t connType, EcConnection* inner) {
    // Other types must leave both members alone, because these places overlay settings such as
    // i2cAdr and sop2.
    if (connType == _CONN_VUX_BMC) config->bridgeInner = inner;
    if (connType == _CONN_ECSMB) config->tunnelInner = inner;
}

int ReadRegs(EcConnection* conn, uint32_t addr, uint8_t* buf, int32_t len) {
    if (!conn || !conn->bus) return 0;
    int ok = conn->bus->ReadRegs(conn->bus->ctx, addr, buf, len);
    if (ok) TraceRead(addr, buf, len);
    return ok;
}

int WriteRegs(EcConnection* conn, uint32_t addr, const uint8_t* buf, int32_t len) {
    if (!conn || !conn->bus) return 0;
    TraceWrite(addr, buf, len);
    return conn->bus->WriteRegs(conn->bus->ctx, addr, buf, len);
}
