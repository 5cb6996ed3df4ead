// The transport of the Vux connection types: an EcBus whose register reads and writes are the
// opened CVux's Read and Write, followed by the transaction operations a connection to a bridge
// chip needs of its inner connection, and the object itself. Closing the bus closes and
// destroys the object.
#pragma once

#include <cstdint>

#include "debugif/vux.h"
#include "ecaccess/ec_connection.h"

struct VuxBus {
    EcBus bus;  // first, so that the connection's bus is the record
    void (*Begin)(void* ctx);
    int (*End)(void* ctx, uint8_t* out, int32_t outLen);
    void (*QueueRead)(void* ctx, uint32_t addr, int32_t count);
    void (*QueueWrite)(void* ctx, uint32_t addr, const uint8_t* data, int32_t len);
    void (*Delay)(void* ctx, uint32_t us);
    CVux* vux;
};

// The record over an opened object, which it then owns; none when `vux` is none.
EcBus* MakeVuxBus(CVux* vux, int32_t connType);

// The transports of the FTDI carriers: the board of config.ftdiSerial (or the first suitable
// one), and for I2C the EC's address config.i2cAdr. None after the failing step's line.
EcBus* BuildVuxFtSpi(const ConnConfig& config);
EcBus* BuildVuxFtI2c(const ConnConfig& config);
// The transport of the BMC bridge carrier: over the open Vux connection to the bridge in
// config.bridgeInner (which stays open and is not owned), to SOP'' when config.sop2 is set.
EcBus* BuildVuxBmc(const ConnConfig& config);

// The Vux record of a connection, or none when its transport is not one.
VuxBus* VuxBusOf(EcConnection* conn);
