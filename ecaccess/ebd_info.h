// Reading the embedded flash's information area, where the factory leaves markers and trim
// values: one byte per read command (0x90) through the family's embedded-flash registers, each
// awaited before its byte is taken from the data register.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

constexpr uint8_t kEbdCmdReadInfo = 0x90;

// Reads `count` consecutive information bytes from the 24-bit `address` on into `buf`. 1 on
// success, 0 on failure after its line.
int WaitEbdFlashReady(EcConnection* conn, uint32_t address, uint8_t* buf, int count);
// The same at page * efPageStride + offset.
int ReadEbdInfo(EcConnection* conn, uint32_t page, uint32_t offset, uint8_t* buf, int count);

// Waits until (regEfCtrl & mask) == value after a command, the wait of the profile's choice: 1
// when the controller is ready, 0 after the wait printed why.
int WaitEbdReadyThroughWaitReg(EcConnection* conn, uint16_t ctrl, uint8_t mask, uint8_t value);
int WaitEbdReadyOwnPoll(EcConnection* conn, uint16_t ctrl, uint8_t mask, uint8_t value);
