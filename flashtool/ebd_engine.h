// The embedded flash engine: erases, programs and reads the on-chip flash of the embedded-flash
// families through the EC's flash register block, one command at a time. CreateEbdEngine
// (flash_engine.h) makes it; this header gives its parts (ef_command.h, ebd_timing.h,
// ebd_window_read.h, ebd_page_write.h) the engine's own state.
#pragma once

#include <cstdint>

#include "flashtool/ebd_family.h"
#include "flashtool/flash_engine.h"

struct EbdEngineState {
    const EbdFamily* family;
    uint8_t cmdMode;        // written to the control register before a command
    int32_t hasTimingMark;  // 4F70 family: the information area asks for the miscB timing
    int32_t ctrlFound;      // the control register as the engine found it; -1: not read
};

// The state of the engine CreateEbdEngine made (the engine is one static instance).
EbdEngineState& EbdState(FlashEngine* engine);
