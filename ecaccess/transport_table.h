// A program's connection types, one row each in its profile's transport table. A row holds all
// the program knows of a transport: the function that builds it, the one that puts its static
// records back, and its traits, the facts the rest of the code asks instead of comparing type
// numbers. Rows are constant data.
//
// Adding a transport is adding a row to each program built with it (console/kavrin_access.cpp,
// flashtool/zelflash_access.cpp):
//     {_CONN_ECSMB, BuildEcsmbTunnel, ResetEcsmbTunnels, kTunnelTraits},
// with its traits from ecaccess/transport_traits.h (or new ones there, named for the transport).
// A row without a builder names a type the program knows but is not built with: opening it
// prints the connType message, as for a type of no row, while its traits still answer (the inner
// connection's place of a tunnel, the pages a debug interface reaches).
#pragma once

#include <cstdint>
#include <span>

#include "ecaccess/ec_connection.h"

// Builds the transport on `config`; none after the line that says why.
using TransportBuilder = EcBus* (*)(const ConnConfig& config);

// Puts the static records of a transport or service back to their initial values.
using StateReset = void (*)();

// How the flash engines reach the chip over the transport, which picks the engine for the
// families that can be flashed more than one way.
enum class EngineRoute : uint8_t {
    // The chip's registers with its own 8051 running: the mask-ROM code on a 7B5x, the embedded
    // flash's controller on a 4F8x or 4F9x.
    Registers,
    // The 8051's debug interface: the embedded flash's controller on a 7B5x too.
    DebugInterface,
    // The chip's SMBus device: the bootstrap code's RAM buffers on a 4F8x or 4F9x.
    SmbusDevice,
};

// Where ConnConfig holds the inner connection of a transport that rides on another.
enum class InnerPlace : uint8_t {
    None,    // rides on nothing
    Bridge,  // ConnConfig::bridgeInner, the connection to the bridge chip
    Tunnel,  // ConnConfig::tunnelInner, the connection to the first EC
};

struct TransportTraits {
    // Nothing behind it changes a byte while the tool waits (the fake chip): register waits,
    // script waits and RAM-buffer waits end at once, without reading.
    bool answersAtOnce;
    // The open loads trim data over it; a chip reached through the host's index window has
    // loaded its trim itself, and the fake chip has none.
    bool carriesTrimData;
    // Reaches the 8051's debug interface, which carries 24-bit addresses: the SFR and IRAM pages
    // and everything above 0xFFFF.
    bool debugInterface;
    // The host's index I/O window on LPC: its port handle serves the console's port commands,
    // the flash tool refuses a chip erase through it and hints at the base and the privilege
    // after a failed open.
    bool indexWindow;
    EngineRoute engineRoute;
    InnerPlace inner;
};

struct TransportRow {
    int32_t connType;
    TransportBuilder build;  // none: known, not built in
    StateReset reset;        // none: it keeps no static record
    TransportTraits traits;
};

// The row of `connType` in `table`, or none.
const TransportRow* FindTransport(std::span<const TransportRow> table, int32_t connType);
// The row of `connType` in the active profile's table, or none.
const TransportRow* FindTransport(int32_t connType);
// Whether the active profile builds `connType`.
bool TransportBuiltIn(int32_t connType);
// The builder of a type, or none when the type is not built in.
TransportBuilder FindTransportBuilder(int32_t connType);

// The traits of the transport under `conn` by the active profile's row; a connection of no row
// (or none) has none of them.
const TransportTraits& TraitsOf(const EcConnection* conn);
// The same by the rows of `table`.
const TransportTraits& TraitsOf(std::span<const TransportRow> table, const EcConnection* conn);
