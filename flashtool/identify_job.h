// zelflash /id: the connection opened as a flash job opens it, the chip, the engine kind and the
// flash identified and printed as a block of "name: value" lines, and everything closed again.
// Nothing is erased, programmed or started on the EC: no engine is created (creating one writes
// the watchdog register, unlocks the embedded flash or starts the EC's RAM code), and the SPI part
// is known by its ID commands alone.
#pragma once

#include "flashtool/flash_options.h"

// 0 with the block printed; 1 after the line that says why (nothing of the block is printed).
// The block, one line each, in this order:
//   chip_id: 4F85            chip_rev: A1             family: 4F8x
//   engine: embedded         engine_choice: automatic (or forced: /ext, /ebd, /mask, /bsc)
//   flash_part: W25X80 (or embedded)                  flash_id: EF3014 (or none)
//   flash_size: 0x100000     sector_size: 0x1000
//   protect_unit: 0x1000     (a protected block /p0../p3 starts and ends on it)
//   reserved: 0x0~0xFFF      (what the job never writes; none for most engines)
int RunIdentifyJob(const FlashOptions* options);
