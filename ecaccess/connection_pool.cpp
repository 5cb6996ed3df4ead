// The pool of two connection objects, used as a stack: the first open takes slot 0, an open
// while one is open (the outer connection of a tunnel or bridge) takes slot 1, and connections
// close in reverse order.
#include "ecaccess/chip_id.h"
#include "ecaccess/ec_connection.h"
#include "ecaccess/fake_chip.h"
#include "ecaccess/index_io.h"
#include "ecaccess/port_io.h"
#include "ecaccess/register_helpers.h"
#include "ecaccess/register_trace.h"
#include "ecaccess/transport_table.h"
#include "ecaccess/trim_data.h"
#include "platform/platform.h"

namespace {

constexpr int kPoolSize = 2;

EcConnection pool[kPoolSize]{};
int openCount = 0;

// Every line of a port window that nobody drives reads 0xFF: such an ID means no chip answered.
constexpr uint16_t kNoChipId = 0xFFFF;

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

int Identify(EcConnection* conn) {
    if (!IdentifyChip(conn)) return 0;
    if (conn->chipId == kNoChipId && conn->bus->connType != _CONN_FAKE) {
        plat::Printf("No EC answers (chip ID %04X).\n", conn->chipId);
        return 0;
    }
    return 1;
}

bool NeedsOpenTimeFix(uint16_t chipId) {
    ChipFamily family = FamilyOf(chipId);
#if ECACCESS_FOR_ZELFLASH
    if (family == ChipFamily::F4F9x) return true;
#endif
    return family == ChipFamily::F4F8x || family == ChipFamily::F6E0x;
}

// Chips that come up with 0xE in the low bits of 0x143F need 0xD8 in 0x1027. Best effort: an
// error here does not fail the open.
void ApplyOpenTimeFix(EcConnection* conn) {
    if (!NeedsOpenTimeFix(conn->chipId)) return;
    uint8_t value = 0;
    if (!ReadReg(conn, 0x143F, &value) || (value & 0x0F) != 0x0E) return;
    WriteReg(conn, 0x1027, 0xD8);
    plat::SleepMs(1);
}

void ReleaseTopSlot(EcConnection* conn) {
    if (conn->bus) conn->bus->close(conn->bus);
    conn->bus = nullptr;
    --openCount;
}

EcConnection* FailOpen(EcConnection* conn) {
    ReleaseTopSlot(conn);
    return nullptr;
}

}  // namespace

EcConnection* OpenConnection(int32_t connType, ConnConfig config) {
    if (openCount >= kPoolSize) {
        plat::Printf("Too many connections are open.\n");
        return nullptr;
    }
    EcConnection* conn = &pool[openCount++];
    *conn = {};
    config.connType = connType;
    conn->bus = BuildTransport(connType, config);
    if (!conn->bus) return FailOpen(conn);
    if (!Identify(conn)) return FailOpen(conn);
    conn->map = RegisterMapFor(conn->chipId, conn->chipRev);
#if ECACCESS_FOR_ZELFLASH
    SetActiveRegisterMap(conn->map);
#endif
    ApplyOpenTimeFix(conn);
    if (!EcLoadTrimData(conn, 0)) return FailOpen(conn);
    return conn;
}

void CloseConnection(EcConnection* conn) {
    if (!conn || !conn->bus) return;
    // Connections close in reverse order; a close out of order still releases its transport.
    if (openCount > 0 && conn == &pool[openCount - 1]) {
        ReleaseTopSlot(conn);
        return;
    }
    conn->bus->close(conn->bus);
    conn->bus = nullptr;
}

void ResetEcAccessState() {
    for (EcConnection& conn : pool)
        conn = {};
    openCount = 0;
    ResetIndexIo();
    ResetFakeChips();
#if ECACCESS_FOR_KAVRIN
    ResetPortIo();
#endif
#if ECACCESS_FOR_ZELFLASH
    SetActiveRegisterMap(RegisterMap{});
    SetRegisterTrace(false);
#endif
}
