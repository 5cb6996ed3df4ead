// The blocks that the update and the whole-eflash erase and its check leave alone (-sr first
// block counted from 1, -ps number of blocks). Only both values together reserve anything.
#pragma once

#include <cstdint>

namespace gorvi {

struct ReservedRange {
    uint32_t start = 0;  // -sr: the first reserved block, counted from 1
    uint32_t size = 0;   // -ps: how many blocks

    bool Holds(uint32_t block) const;
    // The first run of blocks outside the range in [from, end): [*first, *stop). False when none
    // is left.
    bool NextFreeRun(uint32_t from, uint32_t end, uint32_t* first, uint32_t* stop) const;
};

}  // namespace gorvi
