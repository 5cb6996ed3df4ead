// The _CONN_SPB transport of the Linux build: the EC's SMBus device on a host SMBus adapter
// through i2c-dev (hostio/i2c_dev.h), adapter config.busNo (/dev/i2c-N) and the device at the
// 8-bit address config.slaveAdr. The register-access commands go out as the SMBus transactions
// that put exactly their bytes on the wire: SetAdr as a write word (command 0x00, the address's
// high byte first), reads of 1 and 2 bytes as read byte and read word data, longer ones as block
// reads (the device sends its count first), writes as block writes with command 0x03. The
// adapter's functions are checked before anything goes on the bus, and no address is probed: a
// host SMBus carries the memory's SPD EEPROMs.
#pragma once

#include "ecaccess/ec_connection.h"

// The address the EC's SMBus device answers at from power-up, when the command line names none.
constexpr uint8_t kSpbDefaultSlaveAdr = 0xC0;
constexpr int32_t kSpbMaxI2cBus = 255;

// None after the failing step's line (one static record: one connection at a time).
EcBus* BuildSpbI2cDev(const ConnConfig& config);
void ResetSpbI2cDev();
