// One-byte register access and the small read-modify-write helpers built on ReadRegs/WriteRegs.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

int ReadReg(EcConnection* conn, uint32_t addr, uint8_t* byte);
int WriteReg(EcConnection* conn, uint32_t addr, uint8_t byte);

// Polls one byte until (byte & mask) == value, for 3 to 4 whole seconds; `last` (may be null)
// receives the last byte read. A time-out prints the profile's line.
int WaitReg(EcConnection* conn, uint32_t addr, uint8_t mask, uint8_t value, uint8_t* last);
// The same; `timedOut` (may be null) tells a wait that ran out of time from a failed read, so
// that a caller adds its own time-out line to the first only.
int WaitReg(EcConnection* conn, uint32_t addr, uint8_t mask, uint8_t value, uint8_t* last,
            bool* timedOut);

// Sets the masked bits to `value` unless they already hold it. `saved` (may be null) receives the
// byte read, with bit 15 set when it was rewritten; RestoreReg writes such a byte back.
constexpr uint16_t kRegModified = 0x8000;
int ModifyReg(EcConnection* conn, uint32_t addr, uint8_t mask, uint8_t value, uint16_t* saved);
int RestoreReg(EcConnection* conn, uint32_t addr, uint16_t saved);

int IsEbdFlashChip(const EcConnection* conn);

// Holds or lets go the 8051 through bit 0 of the family's MCU reset register.
int Hold8051(EcConnection* conn);
int Release8051(EcConnection* conn);
