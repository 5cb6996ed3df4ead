// The flash timing values set around erase and program and put back afterwards: the miscB
// timing (7B5x, and the 4F70 family when its information area asks for it), the erase timing in
// regXbiA and the program timing in regXbiB (4F8x, 4F9x, 6E0x).
#pragma once

#include <cstdint>

#include "flashtool/ebd_family.h"
#include "flashtool/flash_engine.h"

struct SavedTiming {
    uint16_t reg = 0;
    int value = -1;  // the byte before the change; -1: nothing to put back
    bool ok = true;  // false: a read or write of the step failed, the operation must not go on
};

SavedTiming SaveSetMiscB(FlashEngine* engine, EfMode mode);
// `mode` is EfMode::ChipErase or EfMode::PageErase.
SavedTiming SaveSetXbiA(FlashEngine* engine, EfMode mode);
SavedTiming SaveSetXbiB(FlashEngine* engine);

// Writes a saved byte back; nothing when none was saved. The result of that write.
int RestoreTiming(FlashEngine* engine, const SavedTiming& saved);

// Two timing steps around one operation: the second is taken only when the first went well;
// both are put back, the second first, whatever the operation gave.
struct TimingFrame {
    SavedTiming first;
    SavedTiming second;
    bool Ok() const { return first.ok && second.ok; }
};
TimingFrame SaveSetEraseTiming(FlashEngine* engine, EfMode mode);
TimingFrame SaveSetProgramTiming(FlashEngine* engine);
void RestoreTimingFrame(FlashEngine* engine, const TimingFrame& frame);
