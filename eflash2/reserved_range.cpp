#include "eflash2/reserved_range.h"

#include "eflash2/gorvi_options.h"

namespace gorvi {

bool IsReservedBlock(uint32_t block) {
    uint32_t start = options.reservedStart;
    uint32_t size = options.reservedSize;
    if (start == 0 || size == 0) return false;
    return block + 1 >= start && block + 1 < start + size;
}

}  // namespace gorvi
