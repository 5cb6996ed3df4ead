// Reading a block of EC bytes so that one disturbed transfer cannot pass for the chip's data.
// Index I/O has no way to tell a lost or garbled port cycle: the window then simply gives a
// wrong byte. So the block is read twice, and where the two reads differ a third read decides
// (for a register that changes by itself, that is its latest value).
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

// 0 when one of the reads failed (the transport has said why); `buf` is then undefined.
int ReadSettledBytes(EcConnection* conn, uint32_t addr, uint8_t* buf, int32_t len);
