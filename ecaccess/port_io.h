// The console's host I/O port pass-through (port commands of scripts and the console).
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

#if ECACCESS_FOR_KAVRIN
// Width 1, 2 or 4 selects a byte, word or double-word access; other widths do nothing (a read
// then gives 0). Over an index I/O connection the ports are already open; otherwise they are
// opened on first use and kept for the rest of the run.
uint32_t ReadPort(EcConnection* conn, uint16_t port, int width);
int WritePort(EcConnection* conn, uint16_t port, uint32_t value, int width);

void ResetPortIo();
#endif
