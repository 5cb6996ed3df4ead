// The pins of the SMBus buses of 4F8x and 4F9x: which of its pair's buses an FSMB controller
// reaches depends on the chip's pin registers at low addresses. A bus is routed when its
// selection field of 0x78 holds the bus's value and every pin register of the bus has the bus's
// bits set:
//
//   bus  0x78 field: value  pin registers (bits)
//   0    0x03: 0x00         0x08, 0x48, 0x68 (0x30)
//   1    0x03: 0x01         0x08, 0x48, 0x68 (0xC0)
//   2    0x0C: 0x08         0x09, 0x49, 0x69 (0x0C); 0x71 (0x10)
//   3    0x0C: 0x0C         0x09, 0x49, 0x69 (0x30); 0x71 (0x20)
//
// The FSMB controller at 0x1600 serves buses 0 and 1, the one at 0x1700 buses 2 and 3.
#pragma once

#include <cstdint>

#include "bench/models/ec_chip.h"

namespace bench {

constexpr uint16_t kFsmbBusSelect = 0x78;

// True when the chip's pin registers route `bus` (0..3) to its FSMB controller.
bool FsmbBusRouted(const EcChip& chip, uint8_t bus);

}  // namespace bench
