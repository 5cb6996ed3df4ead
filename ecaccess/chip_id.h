// Reading the chip ID and revision at open. The two procedures differ in the families they look
// for before the common registers; the profile names the one the program uses.
#pragma once

#include "ecaccess/ec_connection.h"

struct ChipIdentity {
    uint16_t chipId;
    uint8_t chipRev;
};

// Probes 0xF01C, 0xFF1E, 0x0508 and 0x0509 and knows the C5x bridge chips by the last two.
int ReadChipIdWithC5xProbe(EcConnection* conn, ChipIdentity* id);
// Probes 0x0700, 0xF01C and 0xFF1E and knows the 7C7x chips by the first.
int ReadChipIdWith7C7xProbe(EcConnection* conn, ChipIdentity* id);

// The steps both procedures share. A 7B5x keeps its ID's low byte at 0xF01D and its revision at
// 0xF019; every other chip answers at 0xFF1E/0xFF1F with its revision at 0xFF00, behind the
// profile's hiding bits.
int Read7B5xId(EcConnection* conn, ChipIdentity* id);
int ReadCommonId(EcConnection* conn, ChipIdentity* id);
// An ID whose high byte is fixed and whose low byte and revision sit in registers of their own.
int ReadIdPair(EcConnection* conn, uint8_t high, uint16_t lowReg, uint16_t revReg,
               ChipIdentity* id);

// One pass of the profile's procedure; 0 when a register read failed.
int ReadChipId(EcConnection* conn, ChipIdentity* id);

// The procedure twice: a disturbed port cycle must not pass for a chip. Sets chipId and chipRev
// only when both passes agree; otherwise prints why and returns 0.
int IdentifyChip(EcConnection* conn);
