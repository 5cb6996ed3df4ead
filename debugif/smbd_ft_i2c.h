// The EC's SMBus device over an FTDI adapter's I2C (_CONN_SMBD_FTI2C): the EC's 16-bit address
// space through the device's register-access commands, on the adapter all such connections share
// (smbd_adapter.h). A block read or write is the pointer set (SetAdr) and every run of at most
// 32 bytes in one batch of the adapter: one USB write and one read.
//
// Commands: SetAdr 0x00, high byte, low byte; a read of m bytes (1 to 32) 0x80 | (m & 0x1F) after
// which, behind a repeated start, the device sends the m bytes, a count first when m is 3 or
// more; a write of m bytes 0x03, m, the bytes (always the block form).
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

// The transport on the device at `i2cAdr` (8-bit write form; 0xFF: found by trying the
// addresses the device can have), over the board of `serial` (or the first suitable one). None
// after the failing step's line, with the adapter's use taken back.
EcBus* OpenSmbdFtI2c(uint8_t i2cAdr, const char* serial);

// The transport of kavrin's row: config.i2cAdr and config.ftdiSerial.
EcBus* BuildSmbdFtI2c(const ConnConfig& config);
// Puts the shared adapter back as at the start of a process.
void ResetSmbdFtI2c();

// The address the device acknowledges a pointer set at, tried at 20 kHz: 0x80, 0xA0, 0xC0, 0xE0
// in turn. The adapter runs at 200 kHz afterwards, found or not. 0xFF when none answered.
uint8_t AutoDetectSmbdAdr();
