/*
 * Changes cells as flash does, and leaves the array alone for addresses outside it.
 */
#include "bench/models/ebd_flash_array.h"

#include <algorithm>

namespace bench {

void EbdFlashArray::ErasePage(uint32_t addr) {
    if (!Contains(addr)) return;
    const auto first = cells_.begin() + PageOf(addr);
    std::fill(first, first + kPageSize, kErased);
}

void EbdFlashArray::EraseAll() {
    std::fill(cells_.begin(), cells_.end(), kErased);
}

bool EbdFlashArray::Program(uint32_t addr, uint8_t value) {
    if (!Contains(addr)) return true;
    // Judged before the cell changes: 0x0F over 0xF0 leaves 0x00 and gives false.
    const bool clean = cells_[addr] == kErased || value == kErased;
    cells_[addr] &= value;
    return clean;
}

}  // namespace bench
