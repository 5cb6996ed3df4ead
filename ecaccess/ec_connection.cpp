#include "ecaccess/ec_connection.h"

#include "ecaccess/register_trace.h"
#include "ecaccess/transport_table.h"

namespace {

InnerPlace InnerPlaceOf(int32_t connType) {
    const TransportRow* row = FindTransport(connType);
    return row ? row->traits.inner : InnerPlace::None;
}

}  // namespace

EcConnection* ConnInner(const ConnConfig& config, int32_t connType) {
    switch (InnerPlaceOf(connType)) {
        case InnerPlace::Bridge:
            return config.bridgeInner;
        case InnerPlace::Tunnel:
            return config.tunnelInner;
        default:
            return nullptr;
    }
}

void SetConnInner(ConnConfig* config, int32_t connType, EcConnection* inner) {
    switch (InnerPlaceOf(connType)) {
        case InnerPlace::Bridge:
            config->bridgeInner = inner;
            return;
        case InnerPlace::Tunnel:
            config->tunnelInner = inner;
            return;
        default:
            return;
    }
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
