// Reading the chip ID and revision at open.
#pragma once

#include "ecaccess/ec_connection.h"

struct ChipIdentity {
    uint16_t chipId;
    uint8_t chipRev;
};

// One pass of the chip-ID procedure; 0 when a register read failed.
int ReadChipId(EcConnection* conn, ChipIdentity* id);

// The procedure twice: a disturbed port cycle must not pass for a chip. Sets chipId and chipRev
// only when both passes agree; otherwise prints why and returns 0.
int IdentifyChip(EcConnection* conn);
