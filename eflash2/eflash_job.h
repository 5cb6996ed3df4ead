// What the eflash operations need to know of the part and of the command line, handed to them
// by the program's entry.
#pragma once

#include <cstdint>

#include "eflash2/reserved_range.h"

namespace gorvi {

struct EflashJob {
    uint32_t eflashSize = 0;
    ReservedRange reserved;
    bool detail = false;          // /detail: the address of every byte instead of asterisks
    bool noProtectCheck = false;  // /ncp
    bool failDelay = false;       // /faildelay
    bool debug = false;           // /debug: the step trace lines
};

}  // namespace gorvi
