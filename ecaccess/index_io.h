// The index I/O transport (_CONN_IDX): the EC's 64 KiB space through the host-port window at
// the index base. One record per program, so one such connection at a time.
#pragma once

#include "ecaccess/ec_connection.h"

// Builds the transport on config.indexBase and validates the window; none on failure.
EcBus* BuildIndexIo(const ConnConfig& config);

// A window is real when a read-only register (0xFF00, else 0xFF19) reads back unchanged after
// its complement was written to it. Plain memory takes the complement, which stays there.
int ValidateIndexWindow(EcBus* bus);

void ResetIndexIo();
