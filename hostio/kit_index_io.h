// Index I/O (_CONN_IDX) through the port-I/O kit's index functions: the kit is opened for the
// connection, granted the window's ports and given the base, and moves the bytes itself.
#pragma once

#include "ecaccess/ec_connection.h"
#include "hostio/port_kit.h"

// Builds the transport on config.indexBase and validates the window; none on failure, after
// its line.
EcBus* BuildKitIndexIo(const ConnConfig& config);

// The kit handle of the open index I/O connection; 0 when there is none.
KitHandle KitIndexIoHandle();

void ResetKitIndexIo();
