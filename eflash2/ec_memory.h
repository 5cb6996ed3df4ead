// One byte of EC memory through the configuration index/data ports 0x4E/0x4F.
#pragma once

#include <cstdint>

namespace gorvi {

uint8_t ReadEcByte(uint16_t address);

}  // namespace gorvi
