#include "eflash2/reserved_range.h"

namespace gorvi {

bool ReservedRange::Holds(uint32_t block) const {
    if (start == 0 || size == 0) return false;
    return block + 1 >= start && block + 1 < start + size;
}

bool ReservedRange::NextFreeRun(uint32_t from, uint32_t end, uint32_t* first,
                                uint32_t* stop) const {
    uint32_t k = from;
    while (k < end && Holds(k))
        ++k;
    if (k >= end) return false;
    *first = k;
    while (k < end && !Holds(k))
        ++k;
    *stop = k;
    return true;
}

}  // namespace gorvi
