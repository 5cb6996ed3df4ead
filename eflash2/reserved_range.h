// The blocks that the update and the whole-eflash erase leave alone (-sr first block counted
// from 1, -ps number of blocks). Only both values together reserve anything.
#pragma once

#include <cstdint>

namespace gorvi {

bool IsReservedBlock(uint32_t block);

}  // namespace gorvi
