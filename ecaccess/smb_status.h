// The names of the SMBus status codes (bits 4-0 of a status byte).
#pragma once

#include <cstdint>

// "No error", "Addr no ack", ...; "Unknown error" for a code without a name. Bits 7-5 are ignored.
const char* SmbStatusName(uint8_t status);
