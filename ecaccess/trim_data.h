// Trim data: values kept in the embedded flash's information area, copied into the registers
// that use them. Phase 0 runs at every open; phase 1 when the flash tool starts an embedded-flash
// engine. The families and their tables are the profile's.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

// Copies the bits `srcMask` of the information byte at (page, offset) into the bits `regMask` of
// `reg`, keeping the register's other bits. The result of the register write; 0 on any failure.
int CopyTrimBits(EcConnection* conn, uint16_t reg, uint8_t regMask, uint32_t page, uint32_t offset,
                 uint8_t srcMask);

// Non-zero on success and when there is nothing to load; 0 on failure, after its message.
int EcLoadTrimData(EcConnection* conn, int phase);
