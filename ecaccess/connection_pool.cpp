// The pool of two connection objects: the first open takes slot 0, an open while one is open
// (the outer connection of a tunnel or bridge) takes slot 1. Connections close in reverse order,
// but a slot is given back by its own close whatever the order.
#include "ecaccess/connection_pool.h"

#include "ecaccess/access_profile.h"
#include "ecaccess/chip_family.h"
#include "ecaccess/chip_id.h"
#include "ecaccess/ec_connection.h"
#include "ecaccess/register_helpers.h"
#include "ecaccess/transport_table.h"
#include "ecaccess/trim_data.h"
#include "platform/platform.h"
#include "platform/result_record.h"

namespace {

constexpr int kPoolSize = 2;

EcConnection pool[kPoolSize]{};
bool inUse[kPoolSize]{};

EcConnection* TakeSlot() {
    for (int i = 0; i < kPoolSize; ++i) {
        if (inUse[i]) continue;
        inUse[i] = true;
        pool[i] = {};
        return &pool[i];
    }
    return nullptr;
}

bool* SlotOf(const EcConnection* conn) {
    for (int i = 0; i < kPoolSize; ++i) {
        if (conn == &pool[i]) return &inUse[i];
    }
    return nullptr;
}

EcBus* BuildTransport(int32_t connType, const ConnConfig& config) {
    TransportBuilder build = nullptr;
    if (connType >= kConnTypeFirst && connType <= kConnTypeLast) {
        build = FindTransportBuilder(connType);
    }
    if (!build) {
        plat::Printf("Invalid connType. Be sure you've defined desired _CONN_XXX !\n");
        return nullptr;
    }
    return build(config);
}

// Chips that come up with 0xE in the low bits of 0x143F need 0xD8 in 0x1027. Best effort: an
// error here does not fail the open.
void ApplyOpenTimeFix(EcConnection* conn) {
    if (!IsFamilyOf(conn->chipId, ActiveAccessProfile().openFixFamilies)) return;
    uint8_t value = 0;
    if (!ReadReg(conn, 0x143F, &value) || (value & 0x0F) != 0x0E) return;
    WriteReg(conn, 0x1027, 0xD8);
    plat::SleepMs(1);
}

int ReleaseSlot(EcConnection* conn) {
    int ok = 1;
    if (conn->bus && conn->bus->close) ok = conn->bus->close(conn->bus->ctx);
    conn->bus = nullptr;
    if (bool* used = SlotOf(conn)) *used = false;
    return ok;
}

EcConnection* FailOpen(EcConnection* conn) {
    ReleaseSlot(conn);
    return nullptr;
}

}  // namespace

// A missing EC is caught by the window check and by failing reads; an ID of 0xFFFF is a chip
// like any other (the 7C7x reads so where its own registers are not looked for).
EcConnection* OpenConnection(int32_t connType, ConnConfig config) {
    EcConnection* conn = TakeSlot();
    if (!conn) {
        plat::Printf("Too many connections are open.\n");
        return nullptr;
    }
    config.connType = connType;
    conn->bus = BuildTransport(connType, config);
    if (!conn->bus) return FailOpen(conn);
    if (!IdentifyChip(conn)) return FailOpen(conn);
    conn->map = RegisterMapFor(conn->chipId, conn->chipRev);
    // The last connection opened is the one the program works on (a tunnel's opens last).
    record::SetChip(conn->chipId, conn->chipRev, FamilyLabel(FamilyOf(conn->chipId)));
    ApplyOpenTimeFix(conn);
    if (!EcLoadTrimData(conn, 0)) return FailOpen(conn);
    return conn;
}

int CloseConnection(EcConnection* conn) {
    if (!conn || !conn->bus) return 1;
    return ReleaseSlot(conn);
}

void ResetConnectionPool() {
    for (int i = 0; i < kPoolSize; ++i) {
        pool[i] = {};
        inUse[i] = false;
    }
}
