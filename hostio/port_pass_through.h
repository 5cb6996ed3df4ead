// The console's host I/O port pass-through (the port commands of scripts and the console).
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

// Width 1, 2 or 4 selects a byte, word or double-word access; other widths do nothing (a read
// then gives 0). Over an index I/O connection the kit handle of that connection is used;
// otherwise a handle is opened on first use and kept for the rest of the run. Either way the
// handle is granted each port when it is first touched, and no other.
uint32_t ReadPort(EcConnection* conn, uint16_t port, int width);
int WritePort(EcConnection* conn, uint16_t port, uint32_t value, int width);

void ResetPortPassThrough();
