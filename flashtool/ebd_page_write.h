// Programming the embedded flash a page at a time: the page's bytes are loaded into the
// controller, then one program command writes them all.
#pragma once

#include <cstdint>

#include "flashtool/flash_engine.h"

// Programs `len` bytes at `addr` (erased before), the first piece up to the end of its page and
// then whole pages, with the program timing set around it and put back also after a failure.
// 1 when every piece was programmed. The engine's page stride must not be 0.
int EbdPageWrite(FlashEngine* engine, uint32_t addr, const uint8_t* buf, uint32_t len);
