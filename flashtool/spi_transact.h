// One SPI transaction through the EC's SPI host: the host drives its bus one byte at a time
// through three EC registers. Writing a byte to the data-out register starts its transfer,
// the control register's bit 1 tells the transfer is still running, and the byte clocked in
// lands in the data-in register. Bit 4 of the control register selects the flash for the length
// of a transaction.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

// The SPI host a transaction runs on: the connection and the family's host registers.
struct SpiHost {
    EcConnection* conn;
    uint16_t regIn;    // byte received by the last transfer
    uint16_t regOut;   // writing a byte starts its transfer
    uint16_t regCtrl;  // bit 4 chip select, bit 1 transfer busy
};

SpiHost SpiHostOf(EcConnection* conn);

enum class SpiDir : uint8_t { None = 0, Read = 1, Write = 2 };

// `addr` of a transaction that sends no address.
constexpr int32_t kSpiNoAddress = -1;

// How long WaitSpiHostIdle lets a byte transfer run: whole seconds of the clock that may pass
// (so it gives up after 2 to 3 s). A transfer takes microseconds.
constexpr uint32_t kSpiHostIdleSeconds = 2;

// Polls the control register until its busy bit is clear. A failed read fails; so does a
// transfer still running after kSpiHostIdleSeconds, with "WaitSpiHostIdle() time out !\n".
int WaitSpiHostIdle(const SpiHost& host);

// Selects the flash, sends `opcode`, the 24-bit `addr` unless it is kSpiNoAddress and `dummy`
// zero bytes, then reads `len` bytes into `data` or writes `len` bytes from it, and deselects the
// flash. Any failed register access or host wait fails the transaction (the flash is still
// deselected where the connection allows).
int SpiTransact(const SpiHost& host, uint8_t opcode, int32_t addr, uint32_t dummy, uint8_t* data,
                uint32_t len, SpiDir dir);

// The shape of SpiTransact, so the engine can be linked to another transaction.
using SpiTransactFn = int (*)(const SpiHost& host, uint8_t opcode, int32_t addr, uint32_t dummy,
                              uint8_t* data, uint32_t len, SpiDir dir);
