// The EC connection: one object through which every tool reads and writes the EC's registers,
// SRAM and XRAM, whatever carries the traffic (host ports, a debug adapter, an SMBus tunnel or
// a fake chip in memory). The transport is a record of operations (EcBus); the connection adds
// what is learnt once the chip answers: chip ID, revision and the family's register map.
#pragma once

#include <cstdint>

#include "ecaccess/chip_family.h"

// Connection types. The numbers are internal; any other value from 0 to 17 is unassigned.
constexpr int32_t _CONN_IDX = 2;
constexpr int32_t _CONN_VUX_FTSPI = 3;
constexpr int32_t _CONN_VUX_FTI2C = 4;
constexpr int32_t _CONN_VUX_BMC = 5;
constexpr int32_t _CONN_SMBD_FTI2C = 7;
constexpr int32_t _CONN_SPB = 11;
constexpr int32_t _CONN_ECSMB = 14;
constexpr int32_t _CONN_FAKE = 17;

constexpr int32_t kConnTypeFirst = 2;
constexpr int32_t kConnTypeLast = 17;

// A transport: its operations and the context they work on, in the shape of plat::PortOps. The
// transport keeps its own data behind `ctx` and hands it to every operation.
struct EcBus {
    void* ctx;
    // Non-zero when the transport put back what it had changed on the EC for its own sake.
    int (*close)(void* ctx);
    int (*ReadRegs)(void* ctx, uint32_t addr, uint8_t* buf, int32_t len);
    int (*WriteRegs)(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len);
    int32_t connType;
};

struct EcConnection;

// What the caller fills before opening; zero unless set (the pointer members, the widest of
// their places, carry the initializers so that `ConnConfig{}` clears each place whole). No type
// uses more than one member of each shared place, so those overlay one another. The inner
// connection of a bridge and that of a tunnel live in different places; ConnInner/SetConnInner pick
// the right one by type.
struct ConnConfig {
    int32_t connType;  // filled in by OpenConnection
    union {
        uint16_t indexBase;                   // _CONN_IDX: 1 to 0xFFFC
        uint8_t i2cAdr;                       // _CONN_VUX_FTI2C, _CONN_SMBD_FTI2C (0xFF: detect)
        uint16_t fakeChipId;                  // _CONN_FAKE
        int32_t ecsmbKind;                    // _CONN_ECSMB: 1, 2 or 4
        EcConnection* bridgeInner = nullptr;  // _CONN_VUX_BMC: the connection to the bridge chip
    };
    union {
        int32_t sop2;                         // _CONN_VUX_BMC: 1 = the bridge's SOP'' channel
        EcConnection* tunnelInner = nullptr;  // _CONN_ECSMB: the connection to the first EC
    };
    uint16_t sramBase;       // _CONN_ECSMB: 0xF900 for kind 2, 0xF460 for kind 4
    int32_t busNo;           // _CONN_ECSMB: SMBus controller of the first EC, 0 to 3;
                             // _CONN_SPB on Linux: the i2c-dev adapter's number
    uint8_t slaveAdr;        // _CONN_ECSMB: 8-bit address of the second EC's SMBus device;
                             // _CONN_SPB on Linux: that of the EC's own
    const char* ftdiSerial;  // FTDI transports: board to open, none = the first suitable one
};

EcConnection* ConnInner(const ConnConfig& config, int32_t connType);
void SetConnInner(ConnConfig* config, int32_t connType, EcConnection* inner);

struct EcConnection {
    EcBus* bus;  // none once closed
    uint16_t chipId;
    uint8_t chipRev;
    RegisterMap map;
};

// Builds the transport, reads the chip ID, sets the register map, applies the open-time fix and
// loads trim data. None on failure, after the failing step printed its line.
EcConnection* OpenConnection(int32_t connType, ConnConfig config);
// 0 when the transport could not put back what it had changed on the EC (it said what); the
// connection is closed either way.
int CloseConnection(EcConnection* conn);

int ReadRegs(EcConnection* conn, uint32_t addr, uint8_t* buf, int32_t len);
int WriteRegs(EcConnection* conn, uint32_t addr, const uint8_t* buf, int32_t len);
