// The traits of each transport, named for it, for the programs' rows to take.
#pragma once

#include "ecaccess/transport_table.h"

// Index I/O (_CONN_IDX), through the library's own window or a port-I/O kit.
constexpr TransportTraits kIndexIoTraits{
    .answersAtOnce = false,
    .carriesTrimData = false,
    .debugInterface = false,
    .indexWindow = true,
    .engineRoute = EngineRoute::Registers,
    .inner = InnerPlace::None,
};

// The fake chip (_CONN_FAKE): memory, with no firmware behind it.
constexpr TransportTraits kFakeChipTraits{
    .answersAtOnce = true,
    .carriesTrimData = false,
    .debugInterface = false,
    .indexWindow = false,
    .engineRoute = EngineRoute::Registers,
    .inner = InnerPlace::None,
};

// The Vux debug interface over an FTDI adapter's SPI or I2C (_CONN_VUX_FTSPI, _CONN_VUX_FTI2C).
constexpr TransportTraits kVuxTraits{
    .answersAtOnce = false,
    .carriesTrimData = true,
    .debugInterface = true,
    .indexWindow = false,
    .engineRoute = EngineRoute::DebugInterface,
    .inner = InnerPlace::None,
};

// The Vux debug interface relayed by a BMC bridge chip (_CONN_VUX_BMC), opened on the
// connection to the bridge.
constexpr TransportTraits kVuxBridgeTraits{
    .answersAtOnce = false,
    .carriesTrimData = true,
    .debugInterface = true,
    .indexWindow = false,
    .engineRoute = EngineRoute::DebugInterface,
    .inner = InnerPlace::Bridge,
};

// The EC's SMBus device over an FTDI adapter's I2C (_CONN_SMBD_FTI2C).
constexpr TransportTraits kSmbusDeviceTraits{
    .answersAtOnce = false,
    .carriesTrimData = true,
    .debugInterface = false,
    .indexWindow = false,
    .engineRoute = EngineRoute::SmbusDevice,
    .inner = InnerPlace::None,
};

// The EC's SMBus device through the SPB driver (_CONN_SPB). The flash engines take it as they
// take the registers: the bootstrap code is chosen by itself only over the FTDI adapter's SMBus
// device and the tunnel.
constexpr TransportTraits kSpbTraits{
    .answersAtOnce = false,
    .carriesTrimData = true,
    .debugInterface = false,
    .indexWindow = false,
    .engineRoute = EngineRoute::Registers,
    .inner = InnerPlace::None,
};

// A second EC's SMBus device through an SMBus controller of the first EC (_CONN_ECSMB), opened
// on the connection to the first EC.
constexpr TransportTraits kTunnelTraits{
    .answersAtOnce = false,
    .carriesTrimData = true,
    .debugInterface = false,
    .indexWindow = false,
    .engineRoute = EngineRoute::SmbusDevice,
    .inner = InnerPlace::Tunnel,
};
