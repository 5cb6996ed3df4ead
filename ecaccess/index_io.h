// The index I/O connection (_CONN_IDX): the EC's 64 KiB space through the host-port window at
// the index base. Two transports carry it: the window driven by the library itself with the
// platform's port instructions (here), and a port-I/O kit's index functions (brought by the
// program's profile); the profile's transport table names the program's. Each has one record,
// so one such connection at a time.
#pragma once

#include "ecaccess/ec_connection.h"

// The window's ports run from the base to base + 3; a base above this would wrap the upper ones
// round to the lowest ports of the space.
constexpr uint16_t kIndexBaseLast = 0xFFFC;

bool IndexBaseFits(uint16_t base);
// IndexBaseFits, or "Invalid index I/O base." and 0.
int CheckIndexBase(uint16_t base);

// A window is real when a read-only register (0xFF00, else 0xFF19) reads back unchanged after
// its complement was written to it. Plain memory takes the complement, which stays there.
int ValidateIndexWindow(EcBus* bus);

// The library's own window on config.indexBase, validated; none on failure. Transfers through it
// cannot fail.
EcBus* BuildWindowIndexIo(const ConnConfig& config);
void ResetWindowIndexIo();
