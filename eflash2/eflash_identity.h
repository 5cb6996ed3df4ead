// The eflash identification, checked right after eflash mode is entered.
#pragma once

#include <cstdint>

#include "eflash2/eflash_size.h"

namespace gorvi {

// What a run learnt of the board: the chip-ID bytes and the eflash size told from them, before
// eflash mode, and the eflash's identification once in it. A field not reached keeps its zero;
// GorviMain clears the record (gorvi::state.identity) at the start of every run.
struct EflashIdentity {
    bool sizeKnown;
    EflashGeometry geometry;
    bool idKnown;
    uint8_t id[4];  // in the order read; FF FF C9 FF for the eflash gorvi updates
};

// Shows the identification and returns true on a match; false, with the line that says why,
// when it does not match or a wait ran out.
// The identification read is kept in `identity` either way.
bool vShowVendorID(bool debug, EflashIdentity* identity);
// /id: the identification and the size as two lines, "eflash_id: FF FF C9 FF" and
// "eflash_size: 0x20000".
void ShowIdentity(const EflashIdentity& identity);

}  // namespace gorvi
